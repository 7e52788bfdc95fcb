#pragma once

#include "archive/picture_information.h"

#include <QObject>
#include <QString>

#include <map>
#include <set>
#include <tuple>
#include <vector>

// Reads the information of pictures on a worker, so that a file with megabytes of metadata
// never holds the window. What was read is kept for the file as it stands (device, inode,
// size, modification time): stepping back and forth reads each file once, a file replaced
// under the same name is read again.
class information_reader : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Asks for the information of path: delivered at once when kept, else when the worker has
    // read it. Only the picture asked for last is delivered.
    void request(const QString& path);
    // How many times a file was read; the rest came from what was kept.
    int reads() const { return reads_; }
    bool waiting() const { return !wanted_.isEmpty(); }

    // At most this many files' information is kept; beyond it the oldest goes.
    static constexpr std::size_t kept_limit = 512;

signals:
    void delivered(const QString& path, const picture_information& information);

private:
    using file_key = std::tuple<quint64, quint64, qint64, qint64, QString>;
    void read(const QString& path, const file_key& key);

    std::map<file_key, picture_information> kept_;
    std::vector<file_key> kept_order_;
    std::set<file_key> reading_;  // sent to the worker, not back yet
    QString wanted_;
    int reads_ = 0;
};

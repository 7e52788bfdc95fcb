#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

class QMimeData;
class QWidget;

// The local files among what was dropped; links to elsewhere and folders are no pictures.
QStringList dropped_files(const QMimeData* dropped);

// Takes files dropped on a widget while `accepting` says so; other drops are refused.
class file_drop_target : public QObject {
    Q_OBJECT
public:
    file_drop_target(QWidget* target, std::function<bool()> accepting);

signals:
    void dropped(const QStringList& files);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<bool()> accepting_;
};

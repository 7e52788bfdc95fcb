#pragma once

#include "ui/picture_loading.h"

#include <QLabel>

#include <optional>
#include <utility>

class picture_service;

// A label as large as its box, background #222, showing a fitted picture centred so that
// the rest of the box shows as two dark bars; or, when the picture cannot be shown, the
// file's name and the reason in its place.
class picture_label : public QLabel {
    Q_OBJECT
public:
    picture_label(QSize box, QWidget* parent = nullptr);

    // Shows the picture, or the placeholder for path when it could not be loaded.
    void show_picture(const shown_picture& picture, const QString& path);

    // Fits the file as it stands now into box and shows it: at once when it was decoded
    // ahead, else as soon as the worker has decoded it, the window answering meanwhile. The
    // neighbours are then decoded ahead. A picture that cannot be shown is also reported on
    // standard error under the handler's name.
    void show_file(const QString& path, QSizeF box, const char* handler, const QStringList& neighbours = {});

    // Tells a screen reader where the picture on show stands in its record.
    void set_position(int p, int n);

    // Whether a picture asked for with show_file is still being decoded.
    bool waiting() const;
    int held_pictures() const;

    // The logical size of the picture on show; empty while a placeholder shows.
    QSize picture_size() const { return picture_size_; }
    bool shows_placeholder() const { return picture_size_.isEmpty(); }
    // The file of the picture or placeholder on show.
    const QString& shown_path() const { return shown_path_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void display(const shown_picture& picture, const QString& path);
    void describe();

    picture_service* service_;
    const char* handler_ = "";
    QSize picture_size_;
    QString shown_path_;
    QString about_;  // the file's name, or why it cannot be shown
    std::optional<std::pair<int, int>> position_;
    bool dimmed_ = false;  // the picture asked for is slow to come: the old one shows dimmed
};

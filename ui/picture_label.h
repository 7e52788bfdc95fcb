#pragma once

#include "ui/picture_loading.h"

#include <QLabel>

// A label as large as its box, background #222, showing a fitted picture centred so that
// the rest of the box shows as two dark bars; or, when the picture cannot be shown, the
// file's name and the reason in its place.
class picture_label : public QLabel {
    Q_OBJECT
public:
    picture_label(QSize box, QWidget* parent = nullptr);

    // Shows the picture, or the placeholder for path when it could not be loaded.
    void show_picture(const shown_picture& picture, const QString& path);

    // Opens the file anew, fits it into box and shows it; a picture that cannot be shown is
    // also reported on standard error under the handler's name.
    void show_file(const QString& path, QSizeF box, const char* handler);

    // Tells a screen reader where the picture on show stands in its record.
    void set_position(int p, int n);

    // The logical size of the picture on show; empty while a placeholder shows.
    QSize picture_size() const { return picture_size_; }
    bool shows_placeholder() const { return picture_size_.isEmpty(); }

private:
    QSize picture_size_;
    QString about_;  // the file's name, or why it cannot be shown
};

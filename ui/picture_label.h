#pragma once

#include "pictures/picture_loading.h"
#include "pictures/zoom_rules.h"

#include <QImage>
#include <QLabel>
#include <QStringList>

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

    // The decodes behind the pictures it shows.
    const picture_service& service() const { return *service_; }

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
    int ready_pictures() const;
    // Whether the pictures named to decode ahead are all decoded (or could not be).
    bool ahead_done() const;

    // The logical size of the picture on show; empty while a placeholder shows.
    QSize picture_size() const { return picture_size_; }
    bool shows_placeholder() const { return picture_size_.isEmpty(); }
    // The file of the picture or placeholder on show.
    const QString& shown_path() const { return shown_path_; }

    // Lets the person zoom and pan a picture asked for with show_file: the wheel zooms about
    // the pointer, a double click goes between the fit and 100 %, a drag with button 1 pans.
    // Every picture is first shown fitted.
    void set_zoomable(bool zoomable);
    // The zoom keys the window passes on: + and = zoom in, - out, 0 back to the fit, 1 to
    // 100 %, about the middle of the box; Shift with an arrow pans by a tenth of the box.
    // Returns whether the key is one of them.
    bool zoom_key(int key, Qt::KeyboardModifiers modifiers);
    bool zoomed() const { return zoom_.has_value(); }
    // How the picture lies in the box, in device pixels: the fit's scale when not zoomed.
    zoom_view view() const;
    // The scale of the fit, device pixels per pixel of the file.
    double fit() const;
    // The scale on show in per cent, as the screen reader is told it.
    long zoom_percent() const;
    // Whether the part of the picture in view is drawn from the file at the view's scale, not
    // enlarged from the fitted picture.
    bool sharp() const;

signals:
    // The person zoomed in or out, or back to the fit.
    void zoom_changed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void display(const shown_picture& picture, const QString& path);
    void describe();
    bool can_zoom();
    QSizeF device_box() const;
    QSize stored() const;
    void zoom_to(double scale, QPointF about);
    void back_to_fit();
    void pan_by(QPointF by);
    void view_changed();
    void paint_zoomed();
    void take_region(const QString& path, QRect area, const QImage& image);
    void read_again(const QString& path);

    picture_service* service_;
    const char* handler_ = "";
    QSize picture_size_;
    QString shown_path_;
    QString about_;  // the file's name, or why it cannot be shown
    std::optional<std::pair<int, int>> position_;
    bool dimmed_ = false;  // the picture asked for is slow to come: the old one shows dimmed

    // What show_file asked for last, to read the file anew when it changed under a zoom.
    QSizeF box_;
    QStringList neighbours_;
    bool zoomable_ = false;
    bool from_file_ = false;  // the picture on show is the one show_file asked for
    mutable QSize stored_;    // the picture's size in its file, read when first needed
    std::optional<zoom_view> zoom_;
    QRect asked_area_;        // the part of the file asked for last, and at which scale
    double asked_scale_ = 0;
    QImage region_;           // the part of the file decoded for the view
    QRect region_area_;
    double region_scale_ = 0;
    std::optional<QPointF> drag_from_;
    int wheel_rest_ = 0;      // a touchpad's wheel turns in fractions of a step
};

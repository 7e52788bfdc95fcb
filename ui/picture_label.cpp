/*
 * Shows a picture fitted into a fixed box and, when zoomable, enlarged and dragged. Requests go to
 * picture_service, whose delivered signal leads to display, which clears all zoom state. While
 * zoom_ is set, its scale relates the file's own pixels to device pixels and its origin is in
 * device pixels; view_changed then asks the service for the visible part decoded from the file,
 * and paint_zoomed enlarges the fitted pixmap until take_region has it. Keys, wheel and double
 * click ask can_zoom before they change the scale.
 */
#include "ui/picture_label.h"

#include "ui/handler_guard.h"
#include "pictures/picture_service.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QWheelEvent>

#include <cmath>

picture_label::picture_label(QSize box, QWidget* parent) : QLabel(parent), service_(new picture_service(this))
{
    setFixedSize(box);
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    // A file name is shown as it is, never read as markup.
    setTextFormat(Qt::PlainText);
    setAccessibleName(QStringLiteral("Picture"));
    setStyleSheet(QStringLiteral("QLabel { background-color: #222; color: #9a9a9a; border: none; padding: 0; }"));
    // A failed picture is displayed too, as a text with its problem, and then reported under the
    // handler named by the latest show_file.
    connect(service_, &picture_service::delivered, this, [this](const QString& path, const shown_picture& picture) {
        display(picture, path);
        if (!picture.ok())
            report_handler_error(handler_, QStringLiteral("cannot show \"%1\": %2").arg(path, picture.problem));
    });
    // The old picture stays on show, dimmed, until display clears the flag.
    connect(service_, &picture_service::busy, this, [this] {
        dimmed_ = true;
        update();
    });
    connect(service_, &picture_service::region_delivered, this, &picture_label::take_region);
    connect(service_, &picture_service::region_outdated, this, &picture_label::read_again);
}

// display marks its picture as coming from a file, so the flag is cleared after it. can_zoom then
// refuses, and stored does not read a size from the path.
void picture_label::show_picture(const shown_picture& picture, const QString& path)
{
    service_->forget_request();
    display(picture, path);
    from_file_ = false;
}

void picture_label::display(const shown_picture& picture, const QString& path)
{
    // Every picture is first shown fitted.
    from_file_ = true;
    zoom_.reset();
    stored_ = QSize();
    // A part of the old picture must not be painted over the new one, and with no area asked for,
    // take_region turns away a part still on its way.
    asked_area_ = region_area_ = QRect();
    region_ = QImage();
    drag_from_.reset();
    unsetCursor();
    dimmed_ = false;
    shown_path_ = path;
    const QString name = path.isEmpty() ? QStringLiteral("(no file)") : QFileInfo(path).fileName();
    if (picture.ok()) {
        picture_size_ = picture.image.deviceIndependentSize().toSize();
        setPixmap(QPixmap::fromImage(picture.image));
        about_ = name;
    } else {
        picture_size_ = QSize();
        // A QLabel holds either a text or a pixmap, so this also drops the previous picture.
        setText(QStringLiteral("Cannot show %1\n%2").arg(name, picture.problem));
        about_ = QStringLiteral("%1 cannot be shown: %2").arg(name, picture.problem);
    }
    describe();
}

// The box and neighbours are kept for read_again, which repeats the request. The position is
// forgotten, so set_position has to be called after this, not before.
void picture_label::show_file(const QString& path, QSizeF box, const char* handler, const QStringList& neighbours)
{
    handler_ = handler;
    box_ = box;
    neighbours_ = neighbours;
    position_.reset();
    service_->request(path, box, devicePixelRatioF(), neighbours);
}

void picture_label::set_zoomable(bool zoomable)
{
    zoomable_ = zoomable;
    service_->decode_full_size_on_rest(zoomable);
}

void picture_label::set_position(int p, int n)
{
    position_ = {p, n};
    // While the picture is decoded the old one is on show, and is described as it was.
    if (!service_->waiting())
        describe();
}

bool picture_label::waiting() const
{
    return service_->waiting();
}

bool picture_label::ahead_done() const
{
    return service_->ahead_done();
}

int picture_label::ready_pictures() const
{
    return service_->ready_count();
}

// A scale of 1 is 100 %, one pixel of the file on one of the screen; 0.333 reads as 33.
long picture_label::zoom_percent() const
{
    return std::lround((zoom_ ? zoom_->scale : fit()) * 100);
}

// Builds the screen reader's text from what is known, such as "a.png, picture 3 of 12, zoomed to
// 150 %".
void picture_label::describe()
{
    QString description = about_;
    if (position_)
        description += QStringLiteral(", picture ") + QString::number(position_->first) + QStringLiteral(" of ") +
                       QString::number(position_->second);
    if (zoom_)
        description += QStringLiteral(", zoomed to %1 %").arg(zoom_percent());
    setAccessibleDescription(description);
}

void picture_label::paintEvent(QPaintEvent* event)
{
    if (zoom_)
        paint_zoomed();
    else
        QLabel::paintEvent(event);
    if (dimmed_) {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0x22, 0x22, 0x22, 150));
    }
}

QSizeF picture_label::device_box() const
{
    return QSizeF(size()) * devicePixelRatioF();
}

// The size is read from the file when first needed and kept until display clears it. An empty
// answer is not kept as final: the next call reads again.
QSize picture_label::stored() const
{
    if (stored_.isEmpty() && from_file_ && !shows_placeholder())
        stored_ = stored_picture_size(shown_path_);
    return stored_;
}

// A pixmap's size() counts device pixels, the unit of device_box, so this scale can be compared
// directly with that of a zoom.
double picture_label::fit() const
{
    return fit_scale(QSizeF(stored()), QSizeF(pixmap().size()));
}

// Gives the fitted picture as a view too, so the first zoom step starts from what is on the
// screen.
zoom_view picture_label::view() const
{
    if (zoom_)
        return *zoom_;
    return centred_view(fit(), QSizeF(stored()), device_box());
}

// Not const, as it may start a new reading of the file. Once zoomed, the file is no longer
// compared here; region_outdated leads to read_again instead.
bool picture_label::can_zoom()
{
    if (!zoomable_ || !from_file_ || shows_placeholder() || service_->waiting() || !service_->on_show())
        return false;
    // A zoom starts only while the file is the one the picture on show came from.
    if (!zoom_ && identify_file(shown_path_) != service_->on_show()->file) {
        read_again(shown_path_);
        return false;
    }
    return !stored().isEmpty();
}

// The result says whether the key was used, not whether the view changed: a zoom key is used up
// even when can_zoom refuses. Arrows without Shift return false and stay free for the caller.
bool picture_label::zoom_key(int key, Qt::KeyboardModifiers modifiers)
{
    if (!zoomable_)
        return false;
    const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
    const bool zoom = key == Qt::Key_Plus || key == Qt::Key_Equal || key == Qt::Key_Minus || key == Qt::Key_0 ||
                      key == Qt::Key_1;
    if (!(zoom || (arrow && (modifiers & Qt::ShiftModifier))))
        return false;
    if (!can_zoom())
        return true;
    const QSizeF box = device_box();
    const QPointF middle(box.width() / 2, box.height() / 2);
    const double scale = view().scale;
    switch (key) {
    case Qt::Key_Plus:
    case Qt::Key_Equal: zoom_to(zoomed_in(scale, fit()), middle); break;
    case Qt::Key_Minus: zoom_to(zoomed_out(scale, fit()), middle); break;
    case Qt::Key_0: back_to_fit(); break;
    case Qt::Key_1: zoom_to(1.0, middle); break;
    // The picture moves the other way, bringing into view what lies on the arrow's side.
    case Qt::Key_Left: pan_by({box.width() / 10, 0}); break;
    case Qt::Key_Right: pan_by({-box.width() / 10, 0}); break;
    case Qt::Key_Up: pan_by({0, box.height() / 10}); break;
    case Qt::Key_Down: pan_by({0, -box.height() / 10}); break;
    default: break;
    }
    return true;
}

void picture_label::zoom_to(double scale, QPointF about)
{
    scale = clamp_scale(scale, fit());
    // Keeps the rule that a set zoom_ is larger than the fitted picture; at or below that scale
    // there is no zoom.
    if (scale <= fit()) {
        back_to_fit();
        return;
    }
    // Worked out before zoom_ is overwritten, so that zoom_changed is sent only for a new scale.
    const bool changed = !zoom_ || zoom_->scale != scale;
    // stored_ can be read directly here, because fit() above has already had it filled.
    zoom_ = zoom_about(view(), scale, about, QSizeF(stored_), device_box());
    view_changed();
    if (changed)
        emit zoom_changed();
}

void picture_label::back_to_fit()
{
    if (!zoom_)
        return;
    zoom_.reset();
    view_changed();
    emit zoom_changed();
}

void picture_label::pan_by(QPointF by)
{
    if (!zoom_)
        return;
    const zoom_view moved = pan_view(*zoom_, by, QSizeF(stored_), device_box());
    // A pan that leaves the view as it was costs no repaint and no decoding.
    if (moved == *zoom_)
        return;
    zoom_ = moved;
    view_changed();
}

// Whether the decoded part can serve the present view: it must cover what is visible, at a fitting
// scale. A part decoded at 1.5 serves at 3, since both count as 1, but one decoded at 0.5 does not
// serve at 0.7.
bool picture_label::sharp() const
{
    if (!zoom_ || region_.isNull())
        return false;
    // At 100 % and above the part is decoded at the file's own pixels and serves every scale.
    const bool right_scale = std::min(zoom_->scale, 1.0) == std::min(region_scale_, 1.0);
    return right_scale && QRectF(region_area_).contains(visible_part(*zoom_, QSizeF(stored_), device_box()));
}

void picture_label::view_changed()
{
    update();
    // While another picture is on its way, the one on show is described as it was.
    if (!service_->waiting())
        describe();
    if (!zoom_) {
        unsetCursor();
        region_ = QImage();
        asked_area_ = region_area_ = QRect();
        return;
    }
    // During a drag the closed hand set by the press stays.
    if (!drag_from_)
        setCursor(Qt::OpenHandCursor);
    if (sharp())
        return;
    // The part asked for last may still be on its way and cover this view.
    const QRectF seen = visible_part(*zoom_, QSizeF(stored_), device_box());
    // Equal areas mean the last request has been answered, so there is nothing left to wait for
    // and the part is asked for anew.
    if (std::min(zoom_->scale, 1.0) == std::min(asked_scale_, 1.0) && QRectF(asked_area_).contains(seen) &&
        asked_area_ != region_area_)
        return;
    asked_area_ = region_to_decode(*zoom_, stored_, device_box());
    asked_scale_ = zoom_->scale;
    if (!asked_area_.isEmpty())
        service_->request_region(asked_area_, region_pixels(asked_area_, asked_scale_));
}

// Parts arrive late, when the view may have moved on, so only the area asked for last is taken,
// and only for the path on show while still zoomed. The signal carries no scale; asked_scale_
// belongs to that same request.
void picture_label::take_region(const QString& path, QRect area, const QImage& image)
{
    if (!zoom_ || path != shown_path_ || area != asked_area_)
        return;
    region_ = image;
    region_area_ = area;
    region_scale_ = asked_scale_;
    update();
}

// Left alone while a request is waiting. The new delivery goes through display, so a zoom ends and
// the picture is fitted again.
void picture_label::read_again(const QString& path)
{
    if (path != shown_path_ || service_->waiting())
        return;
    service_->request(path, box_, devicePixelRatioF(), neighbours_);
}

void picture_label::paint_zoomed()
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x22, 0x22, 0x22));
    // Drawn in device pixels, so that at 100 % one pixel of the file lands on one of the screen.
    const qreal ratio = devicePixelRatioF();
    painter.scale(1 / ratio, 1 / ratio);
    const zoom_view& v = *zoom_;
    const QRectF whole(v.origin, QSizeF(stored_) * v.scale);
    const QRectF on_box = whole.intersected(QRectF(QPointF(0, 0), device_box()));
    QRectF part;
    // Where the decoded part lies on the box: with an origin of -200 and a scale of 2, a part
    // starting at the file's pixel 50 starts at -200 + 50 * 2 = -100.
    if (!region_.isNull())
        part = QRectF(v.origin + QPointF(region_area_.topLeft()) * v.scale, QSizeF(region_area_.size()) * v.scale);
    // At once the fitted picture, enlarged, until the part decoded from the file covers the box.
    // Enlarged more than twice it is smoothed no more: the first frame of a zoom comes sooner,
    // and the sharp part follows.
    if (region_.isNull() || !part.contains(on_box)) {
        const QPixmap fitted = pixmap();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, whole.width() < 2 * fitted.width());
        painter.drawPixmap(whole, fitted, QRectF(fitted.rect()));
    }
    if (region_.isNull())
        return;
    // The part already has its size on the screen to within a pixel, so it is drawn unscaled at a
    // whole position, where no resampling can blur it.
    if (std::abs(part.width() - region_.width()) < 1 && std::abs(part.height() - region_.height()) < 1) {
        painter.drawImage(QPointF(std::round(part.x()), std::round(part.y())), region_);
        return;
    }
    // Enlarged beyond 200 %, a pixel of the file shows as a square of its own colour.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, v.scale < 2.0);
    painter.drawImage(part, region_);
}

// Turns add up in wheel_rest_ until they make 120, one notch of a common wheel, so finer devices
// zoom as well: three turns of 50 make one step and leave 30.
void picture_label::wheelEvent(QWheelEvent* event)
{
    if (!zoomable_) {
        QLabel::wheelEvent(event);
        return;
    }
    event->accept();
    wheel_rest_ += event->angleDelta().y();
    const QPointF at = event->position() * devicePixelRatioF();
    while (std::abs(wheel_rest_) >= 120 && can_zoom()) {
        const double scale = view().scale;
        zoom_to(wheel_rest_ > 0 ? zoomed_in(scale, fit()) : zoomed_out(scale, fit()), at);
        wheel_rest_ -= wheel_rest_ > 0 ? 120 : -120;
    }
    // A whole step is left only when can_zoom refused. It is dropped, or it would come as a sudden
    // jump once zooming is possible.
    if (std::abs(wheel_rest_) >= 120)
        wheel_rest_ = 0;
}

void picture_label::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!zoomable_ || event->button() != Qt::LeftButton) {
        QLabel::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    if (!can_zoom())
        return;
    // Switches between the fitted picture and 100 % about the point clicked. Where the fitted
    // scale is already 1 or more, zoom_to leaves the picture fitted.
    if (zoom_)
        back_to_fit();
    else
        zoom_to(1.0, event->position() * devicePixelRatioF());
}

// A drag starts only while zoomed; drag_from_ being set is what the move and release handlers go
// by.
void picture_label::mousePressEvent(QMouseEvent* event)
{
    if (!zoom_ || event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(event);
        return;
    }
    event->accept();
    drag_from_ = event->position();
    setCursor(Qt::ClosedHandCursor);
}

void picture_label::mouseMoveEvent(QMouseEvent* event)
{
    if (!drag_from_) {
        QLabel::mouseMoveEvent(event);
        return;
    }
    event->accept();
    const QPointF by = (event->position() - *drag_from_) * devicePixelRatioF();
    // The start moves along, so each event pans only by the step since the last: 5 logical pixels
    // at a ratio of 2 pan by 10.
    drag_from_ = event->position();
    pan_by(by);
}

void picture_label::mouseReleaseEvent(QMouseEvent* event)
{
    if (!drag_from_ || event->button() != Qt::LeftButton) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    drag_from_.reset();
    // The zoom can end during a drag, by the 0 key for one; view_changed has then already restored
    // the plain cursor.
    if (zoom_)
        setCursor(Qt::OpenHandCursor);
}

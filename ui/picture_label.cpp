#include "ui/picture_label.h"

#include "ui/handler_guard.h"
#include "ui/picture_service.h"

#include <QFileInfo>
#include <QPainter>
#include <QPixmap>

picture_label::picture_label(QSize box, QWidget* parent) : QLabel(parent), service_(new picture_service(this))
{
    setFixedSize(box);
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    // A file name is shown as it is, never read as markup.
    setTextFormat(Qt::PlainText);
    setAccessibleName(QStringLiteral("Picture"));
    setStyleSheet(QStringLiteral("QLabel { background-color: #222; color: #9a9a9a; border: none; padding: 0; }"));
    connect(service_, &picture_service::delivered, this, [this](const QString& path, const shown_picture& picture) {
        display(picture, path);
        if (!picture.ok())
            report_handler_error(handler_, QStringLiteral("cannot show \"%1\": %2").arg(path, picture.problem));
    });
    connect(service_, &picture_service::busy, this, [this] {
        dimmed_ = true;
        update();
    });
}

void picture_label::show_picture(const shown_picture& picture, const QString& path)
{
    service_->forget_request();
    display(picture, path);
}

void picture_label::display(const shown_picture& picture, const QString& path)
{
    dimmed_ = false;
    shown_path_ = path;
    const QString name = path.isEmpty() ? QStringLiteral("(no file)") : QFileInfo(path).fileName();
    if (picture.ok()) {
        picture_size_ = picture.image.deviceIndependentSize().toSize();
        setPixmap(QPixmap::fromImage(picture.image));
        about_ = name;
    } else {
        picture_size_ = QSize();
        setText(QStringLiteral("Cannot show %1\n%2").arg(name, picture.problem));
        about_ = QStringLiteral("%1 cannot be shown: %2").arg(name, picture.problem);
    }
    describe();
}

void picture_label::show_file(const QString& path, QSizeF box, const char* handler, const QStringList& neighbours)
{
    handler_ = handler;
    position_.reset();
    service_->request(path, box, devicePixelRatioF(), neighbours);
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

int picture_label::held_pictures() const
{
    return service_->held();
}

void picture_label::describe()
{
    QString description = about_;
    if (position_)
        description += QStringLiteral(", picture ") + QString::number(position_->first) + QStringLiteral(" of ") +
                       QString::number(position_->second);
    setAccessibleDescription(description);
}

void picture_label::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    if (dimmed_) {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0x22, 0x22, 0x22, 150));
    }
}

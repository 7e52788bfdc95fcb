#include "ui/picture_label.h"

#include "ui/handler_guard.h"

#include <QFileInfo>
#include <QPixmap>

picture_label::picture_label(QSize box, QWidget* parent) : QLabel(parent)
{
    setFixedSize(box);
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    // A file name is shown as it is, never read as markup.
    setTextFormat(Qt::PlainText);
    setAccessibleName(QStringLiteral("Picture"));
    setStyleSheet(QStringLiteral("QLabel { background-color: #222; color: #9a9a9a; border: none; padding: 0; }"));
}

void picture_label::show_picture(const shown_picture& picture, const QString& path)
{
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
    setAccessibleDescription(about_);
}

void picture_label::set_position(int p, int n)
{
    setAccessibleDescription(about_ + QStringLiteral(", picture ") + QString::number(p) + QStringLiteral(" of ") +
                             QString::number(n));
}

void picture_label::show_file(const QString& path, QSizeF box, const char* handler)
{
    const shown_picture picture = load_fitted(path, box, devicePixelRatioF());
    show_picture(picture, path);
    if (!picture.ok())
        report_handler_error(handler, QStringLiteral("cannot show \"%1\": %2").arg(path, picture.problem));
}

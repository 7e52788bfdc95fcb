// Paints the program's own pictures: the wallpaper, the viewer's start picture, the editor's
// two placeholders and the window icon; and, given a second folder, the icon as PNG files in
// the sizes a desktop menu uses. Run: kestrova_paint <folder> [<icon folder>]

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>

#include <cstdio>

namespace {

// A night sky: a deep gradient, a faint band of haze and stars of varying brightness.
void paint_sky(QPainter& p, QSize size, quint32 seed)
{
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0.0, QColor(6, 10, 26));
    sky.setColorAt(0.55, QColor(16, 28, 58));
    sky.setColorAt(1.0, QColor(34, 48, 84));
    p.fillRect(QRect(QPoint(0, 0), size), sky);

    QRadialGradient haze(size.width() * 0.3, size.height() * 0.35, size.width() * 0.6);
    haze.setColorAt(0.0, QColor(90, 110, 170, 40));
    haze.setColorAt(1.0, QColor(90, 110, 170, 0));
    p.fillRect(QRect(QPoint(0, 0), size), haze);

    // A fixed seed gives the same stars on each run; adding or reordering draws in the loop
    // changes the whole sky.
    QRandomGenerator random(seed);
    // One star for every 900 pixels: 1400 by 934 gives 1452.
    const int stars = size.width() * size.height() / 900;
    p.setPen(Qt::NoPen);
    for (int i = 0; i < stars; ++i) {
        const double x = random.bounded(size.width());
        // Stars keep to the upper 80% of the height.
        const double y = random.bounded(size.height() * 0.8);
        const double r = 0.4 + random.bounded(1.2);
        const int alpha = 80 + random.bounded(175);
        p.setBrush(QColor(230, 235, 255, alpha));
        p.drawEllipse(QPointF(x, y), r, r);
    }
}

// A full moon with a soft glow, a few darker seas and craters.
void paint_moon(QPainter& p, QPointF centre, double radius)
{
    // The glow reaches 2.6 radii, so its stop at 0.4 falls at 1.04 radii: the warm tone turns
    // bluish just outside the disc's rim.
    QRadialGradient glow(centre, radius * 2.6);
    glow.setColorAt(0.0, QColor(255, 250, 225, 90));
    glow.setColorAt(0.4, QColor(200, 210, 255, 35));
    glow.setColorAt(1.0, QColor(200, 210, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(centre, radius * 2.6, radius * 2.6);

    // The gradient's centre sits up and to the left, which makes the light seem to come from
    // there. The lower right rim is about 1.42 radii away, past the gradient's 1.3, and takes the
    // darkest colour.
    QRadialGradient face(centre - QPointF(radius * 0.3, radius * 0.3), radius * 1.3);
    face.setColorAt(0.0, QColor(255, 252, 238));
    face.setColorAt(0.7, QColor(226, 222, 205));
    face.setColorAt(1.0, QColor(170, 168, 160));
    p.setBrush(face);
    p.drawEllipse(centre, radius, radius);

    // The clip holds the seas inside the disc. Without the matching restore it would stay on the
    // painter and cut off the water or the words painted later.
    p.save();
    QPainterPath disc;
    disc.addEllipse(centre, radius, radius);
    p.setClipPath(disc);
    // Offsets and radii are fractions of the moon's radius: at radius 100 the first sea lies 35
    // left of and 25 above the centre.
    const struct { double dx, dy, r; int alpha; } seas[] = {
        {-0.35, -0.25, 0.32, 60}, {0.2, -0.35, 0.22, 50}, {0.05, 0.15, 0.28, 45},
        {-0.2, 0.45, 0.15, 55},  {0.45, 0.2, 0.12, 50},  {0.5, -0.05, 0.08, 60},
    };
    for (const auto& sea : seas) {
        p.setBrush(QColor(120, 118, 112, sea.alpha));
        p.drawEllipse(centre + QPointF(sea.dx * radius, sea.dy * radius), sea.r * radius, sea.r * radius * 0.85);
    }
    p.restore();
}

// A calm sea under the moon, with its reflection as a broken column of light, softened as
// the ripples soften it.
void paint_sea(QPainter& p, QSize size, double horizon, double moon_x, quint32 seed)
{
    QLinearGradient water(0, horizon, 0, size.height());
    water.setColorAt(0.0, QColor(18, 30, 58));
    water.setColorAt(1.0, QColor(4, 8, 18));
    p.fillRect(QRectF(0, horizon, size.width(), size.height() - horizon), water);

    // The glints are painted on a layer of a quarter of the size and scaled up smoothly.
    const double scale = 0.25;
    // At least one pixel each way, as a painter cannot work on an empty image.
    QImage layer((size * scale).expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        // The block ends this painter before the layer is drawn onto the picture. Its scale lets
        // the code below keep using full-size coordinates.
        QPainter glints(&layer);
        glints.setRenderHint(QPainter::Antialiasing);
        glints.scale(scale, scale);
        glints.setPen(Qt::NoPen);
        QRandomGenerator random(seed);
        // Rows spread out towards the viewer: the step is 2.5 at the horizon and 5 at 100 pixels
        // below it. The body runs only for y between the horizon and the bottom edge, so the
        // division for depth never meets zero.
        for (double y = horizon + 3; y < size.height(); y += 2.5 + (y - horizon) * 0.025) {
            const double depth = (y - horizon) / (size.height() - horizon);
            // The column widens from 2% of the width at the horizon towards 11% at the bottom: 28
            // to 154 pixels for a width of 1400.
            const double spread = size.width() * (0.02 + 0.09 * depth);
            for (int k = 0; k < 3; ++k) {
                const double width = spread * (0.3 + random.bounded(0.9));
                const double x = moon_x + (random.bounded(2.0) - 1.0) * spread * 0.6;
                // Glints fade with depth: 120 to 219 near the horizon, down to about 42 to 76 at
                // the bottom.
                const int alpha = static_cast<int>((120 + random.bounded(100)) * (1.0 - depth * 0.65));
                QRadialGradient glint(QPointF(x, y), width / 2);
                glint.setColorAt(0.0, QColor(255, 246, 214, alpha));
                glint.setColorAt(1.0, QColor(255, 246, 214, 0));
                glints.setBrush(glint);
                glints.drawEllipse(QPointF(x, y), width / 2, 1.2 + depth * 3.5);
            }
        }
    }
    p.drawImage(QRectF(0, 0, size.width(), size.height()), layer);
}

void paint_hills(QPainter& p, QSize size, double horizon)
{
    // The outline starts and ends on the horizon, so the hills stand on the water's edge over the
    // left 62% of the width. Their heights are fixed pixels and do not grow with the picture.
    QPainterPath hills;
    hills.moveTo(0, horizon);
    const double w = size.width();
    hills.cubicTo(w * 0.12, horizon - 40, w * 0.22, horizon - 10, w * 0.32, horizon - 28);
    hills.cubicTo(w * 0.42, horizon - 46, w * 0.5, horizon - 6, w * 0.62, horizon);
    hills.lineTo(0, horizon);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(8, 12, 22));
    p.drawPath(hills);
}

QImage night_scene(QSize size, quint32 seed, bool with_sea)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Painted from back to front, as each layer covers the ones before it. The sea gets the moon's
    // x so that the reflection falls below it, and another seed so that the glints do not repeat
    // the stars' random numbers.
    paint_sky(p, size, seed);
    const double horizon = size.height() * 0.68;
    const QPointF moon(size.width() * 0.72, size.height() * 0.3);
    paint_moon(p, moon, size.height() * 0.11);
    if (with_sea) {
        paint_sea(p, size, horizon, moon.x(), seed + 1);
        paint_hills(p, size, horizon);
    }
    return image;
}

// A dark card that tells the user what to do, with a small moon above the words.
QImage hint_card(QSize size, const QString& heading, const QString& hint, quint32 seed)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    paint_sky(p, size, seed);
    // The veil dims the stars behind the words; the moon comes after it and keeps its brightness.
    p.fillRect(image.rect(), QColor(10, 14, 28, 120));
    paint_moon(p, QPointF(size.width() / 2.0, size.height() * 0.3), size.height() * 0.1);

    QFont big(QStringLiteral("Helvetica"));
    // Both fonts follow the card's height: 634 gives 57 pixels here and 28 for the hint.
    big.setPixelSize(size.height() / 11);
    big.setBold(true);
    p.setFont(big);
    p.setPen(QColor(232, 236, 248));
    p.drawText(QRectF(0, size.height() * 0.5, size.width(), size.height() * 0.16), Qt::AlignCenter, heading);

    QFont small(QStringLiteral("Helvetica"));
    small.setPixelSize(size.height() / 22);
    p.setFont(small);
    p.setPen(QColor(170, 182, 210));
    p.drawText(QRectF(size.width() * 0.08, size.height() * 0.67, size.width() * 0.84, size.height() * 0.28),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, hint);
    return image;
}

// The icon: a crescent moon over a photo frame's corner on a rounded dark-blue tile.
QImage icon_image(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    // What the tile leaves uncovered stays transparent, and ico_file builds its mask from that.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    QLinearGradient tile(0, 0, 0, s);
    tile.setColorAt(0, QColor(36, 92, 150));
    tile.setColorAt(1, QColor(14, 34, 70));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92), s * 0.2, s * 0.2);

    // A second circle, shifted up and to the right, is cut out of the first; what remains is the
    // crescent.
    QPainterPath crescent;
    crescent.addEllipse(QPointF(s * 0.5, s * 0.46), s * 0.28, s * 0.28);
    QPainterPath bite;
    bite.addEllipse(QPointF(s * 0.63, s * 0.36), s * 0.24, s * 0.24);
    p.setBrush(QColor(250, 240, 200));
    p.drawPath(crescent.subtracted(bite));

    p.setBrush(QColor(220, 232, 250));
    // Keeps the bar at least one pixel thick; this matters below a size of 15.
    const double bar = std::max(1.0, s * 0.07);
    p.drawRect(QRectF(s * 0.2, s * 0.74, s * 0.6, bar));
    return image;
}

// An ICO file with one 32-bit entry a size: a BMP header without its file header, the
// colour rows bottom-up and a 1-bit transparency mask.
QByteArray ico_file(const QList<int>& sizes)
{
    // The images are encoded first because the directory at the front of the file needs their
    // lengths.
    QList<QByteArray> entries;
    for (int size : sizes) {
        const QImage image = icon_image(size).convertToFormat(QImage::Format_ARGB32);
        QByteArray data;
        QDataStream out(&data, QIODevice::WriteOnly);
        // ICO numbers are little-endian, while QDataStream writes big-endian by default.
        out.setByteOrder(QDataStream::LittleEndian);
        // Mask rows are padded to whole 32-bit words: 48 pixels need 6 bytes but take 8.
        const int mask_row = ((size + 31) / 32) * 4;
        // The height is doubled because it counts the colour rows and the mask rows together. For
        // size 16 the pixel data is 1024 + 64 = 1088 bytes, after a header of 40.
        out << quint32(40) << qint32(size) << qint32(size * 2) << quint16(1) << quint16(32) << quint32(0)
            << quint32(size * size * 4 + mask_row * size) << qint32(0) << qint32(0) << quint32(0) << quint32(0);
        for (int y = size - 1; y >= 0; --y) {
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < size; ++x)
                out << quint8(qBlue(row[x])) << quint8(qGreen(row[x])) << quint8(qRed(row[x])) << quint8(qAlpha(row[x]));
        }
        for (int y = size - 1; y >= 0; --y) {
            QByteArray mask(mask_row, '\0');
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            // The leftmost pixel is the highest bit: pixel 10 sets 0x20 in byte 1. Only fully
            // transparent pixels are masked out.
            for (int x = 0; x < size; ++x)
                if (qAlpha(row[x]) == 0)
                    mask[x / 8] = static_cast<char>(mask[x / 8] | (0x80 >> (x % 8)));
            // Writes the bare bytes; << on a QByteArray would put its length in front.
            out.writeRawData(mask.constData(), mask.size());
        }
        entries.append(data);
    }

    QByteArray file;
    QDataStream out(&file, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint16(0) << quint16(1) << quint16(sizes.size());
    // The first image follows the 6-byte header and one 16-byte entry a size: six sizes give 102,
    // and after a 16-pixel image of 1128 bytes the next starts at 1230.
    quint32 offset = 6 + 16 * sizes.size();
    for (int i = 0; i < sizes.size(); ++i) {
        const int size = sizes[i];
        // A byte cannot hold 256, so the format writes that size as 0.
        out << quint8(size >= 256 ? 0 : size) << quint8(size >= 256 ? 0 : size) << quint8(0) << quint8(0)
            << quint16(1) << quint16(32) << quint32(entries[i].size()) << offset;
        offset += entries[i].size();
    }
    for (const QByteArray& entry : entries)
        out.writeRawData(entry.constData(), entry.size());
    return file;
}

bool save(const QImage& image, const QString& path)
{
    // The format is named here, so the path's suffix does not choose it.
    if (image.save(path, "JPEG", 92))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    // Drawing text needs the application object, for its fonts.
    QGuiApplication app(argc, argv);
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("image"));
    if (!folder.exists() && !QDir().mkpath(folder.path()))
        return 1;

    // Each later step does its work before it looks at ok, so one failure does not keep the
    // remaining pictures from being written but still ends in exit code 1.
    bool ok = save(night_scene({1400, 934}, 7, true), folder.filePath(QStringLiteral("tapeta_przyciety.jpg")));
    ok = save(night_scene({1760, 1180}, 11, true), folder.filePath(QStringLiteral("moon_przyciety.1.2.jpg"))) && ok;
    ok = save(hint_card({936, 634}, QStringLiteral("No picture yet"),
                        QStringLiteral("Add image imports a picture. Choose a record in the list to see its pictures."), 3),
              folder.filePath(QStringLiteral("4_text_select.JPG"))) && ok;
    ok = save(hint_card({936, 634}, QStringLiteral("Search the archive"),
                        QStringLiteral("Type part of a title or a record number, then choose a record in the list."), 5),
              folder.filePath(QStringLiteral("moon.1.2.jpg"))) && ok;

    QFile icon(folder.filePath(QStringLiteral("obraz.ico")));
    ok = icon.open(QIODevice::WriteOnly) && icon.write(ico_file({16, 24, 32, 48, 64, 128})) > 0 && ok;

    if (argc > 2) {
        const QDir icons(QString::fromLocal8Bit(argv[2]));
        // A folder that cannot be made shows up as failed saves below.
        QDir().mkpath(icons.path());
        for (int size : {16, 24, 32, 48, 64, 128, 256})
            ok = icon_image(size).save(icons.filePath(QStringLiteral("kestrova-%1.png").arg(size))) && ok;
    }
    return ok ? 0 : 1;
}

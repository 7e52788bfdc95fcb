/*
 * Builds the texts of an exported album and returns them as strings; nothing here writes a file or
 * keeps state between calls. The three page builders each assemble a body and hand it to page(),
 * which adds the head and the common style and escapes the title itself. Titles, dates,
 * descriptions and paths are escaped as they enter the markup, paths after link_to has encoded
 * them. The album page and the picture pages derive each other's names from album_page_name, so
 * their links meet only when they are built from the same number of pictures.
 */
#include "archive/album_pages.h"

#include "archive/export_names.h"

#include <QRegularExpression>
#include <QUrl>

namespace {

// Titles can be megabytes long: the album's own page shows the whole, the heading of each
// picture page (one for every picture) a part.
constexpr int picture_page_title_length = 200;

const QString style = QStringLiteral(
    "body{margin:0 auto;max-width:70em;padding:1em;font-family:sans-serif;background:#222;color:#ddd;"
    "line-height:1.45}\n"
    "h1{font-size:1.6em;overflow-wrap:anywhere;margin:.3em 0}\n"
    "p{overflow-wrap:anywhere;white-space:normal}\n"
    ".date{color:#aaa}\n"
    "a{color:#9cf}\n"
    "ol.pictures{list-style:none;padding:0;display:flex;flex-wrap:wrap;gap:.6em}\n"
    "ol.pictures li{margin:0}\n"
    "ol.pictures img{display:block;width:auto;height:auto;max-width:160px;max-height:160px;background:#333}\n"
    "figure{margin:0;text-align:center}\n"
    "figure img{max-width:100%;max-height:85vh;height:auto;width:auto}\n"
    "nav{display:flex;justify-content:space-between;gap:1em;margin:.6em 0;font-size:1.2em}\n"
    ".records{list-style:none;padding:0}\n"
    ".records li{display:flex;align-items:center;gap:1em;margin:.6em 0}\n"
    ".records img{max-width:160px;max-height:160px;width:auto;height:auto}\n");

QString page(const QString& title, const QString& body)
{
    // One arg call fills the three markers in a single pass, so a "%2" inside a title stays text
    // instead of receiving the style.
    return QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
                          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                          "<title>%1</title>\n<style>\n%2</style>\n</head>\n<body>\n%3</body>\n</html>\n")
        .arg(html_escaped(title), style, body);
}

QString size_attributes(QSize size)
{
    // A default QSize is invalid and one with a zero side is empty: both give no attributes, and
    // the browser takes the size from the picture itself.
    if (!size.isValid() || size.isEmpty())
        return {};
    return QStringLiteral(" width=\"%1\" height=\"%2\"").arg(size.width()).arg(size.height());
}

}  // namespace

QString html_escaped(const QString& text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'<': out += QStringLiteral("&lt;"); break;
        case u'>': out += QStringLiteral("&gt;"); break;
        case u'&': out += QStringLiteral("&amp;"); break;
        case u'"': out += QStringLiteral("&quot;"); break;
        case u'\'': out += QStringLiteral("&#39;"); break;
        default: out += c;
        }
    }
    return out;
}

QString link_to(const QString& relative_path)
{
    // The slash is exempt so that folders stay separate steps: "a b/#1.jpg" becomes
    // "a%20b/%231.jpg". The encoded bytes are plain ASCII, so Latin-1 loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(relative_path, "/"));
}

QString html_paragraphs(const QString& description)
{
    QString text = description;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The closing \s* also takes further blank lines and the next paragraph's indentation, so "a\n
    // \n\n  b" splits into "a" and "b".
    static const QRegularExpression blank_lines(QStringLiteral("\\n[ \\t]*\\n\\s*"));
    QString out;
    for (const QString& paragraph : text.split(blank_lines, Qt::SkipEmptyParts)) {
        const QString lines = paragraph.trimmed();
        // A part holding only spaces is not empty to split, but would give an empty paragraph.
        if (lines.isEmpty())
            continue;
        // Escaping comes before the line breaks go in; the other way round the <br> tags would be
        // shown as text.
        out += QStringLiteral("<p>") + html_escaped(lines).replace(u'\n', QStringLiteral("<br>\n"))
               + QStringLiteral("</p>\n");
    }
    return out;
}

QString album_page_name(int index, int count)
{
    // The width follows the count, at least two digits, so names sort in picture order: index 4 is
    // "05.html" among 7 pictures and "005.html" among 120.
    const int digits = std::max(2, static_cast<int>(QString::number(count).size()));
    return QStringLiteral("%1.html").arg(index + 1, digits, 10, QChar(u'0'));
}

QString album_index_page(const album_record& album)
{
    const int count = static_cast<int>(album.pictures.size());
    QString body = QStringLiteral("<header>\n<h1>%1</h1>\n<p class=\"date\">%2</p>\n</header>\n<main>\n")
                       .arg(html_escaped(album.title), html_escaped(album.date));
    body += QStringLiteral("<section class=\"description\">\n") + html_paragraphs(album.description)
            + QStringLiteral("</section>\n<ol class=\"pictures\">\n");
    for (int i = 0; i < count; ++i) {
        const album_picture& picture = album.pictures[static_cast<std::size_t>(i)];
        // The values go in together because link_to turns "+" into "%2B", which a later chained
        // arg would take for marker %2.
        body += QStringLiteral("<li><a href=\"%1\"><img src=\"%2\"%3 alt=\"Picture %4 of %5\"></a></li>\n")
                    .arg(html_escaped(link_to(album_pages_folder + u'/' + album_page_name(i, count))),
                         html_escaped(link_to(picture.thumbnail)), size_attributes(picture.thumbnail_size),
                         QString::number(i + 1), QString::number(count));
    }
    body += QStringLiteral("</ol>\n</main>\n");
    return page(album.title, body);
}

QString album_picture_page(const album_record& album, int index)
{
    const int count = static_cast<int>(album.pictures.size());
    // at() throws std::out_of_range for an index outside the album; a negative one becomes a huge
    // size_t and throws too.
    const album_picture& picture = album.pictures.at(static_cast<std::size_t>(index));
    const QString heading = shortened(album.title, picture_page_title_length);
    auto link = [&](int to, const QString& text, const QString& rel) {
        // The empty span holds the missing link's place: nav spreads its children apart, and with
        // two of them Album would slide to an edge.
        if (to < 0 || to >= count)
            return QStringLiteral("<span></span>");
        return QStringLiteral("<a href=\"%1\" rel=\"%2\">%3</a>")
            .arg(html_escaped(link_to(album_page_name(to, count))), rel, text);
    };
    // Picture pages sit one folder below the album page, hence "../" here and before the picture's
    // file, while neighbouring pages are linked by bare name.
    const QString nav = QStringLiteral("<nav>%1<a href=\"../index.html\">Album</a>%2</nav>\n")
                            .arg(link(index - 1, QStringLiteral("&larr; Previous"), QStringLiteral("prev")),
                                 link(index + 1, QStringLiteral("Next &rarr;"), QStringLiteral("next")));
    QString body = QStringLiteral("<header>\n<h1>%1</h1>\n</header>\n").arg(html_escaped(heading));
    body += nav;
    body += QStringLiteral("<figure>\n<a href=\"%1\"><img src=\"%1\" alt=\"Picture %2 of %3\"></a>\n"
                           "<figcaption>Picture %2 of %3</figcaption>\n</figure>\n")
                .arg(html_escaped(link_to(QStringLiteral("../") + picture.file)), QString::number(index + 1),
                     QString::number(count));
    body += nav;
    // The heading goes in unescaped because page() escapes it; doing it here as well would show
    // "&amp;amp;" for "&".
    return page(QStringLiteral("%1 (%2 of %3)").arg(heading, QString::number(index + 1), QString::number(count)), body);
}

QString record_text(const album_record& album, const QStringList& left_out)
{
    // Plain text, so nothing is escaped or shortened.
    QString text = QStringLiteral("Title: %1\nDate: %2\n\nDescription:\n%3\n\nPictures:\n")
                       .arg(album.title, album.date, album.description);
    for (const album_picture& picture : album.pictures)
        text += picture.file + u'\n';
    if (!left_out.isEmpty()) {
        text += QStringLiteral("\nLeft out:\n");
        for (const QString& line : left_out)
            text += line + u'\n';
    }
    return text;
}

QString archive_index_page(const QString& heading, const std::vector<archive_entry>& records)
{
    QString body = QStringLiteral("<header>\n<h1>%1</h1>\n</header>\n<main>\n<ol class=\"records\">\n")
                       .arg(html_escaped(heading));
    for (const archive_entry& record : records) {
        const QString link = html_escaped(link_to(record.folder + QStringLiteral("/index.html")));
        const QString picture =
            record.thumbnail.isEmpty()
                ? QString()
                : QStringLiteral("<a href=\"%1\"><img src=\"%2\"%3 alt=\"\"></a>")
                      .arg(link, html_escaped(link_to(record.thumbnail)), size_attributes(record.thumbnail_size));
        // The title is shortened before it is escaped, since a cut afterwards could split an
        // entity such as "&amp;". An entry without a thumbnail keeps its title link.
        body += QStringLiteral("<li>%1<div><a href=\"%2\">%3</a><br><span class=\"date\">%4</span></div></li>\n")
                    .arg(picture, link, html_escaped(shortened(record.title, picture_page_title_length)),
                         html_escaped(record.date));
    }
    body += QStringLiteral("</ol>\n</main>\n");
    return page(heading, body);
}

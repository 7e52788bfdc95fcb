#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

#include <vector>

// The pages of an exported album: plain HTML and CSS, no script, every text escaped, so that
// the folder opens offline in any browser, on a computer or a phone, years from now.

struct album_picture {
    QString file;       // the exported picture's name in the folder
    QString thumbnail;  // its thumbnail's path in the folder, relative
    QSize thumbnail_size;
};

struct album_record {
    QString title;
    QString date;
    QString description;
    std::vector<album_picture> pictures;
};

// Where the album's own files go in the record's folder.
inline const QString album_thumbnails_folder = QStringLiteral("thumbnails");
inline const QString album_pages_folder = QStringLiteral("pages");

// The text as HTML: < > & " and ' escaped, every other character as it is.
QString html_escaped(const QString& text);
// A file name as the path part of a relative link: each byte outside the unreserved set
// percent-encoded, so that "#", "?", "%" and spaces in names still lead to the file.
QString link_to(const QString& relative_path);

// The description as paragraphs: a blank line starts a new one, a single line break stays one.
QString html_paragraphs(const QString& description);

// The album page: the title, the date and the description as paragraphs, then the pictures as
// thumbnails in order, each a link to its page.
QString album_index_page(const album_record& album);
// The page of the picture at index: the large picture, "Picture 2 of 7", and Previous, Album
// and Next links. It lives in album_pages_folder.
QString album_picture_page(const album_record& album, int index);
// The page's name inside album_pages_folder.
QString album_page_name(int index, int count);

// record.txt: the title, the date, the description and the list of files, and what was left
// out with why.
QString record_text(const album_record& album, const QStringList& left_out);

// The top page of an exported archive: every record, in the order given, as its first
// picture's thumbnail, its title and its date, linking to the record's own album.
struct archive_entry {
    QString folder;     // the record's folder, relative to the top page
    QString title;
    QString date;
    QString thumbnail;  // relative to the top page; empty when the record has no picture left
    QSize thumbnail_size;
};
QString archive_index_page(const QString& heading, const std::vector<archive_entry>& records);

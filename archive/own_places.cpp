/*
 * Lists the places the program keeps for itself with the kind of entry each should be, compares
 * that with what stands on disk, and words the mismatches for the user. Finding and wording are
 * separate steps: the list from the first is the input of the second.
 */
#include "archive/own_places.h"

#include "archive/trash.h"
#include "store/archive_files.h"
#include "store/archive_paths.h"

namespace {

struct place {
    QString path;
    entry_kind kind;
};

QList<place> own_places(const QString& thumbnail_root)
{
    const QString images = images_folder + u'/';
    QList<place> places{{images + trash_folder_name, entry_kind::folder},
                        {images + unfinished_imports_folder, entry_kind::folder},
                        {images + unfinished_imports_folder + QStringLiteral("/held"), entry_kind::folder},
                        {backups_folder, entry_kind::folder},
                        {QString::fromLatin1(history_file), entry_kind::file}};
    // Without a root the cache places are left out, as their paths would otherwise begin at the
    // file system's root, such as /normal.
    if (!thumbnail_root.isEmpty())
        for (const QString& folder : {QStringLiteral("normal"), QStringLiteral("large"), QStringLiteral("fail"),
                                      QStringLiteral("fail/kestrova-1.0")})
            places.append({thumbnail_root + u'/' + folder, entry_kind::folder});
    return places;
}

}  // namespace

QList<misplaced> misplaced_own_places(const QString& thumbnail_root)
{
    QList<misplaced> found;
    for (const place& at : own_places(thumbnail_root)) {
        const entry_kind there = kind_of_entry(at.path);
        if (there != entry_kind::nothing && there != at.kind)
            found.append({at.path, described_entry(at.path)});
    }
    return found;
}

QString misplaced_text(const QList<misplaced>& found)
{
    QStringList lines;
    // Both values go into one arg call, so a path that itself holds "%2" is shown unchanged.
    for (const misplaced& one : found)
        lines << QStringLiteral("%1 is %2.").arg(one.path, one.found);
    return QStringLiteral("Kestrova keeps folders and files of its own at these places, and found something else there:"
                          "\n\n%1\n\nNothing is written or deleted through them: what needs them waits until each is "
                          "removed or made a folder (a file for the history) of its own again.")
        .arg(lines.join(u'\n'));
}

/*
 * Composes the sentences and labels about undo and redo from a change and a direction. The labels
 * and most refusals share short_title(), so a record is named the same way in the menu and in the
 * boxes. Nothing here reads the store or shows a box.
 */
#include "editor/history_texts.h"

namespace {

// The limit counts the ellipsis: a title of 45 characters becomes its first 39 and the ellipsis,
// 40 in all, while one of exactly 40 stays whole.
constexpr qsizetype label_title_length = 40;

QString short_title(const store::change& entry)
{
    // Line breaks become spaces so that a title of several lines stays on one line in a menu
    // entry.
    QString title = entry.title();
    title.replace(u'\n', u' ');
    if (title.size() > label_title_length)
        title = title.left(label_title_length - 1) + QChar(0x2026);
    return title;
}

QString what_was_done(const store::change& entry)
{
    const QString title = short_title(entry);
    switch (entry.kind) {
    case store::change_kind::insert: return QStringLiteral("insert of \"%1\"").arg(title);
    case store::change_kind::update: return QStringLiteral("update of \"%1\"").arg(title);
    case store::change_kind::delete_record: return QStringLiteral("delete of \"%1\"").arg(title);
    case store::change_kind::move: return QStringLiteral("move of a picture in \"%1\"").arg(title);
    case store::change_kind::removal: return QStringLiteral("removal of a picture from \"%1\"").arg(title);
    // A change of an unknown kind is named by the kind's stored name, not by the record's title.
    case store::change_kind::unknown: return QStringLiteral("a change of an unknown kind (\"%1\")").arg(entry.kind_name);
    }
    // Reached only by a value outside the enumerators; with no default case, a compiler can warn
    // when a new kind is missing above.
    return QString();
}

QString verb(store::direction way)
{
    return way == store::direction::undo ? QStringLiteral("undone") : QStringLiteral("redone");
}

}  // namespace

QString replay_label(const store::change& entry, store::direction way)
{
    return (way == store::direction::undo ? QStringLiteral("Undo ") : QStringLiteral("Redo ")) + what_was_done(entry);
}

QString nothing_label(store::direction way)
{
    return way == store::direction::undo ? QStringLiteral("Nothing to undo") : QStringLiteral("Nothing to redo");
}

QString refusal_text(replay_refusal why, const store::change& entry, store::direction way, const QString& file_problem)
{
    const QString title = short_title(entry);
    switch (why) {
    case replay_refusal::gone:
        // Both values go into one arg call, which fills the places in a single pass, so a title
        // that itself contains %2 is left as it is.
        return QStringLiteral("The record \"%1\" was deleted meanwhile, so nothing was %2.").arg(title, verb(way));
    case replay_refusal::changed:
        return QStringLiteral("The record \"%1\" was changed meanwhile, so nothing was %2.").arg(title, verb(way));
    case replay_refusal::history_moved:
        // One arg fills both places marked %1: for an undo, "has undone that change already;
        // nothing was undone here".
        return QStringLiteral("Another window has %1 that change already; nothing was %1 here.").arg(verb(way));
    case replay_refusal::file:
        // The problem is set in after a colon and the full stop is added here, so it should be a
        // clause without one, as unknown_kind_text gives it.
        return QStringLiteral("Nothing was %1: %2.").arg(verb(way), file_problem);
    }
    return QString();
}

QString new_id_text(const store::change& entry, std::int64_t new_id)
{
    // The new number comes before the old one: a record 12 that returns as 57 is "back under the
    // number 57, as its own number 12 was taken".
    return QStringLiteral("The record \"%1\" is back under the number %2, as its own number %3 was taken meanwhile.")
        .arg(short_title(entry))
        .arg(new_id)
        .arg(entry.id);
}

QString history_off_text(store::direction way)
{
    return QStringLiteral("%1 is off until Kestrova is closed: the history of changes cannot be written.")
        .arg(way == store::direction::undo ? QStringLiteral("Undo") : QStringLiteral("Redo"));
}

QString unknown_kind_text(const store::change& entry)
{
    return QStringLiteral("the history holds a change of a kind this version does not know (\"%1\")").arg(entry.kind_name);
}

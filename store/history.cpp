#include "store/history.h"

#include "store/connection.h"
#include "store/crash_point.h"
#include "store/remembered_view.h"
#include "store/write_failure.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

QString change::title() const
{
    const std::optional<stored_fields>& fields = after ? after : before;
    return fields ? QString::fromUtf8((*fields)[1].bytes) : QString();
}

namespace {

// The small columns come first: a row's later columns may lie in overflow pages, and the
// searches for what to undo or redo read only the first ones.
constexpr const char* history_table =
    "CREATE TABLE IF NOT EXISTS history.change (seq INTEGER PRIMARY KEY, undone INTEGER NOT NULL, kind TEXT NOT NULL, "
    "record_id INTEGER NOT NULL, made TEXT NOT NULL, picture TEXT NOT NULL, trashed TEXT NOT NULL, "
    "has_before INTEGER NOT NULL, before_date, before_title, before_content, before_picture, "
    "has_after INTEGER NOT NULL, after_date, after_title, after_content, after_picture, trashed_size, trashed_sha256)";
constexpr const char* history_index = "CREATE INDEX IF NOT EXISTS history.change_undone ON change (undone, seq)";

constexpr const char* change_columns =
    "seq, kind, record_id, has_before, before_date, before_title, before_content, before_picture, has_after, "
    "after_date, after_title, after_content, after_picture, picture, trashed, undone";
// The columns added later; a history written before them reads them as NULL.
constexpr const char* file_columns[] = {"trashed_size", "trashed_sha256"};

bool has_column(SQLite::Database& db, const char* schema, const char* column)
{
    SQLite::Statement query(db, std::string("SELECT 1 FROM ") + schema + ".pragma_table_info('change') WHERE name=?");
    query.bind(1, column);
    return query.executeStep();
}

// What a query reads of each change: the later columns where the history has them.
std::string select_changes(SQLite::Database& db, const char* schema)
{
    std::string columns = change_columns;
    for (const char* column : file_columns)
        columns += has_column(db, schema, column) ? std::string(", ") + column : std::string(", NULL");
    return "SELECT " + columns + " FROM " + schema + ".change ";
}

const char* kind_name(change_kind kind)
{
    switch (kind) {
    case change_kind::insert: return "insert";
    case change_kind::update: return "update";
    case change_kind::delete_record: return "delete";
    case change_kind::move: return "move";
    case change_kind::removal: return "removal";
    case change_kind::unknown: break;
    }
    return "update";
}

change_kind kind_named(const std::string& name)
{
    for (change_kind kind : {change_kind::insert, change_kind::update, change_kind::delete_record, change_kind::move,
                             change_kind::removal})
        if (name == kind_name(kind))
            return kind;
    return change_kind::unknown;
}

// The history is as private as the archive's records: made 0600 whatever the umask. SQLite
// gives its journals the mode of the file they belong to.
void create_private_file(const char* path)
{
    const int fd = ::open(path, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        // The umask may take bits away from 0600 at creation; the file is to be 0600 exactly.
        const int set = ::fchmod(fd, 0600);
        ::close(fd);
        if (set != 0)
            throw std::runtime_error(std::string("cannot make ") + path + " private: " + std::strerror(errno));
        return;
    }
    if (errno != EEXIST)
        throw std::runtime_error(std::string("cannot create ") + path + ": " + std::strerror(errno));
}

bool is_damage(const SQLite::Exception& error)
{
    const int code = error.getErrorCode() & 0xff;
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

// A damaged history must not stop the archive from being changed: it is set aside, kept for
// whoever wants to look at it, and a new history begins.
void set_damaged_history_aside(const SQLite::Exception& error)
{
    const QString aside = QStringLiteral("%1.damaged-%2")
                              .arg(QString::fromLatin1(history_path),
                                   QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    if (std::rename(history_path, aside.toLocal8Bit().constData()) != 0)
        throw error;
    std::fprintf(stderr, "kestrova: the history of changes was damaged (%s); it is kept as %s and a new one begins\n",
                 error.what(), qPrintable(aside));
}

void attach_history_file(SQLite::Database& db)
{
    create_private_file(history_path);
    SQLite::Statement attach(db, "ATTACH DATABASE ? AS history");
    attach.bind(1, history_path);
    attach.exec();
    // The change and its entry still commit together through SQLite's super-journal, so a
    // program that is killed or crashes keeps both or neither. Only the history's own file is
    // not synced: the archive's is, as before, and that sync is what a write waits for. A power
    // cut may cost the history its newest entries (or leave it damaged, and then set aside);
    // an entry whose change did not survive is refused by the checked undo.
    db.exec("PRAGMA history.synchronous=OFF");
    db.exec(history_table);
    db.exec(history_index);
    for (const char* column : file_columns)
        if (!has_column(db, "history", column))
            db.exec(std::string("ALTER TABLE history.change ADD COLUMN ") + column);
}

// Set once the person chose to go on without undo; kept until the program ends.
std::atomic<bool> history_off{false};

// What stands in the history's way, in the person's words where the file system tells it.
QString history_reason(const std::exception& error)
{
    struct stat st {};
    if (::lstat(history_path, &st) == 0 && S_ISDIR(st.st_mode))
        return QStringLiteral("%1 is a folder").arg(QString::fromLatin1(history_path));
    if (::lstat(history_path, &st) == 0 && ::access(history_path, W_OK) != 0)
        return QStringLiteral("%1 is read-only").arg(QString::fromLatin1(history_path));
    return QString::fromUtf8(error.what()).simplified();
}

// Runs a step that writes the history. Its failure is the history's, told apart from the
// archive's: a full disk stays a full disk, and a damaged history goes on to be set aside.
template <class Step>
void history_step(Step&& step)
{
    // A data folder that cannot be written holds the archive too: no going on without undo
    // would make the change, so such a failure stays the archive's.
    const auto archive_unwritable = [] {
        return ::access(QFile::encodeName(QFileInfo(QString::fromLatin1(history_path)).path()).constData(), W_OK) != 0;
    };
    try {
        step();
    } catch (const SQLite::Exception& error) {
        if ((error.getErrorCode() & 0xff) == SQLITE_FULL || is_damage(error) || archive_unwritable())
            throw;
        throw history_unwritable(history_reason(error).toStdString());
    } catch (const history_unwritable&) {
        throw;
    } catch (const std::exception& error) {
        if (archive_unwritable())
            throw;
        throw history_unwritable(history_reason(error).toStdString());
    }
}

void attach_history(SQLite::Database& db)
{
    history_step([&] { attach_history_file(db); });
}

// Runs work on a connection to the archive with the history attached. A history found damaged
// on the way is set aside and the work runs once more on a new one.
template <class Work>
auto with_history(Work&& work)
{
    for (int attempt = 0;; ++attempt) {
        try {
            SQLite::Database db = open_database(database_path);
            if (!history_off)
                attach_history(db);
            return work(db);
        } catch (const SQLite::Exception& error) {
            if (attempt > 0 || !is_damage(error) || !history_damaged())
                throw;
            set_damaged_history_aside(error);
        }
    }
}

void bind_fields(SQLite::Statement& statement, int first, const stored_fields& fields)
{
    for (int i = 0; i < 4; ++i)
        bind_value(statement, first + i, fields[static_cast<std::size_t>(i)]);
}

stored_fields fields_at(SQLite::Statement& query, int first)
{
    return {value_of(query.getColumn(first)), value_of(query.getColumn(first + 1)), value_of(query.getColumn(first + 2)),
            value_of(query.getColumn(first + 3))};
}

change change_at(SQLite::Statement& query)
{
    change entry;
    entry.seq = query.getColumn(0).getInt64();
    entry.kind_name = QString::fromStdString(query.getColumn(1).getString());
    entry.kind = kind_named(query.getColumn(1).getString());
    entry.id = query.getColumn(2).getInt64();
    if (query.getColumn(3).getInt() != 0)
        entry.before = fields_at(query, 4);
    if (query.getColumn(8).getInt() != 0)
        entry.after = fields_at(query, 9);
    entry.picture = QString::fromStdString(query.getColumn(13).getString());
    entry.trashed = QString::fromStdString(query.getColumn(14).getString());
    entry.undone = query.getColumn(15).getInt() != 0;
    if (!query.getColumn(16).isNull())
        entry.trashed_size = query.getColumn(16).getInt64();
    entry.trashed_sha256 = QByteArray::fromStdString(query.getColumn(17).getString());
    return entry;
}

// A new change makes the undone ones unreachable, so they are forgotten; so are the oldest
// beyond the history's length.
void record_entry(SQLite::Database& db, const change& entry)
{
    db.exec("DELETE FROM history.change WHERE undone=1");
    SQLite::Statement insert(db,
                             "INSERT INTO history.change (kind, record_id, has_before, before_date, before_title, "
                             "before_content, before_picture, has_after, after_date, after_title, after_content, "
                             "after_picture, picture, trashed, undone, made, trashed_size, trashed_sha256) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?)");
    insert.bind(1, kind_name(entry.kind));
    insert.bind(2, static_cast<int64_t>(entry.id));
    insert.bind(3, entry.before ? 1 : 0);
    bind_fields(insert, 4, entry.before.value_or(stored_fields{}));
    insert.bind(8, entry.after ? 1 : 0);
    bind_fields(insert, 9, entry.after.value_or(stored_fields{}));
    insert.bind(13, entry.picture.toStdString());
    insert.bind(14, entry.trashed.toStdString());
    insert.bind(15, QDateTime::currentDateTime().toString(Qt::ISODate).toStdString());
    if (entry.trashed_size)
        insert.bind(16, static_cast<int64_t>(*entry.trashed_size));
    else
        insert.bind(16);
    insert.bind(17, entry.trashed_sha256.toStdString());
    insert.exec();
    SQLite::Statement forget(db, "DELETE FROM history.change WHERE seq <= (SELECT max(seq) FROM history.change) - ?");
    forget.bind(1, history_length);
    forget.exec();
}

void record(SQLite::Database& db, const change& entry)
{
    if (history_off)
        return;
    history_step([&] { record_entry(db, entry); });
}

write_result checked_update(SQLite::Database& db, std::int64_t id, const stored_fields& read, const stored_fields& written)
{
    SQLite::Statement statement(db,
                                "UPDATE archive SET date=?, title=?, content=?, picture=? "
                                "WHERE id=? AND date IS ? AND title IS ? AND content IS ? AND picture IS ?");
    bind_fields(statement, 1, written);
    statement.bind(5, static_cast<int64_t>(id));
    bind_fields(statement, 6, read);
    return statement.exec() > 0 ? write_result::written : gone_or_changed(db, id);
}

write_result checked_delete(SQLite::Database& db, std::int64_t id, const stored_fields& read)
{
    SQLite::Statement statement(db, "DELETE FROM archive WHERE id=? AND date IS ? AND title IS ? AND content IS ? AND picture IS ?");
    statement.bind(1, static_cast<int64_t>(id));
    bind_fields(statement, 2, read);
    return statement.exec() > 0 ? write_result::written : gone_or_changed(db, id);
}

// Puts a record back under its old id while that id is free, else under a new one.
std::pair<std::int64_t, bool> put_back(SQLite::Database& db, std::int64_t id, const stored_fields& fields)
{
    const bool taken = gone_or_changed(db, id) == write_result::changed;
    SQLite::Statement insert(db, "INSERT INTO archive VALUES (?, ?, ?, ?, ?)");
    if (taken)
        insert.bind(1);
    else
        insert.bind(1, static_cast<int64_t>(id));
    bind_fields(insert, 2, fields);
    insert.exec();
    return {db.getLastInsertRowid(), taken};
}

std::optional<change> read_one(const char* where)
{
    // A missing history is an empty one; it is not created by looking at it.
    if (!QFile::exists(QString::fromLatin1(history_path)))
        return std::nullopt;
    try {
        SQLite::Database db(history_path, SQLite::OPEN_READWRITE, 5000);
        if (!db.tableExists("change"))
            return std::nullopt;
        SQLite::Statement query(db, select_changes(db, "main") + where);
        if (!query.executeStep())
            return std::nullopt;
        return change_at(query);
    } catch (const SQLite::Exception& error) {
        if (!is_damage(error))
            throw;
        std::fprintf(stderr, "kestrova: the history of changes cannot be read: %s\n", error.what());
        return std::nullopt;
    }
}

}  // namespace

void go_on_without_history()
{
    history_off = true;
}

bool without_history()
{
    return history_off;
}

void keep_history_again()
{
    history_off = false;
}

bool history_damaged()
{
    // Opened for writing, so that a journal a crash left is rolled back before the check.
    try {
        SQLite::Database db(history_path, SQLite::OPEN_READWRITE, 5000);
        return db.execAndGet("PRAGMA quick_check").getString() != "ok";
    } catch (const SQLite::Exception& error) {
        return is_damage(error);
    }
}

std::int64_t insert_recorded(const stored_fields& fields)
{
    return with_history([&](SQLite::Database& db) {
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        const std::optional<table_stamp> before = stamp_of_table();
        SQLite::Statement insert(db, "INSERT INTO archive VALUES (NULL, ?, ?, ?, ?)");
        bind_fields(insert, 1, fields);
        insert.exec();
        change entry;
        entry.kind = change_kind::insert;
        entry.id = db.getLastInsertRowid();
        entry.after = fields;
        record(db, entry);
        crash_point("insert_recorded before commit");
        transaction.commit();
        crash_point("insert_recorded after commit");
        remembered_view::follow_own_write(before, {entry.id, fields});
        return entry.id;
    });
}

write_result update_recorded(change_kind kind, std::int64_t id, const stored_fields& read, const stored_fields& written,
                             const trashed_file& file)
{
    return with_history([&](SQLite::Database& db) {
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        const std::optional<table_stamp> before = stamp_of_table();
        const write_result result = checked_update(db, id, read, written);
        if (result != write_result::written)
            return result;
        change entry;
        entry.kind = kind;
        entry.id = id;
        entry.before = read;
        entry.after = written;
        entry.picture = file.picture;
        entry.trashed = file.trashed;
        entry.trashed_size = file.size;
        entry.trashed_sha256 = file.sha256;
        record(db, entry);
        crash_point("update_recorded before commit");
        transaction.commit();
        crash_point("update_recorded after commit");
        remembered_view::follow_own_write(before, {id, written});
        return result;
    });
}

write_result delete_recorded(std::int64_t id, const stored_fields& read)
{
    return with_history([&](SQLite::Database& db) {
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        const std::optional<table_stamp> before = stamp_of_table();
        const write_result result = checked_delete(db, id, read);
        if (result != write_result::written)
            return result;
        change entry;
        entry.kind = change_kind::delete_record;
        entry.id = id;
        entry.before = read;
        record(db, entry);
        transaction.commit();
        remembered_view::follow_own_write(before, {id, std::nullopt});
        return result;
    });
}

write_result update_recorded(change_kind kind, std::int64_t id, const stored_fields& read, const stored_fields& written,
                             const QString& picture, const QString& trashed)
{
    return update_recorded(kind, id, read, written, trashed_file{picture, trashed, std::nullopt, {}});
}

std::optional<change> next_undo()
{
    return read_one("WHERE undone=0 ORDER BY seq DESC LIMIT 1");
}

std::optional<change> next_redo()
{
    return read_one("WHERE undone=1 ORDER BY seq ASC LIMIT 1");
}

replay_result replay(const change& entry, direction way, const std::function<void()>& file_step)
{
    if (history_off)
        throw history_unwritable("the history of changes is off until Kestrova is closed");
    if (entry.kind == change_kind::unknown)
        throw std::runtime_error("the history holds a change of an unknown kind: " + entry.kind_name.toStdString());
    return with_history([&](SQLite::Database& db) {
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        const std::optional<table_stamp> before = stamp_of_table();
        replay_result outcome;
        // Another window or copy may have undone or redone it meanwhile.
        SQLite::Statement current(db, way == direction::undo
                                          ? "SELECT max(seq) = ? FROM history.change WHERE undone=0"
                                          : "SELECT min(seq) = ? FROM history.change WHERE undone=1");
        current.bind(1, static_cast<int64_t>(entry.seq));
        if (!current.executeStep() || current.getColumn(0).getInt() != 1) {
            outcome.result = write_result::changed;
            outcome.history_moved = true;
            return outcome;
        }
        const bool undo = way == direction::undo;
        // What the change found and what it left, in the direction of this replay.
        const std::optional<stored_fields>& from = undo ? entry.after : entry.before;
        const std::optional<stored_fields>& to = undo ? entry.before : entry.after;
        std::int64_t id = entry.id;
        if (from && to) {
            outcome.result = checked_update(db, id, *from, *to);
            outcome.id = id;
        } else if (from) {
            outcome.result = checked_delete(db, id, *from);
        } else if (to) {
            std::tie(id, outcome.new_id) = put_back(db, id, *to);
            outcome.id = id;
        }
        if (outcome.result != write_result::written)
            return outcome;
        crash_point("replay before file step");
        if (file_step)
            file_step();
        crash_point("replay after file step");
        SQLite::Statement mark(db, "UPDATE history.change SET undone=?, record_id=? WHERE seq=?");
        mark.bind(1, undo ? 1 : 0);
        mark.bind(2, static_cast<int64_t>(id));
        mark.bind(3, static_cast<int64_t>(entry.seq));
        mark.exec();
        transaction.commit();
        crash_point("replay after commit");
        remembered_view::follow_own_write(before, {id, to});
        return outcome;
    });
}

bool skip(const change& entry)
{
    return with_history([&](SQLite::Database& db) {
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        // Only while it is still the change an undo (or a redo) would take next.
        SQLite::Statement forget(db, entry.undone ? "DELETE FROM history.change WHERE seq=? AND undone=1 AND seq="
                                                    "(SELECT min(seq) FROM history.change WHERE undone=1)"
                                                  : "DELETE FROM history.change WHERE seq=? AND undone=0 AND seq="
                                                    "(SELECT max(seq) FROM history.change WHERE undone=0)");
        forget.bind(1, static_cast<int64_t>(entry.seq));
        const bool skipped = forget.exec() > 0;
        transaction.commit();
        return skipped;
    });
}

std::vector<change> history_entries()
{
    std::vector<change> entries;
    if (!QFile::exists(QString::fromLatin1(history_path)))
        return entries;
    SQLite::Database db(history_path, SQLite::OPEN_READWRITE, 5000);
    if (!db.tableExists("change"))
        return entries;
    SQLite::Statement query(db, select_changes(db, "main") + "ORDER BY seq");
    while (query.executeStep())
        entries.push_back(change_at(query));
    return entries;
}

}  // namespace store

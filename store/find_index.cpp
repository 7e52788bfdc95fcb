#include "store/find_index.h"

#include "store/connection.h"
#include "store/crash_point.h"
#include "store/remembered_view.h"

#include <QDateTime>
#include <QFile>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <sys/stat.h>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace store {

namespace {

constexpr const char* words_table =
    "CREATE VIRTUAL TABLE IF NOT EXISTS find.words USING fts5(title, content, date UNINDEXED, "
    "tokenize='unicode61 remove_diacritics 2')";
// The one row that says which state of the archive the index holds.
constexpr const char* state_table =
    "CREATE TABLE IF NOT EXISTS find.state (one INTEGER PRIMARY KEY CHECK (one = 1), device INTEGER NOT NULL, "
    "inode INTEGER NOT NULL, counter INTEGER NOT NULL)";

// How many rows a rebuild copies between two looks at Cancel and the progress.
constexpr int rows_per_step = 20000;
// A query that would rank more rows than this time allows is stopped rather than freeze.
constexpr auto longest_query = std::chrono::milliseconds(150);

bool exists(const char* path)
{
    struct stat st {};
    return ::stat(path, &st) == 0;
}

bool is_attached(SQLite::Database& db)
{
    return db.execAndGet("SELECT count(*) FROM pragma_database_list WHERE name='find'").getInt() == 1;
}

// Whether the table's id is its row id, so that a record's id names its row in the index too.
// A table of another program's making is left to a rebuild after each write.
bool id_is_row_id(SQLite::Database& db)
{
    return db
               .execAndGet("SELECT count(*) FROM main.pragma_table_info('archive') "
                           "WHERE name='id' AND pk=1 AND upper(type)='INTEGER'")
               .getInt() == 1;
}

struct index_state {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint32_t counter = 0;
};

std::optional<index_state> state_of(SQLite::Database& db, const char* schema)
{
    SQLite::Statement query(db, std::string("SELECT device, inode, counter FROM ") + schema + ".state WHERE one=1");
    if (!query.executeStep())
        return std::nullopt;
    return index_state{static_cast<std::uint64_t>(query.getColumn(0).getInt64()),
                       static_cast<std::uint64_t>(query.getColumn(1).getInt64()),
                       static_cast<std::uint32_t>(query.getColumn(2).getInt64())};
}

bool holds(const index_state& state, const table_stamp& stamp)
{
    return state.device == stamp.device && state.inode == stamp.inode && state.counter == stamp.change_counter;
}

bool is_damage(const SQLite::Exception& error)
{
    const int code = error.getErrorCode() & 0xff;
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

std::string fresh_path()
{
    return std::string(find_index_path) + ".new";
}

}  // namespace

bool attach_find_index(SQLite::Database& db)
{
    if (!exists(find_index_path))
        return false;
    // The index is never in the way of a write to the archive: one that cannot be attached is
    // left behind, and its state then has it built anew when Find is next used.
    try {
        SQLite::Statement attach(db, "ATTACH DATABASE ? AS find");
        attach.bind(1, find_index_path);
        attach.exec();
        // The index can always be built again from the archive: its own file is not synced, and
        // a power cut may leave it behind, which its state then tells.
        db.exec("PRAGMA find.synchronous=OFF");
        return true;
    } catch (const SQLite::Exception& error) {
        if (is_damage(error)) {
            try {
                set_find_index_aside(error.what());
            } catch (const std::exception& aside) {
                std::fprintf(stderr, "kestrova: %s\n", aside.what());
            }
        } else {
            std::fprintf(stderr, "kestrova: the index for Find cannot be opened (%s); it is built anew when next used\n",
                         error.what());
        }
        return false;
    }
}

namespace {

void write_row(SQLite::Database& db, std::int64_t id, const std::optional<stored_fields>& fields,
               std::optional<std::uint32_t> before)
{
    if (db.execAndGet("SELECT count(*) FROM find.sqlite_master WHERE name IN ('words', 'state')").getInt() != 2)
        return;
    if (!id_is_row_id(db))
        return;
    SQLite::Statement forget(db, "DELETE FROM find.words WHERE rowid=?");
    forget.bind(1, static_cast<int64_t>(id));
    forget.exec();
    if (fields) {
        SQLite::Statement add(db, "INSERT INTO find.words (rowid, title, content, date) VALUES (?, ?, ?, ?)");
        add.bind(1, static_cast<int64_t>(id));
        bind_value(add, 2, (*fields)[1]);
        bind_value(add, 3, (*fields)[2]);
        bind_value(add, 4, (*fields)[0]);
        add.exec();
    }
    // In step only if it was: the commit moves the archive's counter on by one.
    SQLite::Statement step(db, "UPDATE find.state SET counter=? WHERE counter=?");
    step.bind(1, static_cast<int64_t>(static_cast<std::uint32_t>(*before + 1)));
    step.bind(2, static_cast<int64_t>(*before));
    step.exec();
}

}  // namespace

void index_row(SQLite::Database& db, std::int64_t id, const std::optional<stored_fields>& fields,
               std::optional<std::uint32_t> before)
{
    if (!before || !is_attached(db))
        return;
    // The index's part of the write is undone alone when it fails: the archive's change goes on,
    // and the index, no longer counted in step, is built anew when Find is next used.
    db.exec("SAVEPOINT find_row");
    try {
        write_row(db, id, fields, before);
        db.exec("RELEASE find_row");
    } catch (const SQLite::Exception& error) {
        db.exec("ROLLBACK TO find_row");
        db.exec("RELEASE find_row");
        if (is_damage(error)) {
            try {
                set_find_index_aside(error.what());
            } catch (const std::exception& aside) {
                std::fprintf(stderr, "kestrova: %s\n", aside.what());
            }
        } else {
            std::fprintf(stderr, "kestrova: the index for Find was not written (%s); it is built anew when next used\n",
                         error.what());
        }
    }
}

bool find_index_current()
{
    if (!exists(find_index_path))
        return false;
    const std::optional<table_stamp> now = stamp_of_table();
    if (!now)
        return false;
    try {
        SQLite::Database db(find_index_path, SQLite::OPEN_READONLY, 5000);
        if (db.execAndGet("SELECT count(*) FROM sqlite_master WHERE name IN ('words', 'state')").getInt() != 2)
            return false;
        const std::optional<index_state> state = state_of(db, "main");
        return state && holds(*state, *now);
    } catch (const SQLite::Exception& error) {
        if (!is_damage(error))
            throw;
        return false;
    }
}

bool find_index_damaged()
{
    if (!exists(find_index_path))
        return false;
    try {
        SQLite::Database db(find_index_path, SQLite::OPEN_READWRITE, 5000);
        return db.execAndGet("PRAGMA quick_check").getString() != "ok";
    } catch (const SQLite::Exception& error) {
        return is_damage(error);
    }
}

void set_find_index_aside(const char* why)
{
    const QString aside = QStringLiteral("%1.damaged-%2")
                              .arg(QString::fromLatin1(find_index_path),
                                   QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    if (std::rename(find_index_path, aside.toLocal8Bit().constData()) != 0)
        throw std::runtime_error(std::string("the index for Find is damaged and cannot be set aside: ") + why);
    std::fprintf(stderr, "kestrova: the index for Find was damaged (%s); it is kept as %s and built anew\n", why,
                 qPrintable(aside));
}

bool rebuild_find_index(const std::function<void(double)>& progress, const std::atomic<bool>* cancel)
{
    const std::string fresh = fresh_path();
    // Another program may write the table while the index is built: the build is then begun
    // again, a few times, and otherwise left to the next use.
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::remove(fresh.c_str());
        std::remove((fresh + "-journal").c_str());
        create_private_file(fresh.c_str());
        std::optional<index_state> built;
        {
            SQLite::Database db = open_database(database_path);
            SQLite::Statement attach(db, "ATTACH DATABASE ? AS find");
            attach.bind(1, fresh);
            attach.exec();
            // A new file that nothing reads until it is complete: a kill leaves it to be removed.
            db.exec("PRAGMA find.journal_mode=OFF");
            db.exec("PRAGMA find.synchronous=OFF");
            db.exec(words_table);
            db.exec(state_table);
            const std::optional<table_stamp> start = stamp_of_table();
            const double total = std::max<double>(1, db.execAndGet("SELECT count(*) FROM main.archive").getInt64());
            SQLite::Statement bound(db, "SELECT oid FROM main.archive WHERE oid > ? ORDER BY oid LIMIT 1 OFFSET ?");
            SQLite::Statement copy(db, "INSERT INTO find.words (rowid, title, content, date) "
                                       "SELECT oid, title, content, date FROM main.archive WHERE oid > ? AND oid <= ?");
            std::int64_t from = std::numeric_limits<std::int64_t>::min();
            double done = 0;
            for (bool last = false; !last;) {
                if (cancel && cancel->load()) {
                    std::remove(fresh.c_str());
                    return false;
                }
                bound.reset();
                bound.bind(1, static_cast<int64_t>(from));
                bound.bind(2, rows_per_step - 1);
                const bool more = bound.executeStep();
                const std::int64_t to = more ? bound.getColumn(0).getInt64() : std::numeric_limits<std::int64_t>::max();
                last = !more;
                SQLite::Transaction step(db);
                copy.reset();
                copy.bind(1, static_cast<int64_t>(from));
                copy.bind(2, static_cast<int64_t>(to));
                done += copy.exec();
                step.commit();
                crash_point("rebuild_find_index step");
                from = to;
                if (progress)
                    progress(std::min(1.0, done / total));
            }
            // The archive as it was when the build began is what the index holds, if nothing
            // wrote to it since; the check holds the archive's read lock so that nothing can.
            SQLite::Transaction finish(db);
            (void)db.execAndGet("SELECT count(*) FROM (SELECT 1 FROM main.archive LIMIT 1)");
            const std::optional<table_stamp> end = stamp_of_table();
            if (start && end && *start == *end) {
                SQLite::Statement state(db, "INSERT OR REPLACE INTO find.state (one, device, inode, counter) VALUES (1, ?, ?, ?)");
                state.bind(1, static_cast<int64_t>(start->device));
                state.bind(2, static_cast<int64_t>(start->inode));
                state.bind(3, static_cast<int64_t>(start->change_counter));
                state.exec();
                built = index_state{start->device, start->inode, start->change_counter};
            }
            finish.commit();
        }
        if (!built)
            continue;
        if (std::rename(fresh.c_str(), find_index_path) != 0)
            throw std::runtime_error(std::string("cannot put the index for Find in place: ") + std::strerror(errno));
        return true;
    }
    std::remove(fresh.c_str());
    throw std::runtime_error("the archive kept changing while the index for Find was built");
}

QString find_query(const QString& typed)
{
    constexpr int most_words = 16;
    constexpr qsizetype longest_word = 64;
    QStringList words;
    QString word;
    const auto end_word = [&] {
        if (!word.isEmpty())
            words << QStringLiteral("\"%1\"*").arg(word);
        word.clear();
    };
    const qsizetype n = typed.size();
    for (qsizetype i = 0; i < n && words.size() < most_words; ++i) {
        char32_t c = typed[i].unicode();
        qsizetype width = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < n && typed[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(typed[i], typed[i + 1]);
            width = 2;
        }
        if (QChar::isLetterOrNumber(c) || QChar::isMark(c)) {
            if (word.size() < longest_word)
                word += typed.mid(i, width);
        } else {
            end_word();
        }
        i += width - 1;
    }
    end_word();
    return words.join(u' ');
}

std::vector<found_record> find_records(const QString& typed, int limit, bool* ranked)
{
    std::vector<found_record> found;
    const QString query_text = find_query(typed);
    if (query_text.isEmpty())
        return found;
    SQLite::Database db = open_database(database_path);
    if (!attach_find_index(db))
        throw std::runtime_error("the index for Find is missing");
    auto deadline = std::chrono::steady_clock::now() + longest_query;
    sqlite3_progress_handler(
        db.getHandle(), 10000,
        [](void* until) {
            return std::chrono::steady_clock::now() > *static_cast<const std::chrono::steady_clock::time_point*>(until)
                       ? 1
                       : 0;
        },
        &deadline);
    const auto run = [&](const char* order) {
        found.clear();
        SQLite::Statement query(db, std::string("SELECT rowid, title, date, snippet(words, -1, char(2), char(3), '…', 12) "
                                                "FROM find.words WHERE words MATCH ? ORDER BY ") +
                                        order + " LIMIT ?");
        query.bind(1, query_text.toStdString());
        query.bind(2, limit);
        const auto text = [&](int column) {
            const SQLite::Column value = query.getColumn(column);
            return QString::fromUtf8(static_cast<const char*>(value.getBlob()), value.getBytes());
        };
        while (query.executeStep())
            found.push_back({query.getColumn(0).getInt64(), text(1), text(2), text(3)});
    };
    const auto interrupted = [](const SQLite::Exception& error) {
        return (error.getErrorCode() & 0xff) == SQLITE_INTERRUPT;
    };
    if (ranked)
        *ranked = true;
    try {
        // A word in the title counts four times one in the description.
        run("bm25(words, 4.0, 1.0), rowid DESC");
        return found;
    } catch (const SQLite::Exception& error) {
        if (!interrupted(error))
            throw;
    }
    // The index reads its matches newest first without ranking them: the first few come at once.
    if (ranked)
        *ranked = false;
    deadline = std::chrono::steady_clock::now() + longest_query;
    try {
        run("rowid DESC");
    } catch (const SQLite::Exception& error) {
        if (interrupted(error))
            throw find_too_broad();
        throw;
    }
    return found;
}

}  // namespace store

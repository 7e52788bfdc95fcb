#include "store/archive_store.h"

#include "store/connection.h"

#include <unordered_map>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

QString tekst;

namespace {

void bind_text(SQLite::Statement& statement, int index, const QString& value)
{
    // bindNoCopy would point into a temporary; bind copies the UTF-8 bytes.
    statement.bind(index, value.toStdString());
}

// Outside an explicit transaction SQLite commits each statement as it completes.
int write(const char* sql, auto&& bind_values)
{
    SQLite::Database db = open_database(database_path);
    SQLite::Statement statement(db, sql);
    bind_values(statement);
    return statement.exec();
}

// The text of a column with its full length; NULL reads as the empty text.
QString column_text(const SQLite::Column& column)
{
    return QString::fromUtf8(static_cast<const char*>(column.getBlob()), column.getBytes());
}

// The column's text, and whether that text writes the value back unchanged. Invalid UTF-8
// decodes to U+FFFD, so only a text holding one needs the closer look.
std::pair<QString, bool> read_text(const SQLite::Column& column)
{
    QString text = column_text(column);
    if (!column.isText())
        return {std::move(text), false};
    const bool round_trips = !text.contains(QChar::ReplacementCharacter) ||
                             text.toUtf8() == QByteArrayView(static_cast<const char*>(column.getBlob()), column.getBytes());
    return {std::move(text), round_trips};
}

}  // namespace

// Another copy of the program, or another program, may be writing the same file: a write of
// theirs takes milliseconds, so a call waits that long for the lock instead of failing at once.
constexpr int busy_timeout_ms = 5000;

// A connection lives within one call on one thread, so SQLite need not lock it against
// other threads on every column it hands out.
SQLite::Database open_database(const char* path)
{
    return SQLite::Database(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX, busy_timeout_ms);
}

stored_value value_of(const SQLite::Column& column)
{
    stored_value value;
    if (column.isNull()) {
        value.type = stored_value::kind::null;
    } else if (column.isInteger()) {
        value.type = stored_value::kind::integer;
        value.integer = column.getInt64();
    } else if (column.isFloat()) {
        value.type = stored_value::kind::real;
        value.real = column.getDouble();
    } else {
        value.type = column.isBlob() ? stored_value::kind::blob : stored_value::kind::text;
        value.bytes = QByteArray(static_cast<const char*>(column.getBlob()), column.getBytes());
    }
    return value;
}

void bind_value(SQLite::Statement& statement, int index, const stored_value& value)
{
    switch (value.type) {
    case stored_value::kind::null: statement.bind(index); break;
    case stored_value::kind::integer: statement.bind(index, static_cast<int64_t>(value.integer)); break;
    case stored_value::kind::real: statement.bind(index, value.real); break;
    case stored_value::kind::text: statement.bind(index, value.bytes.toStdString()); break;
    case stored_value::kind::blob: statement.bind(index, value.bytes.constData(), static_cast<int>(value.bytes.size())); break;
    }
}

write_result gone_or_changed(SQLite::Database& db, std::int64_t id)
{
    SQLite::Statement query(db, "SELECT 1 FROM archive WHERE id=?");
    query.bind(1, static_cast<int64_t>(id));
    return query.executeStep() ? write_result::changed : write_result::gone;
}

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

void connect()
{
    SQLite::Database db = open_database(create_path);
    db.exec(create_statement);
}

int insert(const QString& date, const QString& title, const QString& content, const QString& picture)
{
    return write("INSERT INTO archive VALUES (NULL, ?, ?, ?, ?)", [&](SQLite::Statement& s) {
        bind_text(s, 1, date);
        bind_text(s, 2, title);
        bind_text(s, 3, content);
        bind_text(s, 4, picture);
    });
}

int update(std::int64_t id, const QString& date, const QString& title, const QString& content,
           const QString& picture)
{
    return write("UPDATE archive SET date=?, title=?, content=?, picture=? WHERE id=?",
                 [&](SQLite::Statement& s) {
                     bind_text(s, 1, date);
                     bind_text(s, 2, title);
                     bind_text(s, 3, content);
                     bind_text(s, 4, picture);
                     s.bind(5, static_cast<int64_t>(id));
                 });
}

int delete_record(std::int64_t id)
{
    return write("DELETE FROM archive WHERE id=?",
                 [&](SQLite::Statement& s) { s.bind(1, static_cast<int64_t>(id)); });
}

archive_record record_of_row(SQLite::Statement& query)
{
    archive_record record;
    const SQLite::Column id = query.getColumn(0);
    record.id = id.getInt64();
    record.oid = query.getColumn(5).getInt64();
    record.writable = id.isInteger();
    QString* texts[] = {&record.date, &record.title, &record.content, &record.picture};
    bool as_text = true;
    for (int i = 0; i < 4; ++i) {
        auto [text, round_trips] = read_text(query.getColumn(i + 1));
        *texts[i] = std::move(text);
        as_text = as_text && round_trips;
    }
    if (!as_text) {
        record.as_stored = std::make_shared<const stored_fields>(stored_fields{
            value_of(query.getColumn(1)), value_of(query.getColumn(2)), value_of(query.getColumn(3)),
            value_of(query.getColumn(4))});
    }
    return record;
}

std::vector<archive_record> view()
{
    SQLite::Database db = open_database(database_path);
    SQLite::Statement query(db, "SELECT *, oid FROM archive ORDER BY oid DESC");
    std::vector<archive_record> records;
    bool ids_are_row_ids = true;
    while (query.executeStep()) {
        archive_record record = record_of_row(query);
        ids_are_row_ids = ids_are_row_ids && record.writable && record.id == record.oid;
        records.push_back(std::move(record));
    }
    // Where every id is the row id, ids are unique; only a table made by another program
    // can hold one id twice.
    if (!ids_are_row_ids) {
        std::unordered_map<std::int64_t, int> id_uses;
        for (const archive_record& record : records)
            ++id_uses[record.id];
        for (archive_record& record : records)
            record.writable = record.writable && id_uses[record.id] == 1;
    }
    return records;
}

QString string_of_pictures_database()
{
    SQLite::Database db = open_database(database_path);
    SQLite::Statement query(db, "SELECT picture FROM archive");
    QStringList fields;
    while (query.executeStep())
        fields.append(column_text(query.getColumn(0)));
    tekst = fields.join(picture_separator);
    return tekst;
}

}  // namespace store

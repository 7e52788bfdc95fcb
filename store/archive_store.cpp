#include "store/archive_store.h"

#include <SQLiteCpp/SQLiteCpp.h>

namespace store {

QString tekst;

namespace {

// Start-up creates the table under one spelling of the path, every later call opens the
// same file under the other.
constexpr const char* create_path = "data/kestrova.db";
constexpr const char* database_path = "./data/kestrova.db";

SQLite::Database open_database(const char* path)
{
    return SQLite::Database(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
}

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

QString column_text(const SQLite::Statement& statement, int index)
{
    return QString::fromUtf8(statement.getColumn(index).getText());
}

}  // namespace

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

std::vector<archive_record> view()
{
    SQLite::Database db = open_database(database_path);
    SQLite::Statement query(db, "SELECT *, oid FROM archive ORDER BY oid DESC");
    std::vector<archive_record> records;
    while (query.executeStep()) {
        records.push_back({query.getColumn(0).getInt64(), column_text(query, 1), column_text(query, 2),
                           column_text(query, 3), column_text(query, 4), query.getColumn(5).getInt64()});
    }
    return records;
}

QString string_of_pictures_database()
{
    SQLite::Database db = open_database(database_path);
    SQLite::Statement query(db, "SELECT picture FROM archive");
    QStringList fields;
    while (query.executeStep())
        fields.append(column_text(query, 0));
    tekst = fields.join(picture_separator);
    return tekst;
}

}  // namespace store

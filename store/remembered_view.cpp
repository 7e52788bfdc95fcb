#include "store/remembered_view.h"

#include "store/archive_store.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {

const std::string database_file = "data/kestrova.db";

bool exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::optional<table_stamp> stamp_of_table()
{
    if (exists(database_file + "-journal") || exists(database_file + "-wal"))
        return std::nullopt;
    std::FILE* file = std::fopen(database_file.c_str(), "rb");
    if (!file)
        return std::nullopt;
    struct stat st {};
    std::array<unsigned char, 28> header{};
    const bool read = ::fstat(fileno(file), &st) == 0 && std::fread(header.data(), 1, header.size(), file) == header.size();
    std::fclose(file);
    // Bytes 18 and 19 are the write and read versions: 2 is write-ahead-log mode.
    if (!read || header[18] != 1 || header[19] != 1)
        return std::nullopt;
    return table_stamp{static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino),
                       static_cast<qint64>(st.st_size),
                       static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                       static_cast<qint64>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec,
                       (quint32(header[24]) << 24) | (quint32(header[25]) << 16) | (quint32(header[26]) << 8) |
                           quint32(header[27])};
}

namespace {

struct shared_read {
    std::mutex lock;
    std::optional<table_stamp> stamp;
    record_table records;
    int reads = 0;
};

shared_read& the_read()
{
    static shared_read read;
    return read;
}

}  // namespace

record_table remembered_view::records()
{
    shared_read& read = the_read();
    const std::lock_guard hold(read.lock);
    // The stamp is taken before the read: a write between the two makes the next stamp differ,
    // and the records are read again, never the other way round.
    const std::optional<table_stamp> now = stamp_of_table();
    if (now && read.stamp && *now == *read.stamp)
        return read.records;
    read.stamp.reset();
    read.records.reset();  // the old read goes before the new one comes, not after
    read.records = listed_records::read();
    ++read.reads;
    read.stamp = now;
    return read.records;
}

namespace {

// The record a view() of the row would give, when every field is text that reads back as it
// is stored; nothing otherwise.
std::optional<archive_record> plain_record(std::int64_t id, const stored_fields& fields)
{
    std::array<QString, 4> texts;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].type != stored_value::kind::text)
            return std::nullopt;
        texts[i] = QString::fromUtf8(fields[i].bytes);
        if (texts[i].contains(QChar::ReplacementCharacter) && texts[i].toUtf8() != fields[i].bytes)
            return std::nullopt;
    }
    return archive_record(id, texts[0], texts[1], texts[2], texts[3], id);
}

}  // namespace

void remembered_view::follow_own_write(const std::optional<table_stamp>& before, const row_written& row)
{
    shared_read& read = the_read();
    const std::lock_guard hold(read.lock);
    if (!before || !read.stamp || !read.records || *read.stamp != *before)
        return;
    const std::optional<table_stamp> now = stamp_of_table();
    if (!now || now->device != before->device || now->inode != before->inode ||
        now->change_counter != before->change_counter + 1)
        return;
    std::optional<archive_record> record;
    if (row.fields && !(record = plain_record(row.id, *row.fields)))
        return;
    // A read with ids of another program's making is read again rather than patched.
    std::optional<record_table> patched = read.records->with_row(row.id, record);
    if (!patched)
        return;
    read.records = std::move(*patched);
    read.stamp = now;
}

int remembered_view::reads()
{
    shared_read& read = the_read();
    const std::lock_guard hold(read.lock);
    return read.reads;
}

}  // namespace store

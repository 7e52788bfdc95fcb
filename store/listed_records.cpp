/*
 * Packs the id, date and title of each record into parallel arrays, where one place number means
 * the same record in all of them. A table is filled through add, one row after another, and closed
 * by finish; a read of the store, a list of given records and a change to one row all build on
 * these two. Titles lie end to end, so a title starts where the one before it ends. Some arrays
 * stay empty to say that another array, or a plain yes, answers in their stead, so they are to be
 * read through the accessors.
 */
#include "store/listed_records.h"

#include "store/connection.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace store {

namespace {

bool is_ascii(std::string_view text)
{
    // char may be signed: without the cast the byte 0xC3 would count as -61, below 0x80, and pass
    // for ASCII.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The title lower-cased as the searches compare it: the Unicode lower case of the text the
// list shows (invalid UTF-8 shows as U+FFFD), written as UTF-8, in which a text occurs in
// another exactly when it does in UTF-16.
void append_lowered(std::string& out, std::string_view title)
{
    // Plain ASCII needs no trip through UTF-16: 'K' (75) becomes 'k' (107), and the length stays
    // the same.
    if (is_ascii(title)) {
        for (char c : title)
            out += c >= 'A' && c <= 'Z' ? char(c + 32) : c;
        return;
    }
    // The length in bytes can change here: a lone byte 0xFF becomes U+FFFD, which is three bytes
    // in UTF-8. That is why the lower-cased titles can need ends of their own.
    out += QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())).toLower().toStdString();
}

std::uint32_t checked_end(std::size_t end)
{
    // Ends are kept in 32 bits. A larger one would wrap round and point into an earlier title, so
    // building the table stops instead.
    if (end > std::numeric_limits<std::uint32_t>::max())
        throw std::runtime_error("the titles of the archive are longer than 4 GB together");
    return static_cast<std::uint32_t>(end);
}

std::string_view bytes_of(const SQLite::Column& column)
{
    // The view borrows SQLite's memory, which lasts only until the statement steps or is reset, so
    // the bytes must be copied before that. A NULL column gives an empty view.
    return {static_cast<const char*>(column.getBlob()), static_cast<std::size_t>(column.getBytes())};
}

std::string_view view_of(const QByteArray& bytes)
{
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

}  // namespace

QString listed_records::title(std::size_t i) const
{
    const std::string_view bytes = title_bytes(i);
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string_view listed_records::title_bytes(std::size_t i) const
{
    const std::size_t start = i == 0 ? 0 : title_end_[i - 1];
    // With ends 3 and 8, title 1 is the 5 bytes from 3 on. The view points into the table and must
    // not outlive it.
    return std::string_view(titles_).substr(start, title_end_[i] - start);
}

QString listed_records::date(std::size_t i) const
{
    return QString::fromUtf8(dates_[date_of_[i]]);
}

std::uint32_t listed_records::date_place(std::string_view date)
{
    if (const auto found = date_places_.find(date); found != date_places_.end())
        return found->second;
    const auto place = static_cast<std::uint32_t>(dates_.size());
    dates_.push_back(QByteArray(date.data(), static_cast<qsizetype>(date.size())));
    // The key views the copy just stored, not the argument, whose bytes may be gone after the
    // call. When dates_ grows, its QByteArrays move but their characters stay where they are, so
    // earlier keys hold.
    date_places_.emplace(view_of(dates_.back()), place);
    return place;
}

void listed_records::add(std::int64_t oid, std::string_view date, std::string_view title)
{
    // The order of the calls is the order of the places; with_row needs the row ids to run
    // downwards for its binary search.
    oids_.push_back(oid);
    date_of_.push_back(date_place(date));
    titles_.append(title);
    title_end_.push_back(checked_end(titles_.size()));
    append_lowered(lowered_, title);
    lowered_end_.push_back(checked_end(lowered_.size()));
}

void listed_records::finish()
{
    // The map's keys point into the dates, which a copy of the table would not share.
    date_places_ = {};
    // Equal ends mean that no title changed its length in bytes, so one array serves both and
    // lowered_ends hands out title_end_.
    if (lowered_end_ == title_end_)
        lowered_end_ = {};
    oids_.shrink_to_fit();
    ids_.shrink_to_fit();
    titles_.shrink_to_fit();
    title_end_.shrink_to_fit();
    lowered_.shrink_to_fit();
    lowered_end_.shrink_to_fit();
    date_of_.shrink_to_fit();
}

std::shared_ptr<const listed_records> listed_records::read()
{
    auto table = std::make_shared<listed_records>();
    SQLite::Database db = open_database(database_path);
    // The named columns only: a description or picture text in overflow pages is not read.
    SQLite::Statement query(db, "SELECT id, date, title, oid FROM archive ORDER BY oid DESC");
    bool ids_are_row_ids = true;
    std::vector<std::int64_t> ids;
    std::vector<bool> integer_ids;
    while (query.executeStep()) {
        const SQLite::Column id = query.getColumn(0);
        const std::int64_t oid = query.getColumn(3).getInt64();
        table->add(oid, bytes_of(query.getColumn(1)), bytes_of(query.getColumn(2)));
        ids.push_back(id.getInt64());
        integer_ids.push_back(id.isInteger());
        // One id that is no integer, or differs from its row id, settles it for the whole table:
        // ids_ and writable_ are then filled for all rows.
        ids_are_row_ids = ids_are_row_ids && id.isInteger() && ids.back() == oid;
    }
    // Where every id is the row id, ids are unique; only a table made by another program
    // can hold one id twice, or one that is no integer.
    if (!ids_are_row_ids) {
        std::unordered_map<std::int64_t, int> id_uses;
        for (std::int64_t id : ids)
            ++id_uses[id];
        table->writable_.resize(ids.size());
        // For the integer ids 7, 7 and 9 only the row with 9 is writable, since 7 does not tell
        // which of its two rows is meant.
        for (std::size_t i = 0; i < ids.size(); ++i)
            table->writable_[i] = integer_ids[i] && id_uses[ids[i]] == 1;
        table->ids_ = std::move(ids);
    }
    table->finish();
    return table;
}

std::shared_ptr<const listed_records> listed_records::of(const std::vector<archive_record>& records)
{
    auto table = std::make_shared<listed_records>();
    std::vector<std::int64_t> ids;
    bool plain = true;
    for (const archive_record& record : records) {
        const QByteArray date = record.date.toUtf8();
        const QByteArray title = record.title.toUtf8();
        table->add(record.oid, view_of(date), view_of(title));
        ids.push_back(record.id);
        table->writable_.push_back(record.writable);
        plain = plain && record.id == record.oid;
    }
    if (!plain)
        table->ids_ = std::move(ids);
    // Holding the records makes details answer from memory and with_row decline.
    table->held_ = records;
    table->finish();
    return table;
}

std::unordered_map<std::size_t, archive_record> listed_records::details(const std::vector<std::size_t>& places) const
{
    std::unordered_map<std::size_t, archive_record> found;
    if (!held_.empty()) {
        for (std::size_t place : places)
            found.emplace(place, held_.at(place));
        return found;
    }
    if (places.empty())
        return found;
    SQLite::Database db = open_database(database_path);
    SQLite::Statement query(db, "SELECT *, oid FROM archive WHERE oid=?");
    for (std::size_t place : places) {
        // SQLite refuses a new binding on a statement that has been stepped until it is reset.
        query.reset();
        query.bind(1, static_cast<int64_t>(oid(place)));
        if (!query.executeStep())
            continue;
        archive_record record = record_of_row(query);
        // Both have to agree: the table knows of an id used twice, which one row by itself cannot
        // show.
        record.writable = record.writable && writable(place);
        found.emplace(place, std::move(record));
    }
    return found;
}

std::optional<std::shared_ptr<const listed_records>> listed_records::with_row(
    std::int64_t id, const std::optional<archive_record>& row) const
{
    if (!ids_.empty() || !writable_.empty() || !held_.empty())
        return std::nullopt;
    // Rows run from the largest id down.
    const auto at = std::lower_bound(oids_.begin(), oids_.end(), id, std::greater<>());
    // Among the row ids 9, 7 and 4, id 7 is found at place 1, while id 5 is absent and gets place
    // 2, before the 4.
    const auto place = static_cast<std::size_t>(at - oids_.begin());
    const bool present = at != oids_.end() && *at == id;
    if (!row && !present)
        return std::make_shared<const listed_records>(*this);
    auto table = std::make_shared<listed_records>();
    // A row already there is passed over in the old table, so replacing and deleting share one
    // path; a new row passes over none.
    const std::size_t after = present ? place + 1 : place;
    table->oids_.reserve(oids_.size() + 1);
    table->date_of_.reserve(oids_.size() + 1);
    table->title_end_.reserve(oids_.size() + 1);
    table->lowered_end_.reserve(oids_.size() + 1);
    table->titles_.reserve(titles_.size() + 256);
    table->lowered_.reserve(lowered_.size() + 256);
    // The dates keep their numbers, so copied date_of_ entries still fit, even if a date is left
    // without a row. The map was emptied by finish and is rebuilt over the new table's own dates;
    // without it the row's date could be entered twice.
    table->dates_ = dates_;
    for (std::size_t d = 0; d < dates_.size(); ++d)
        table->date_places_.emplace(view_of(table->dates_[d]), static_cast<std::uint32_t>(d));
    // This may be title_end_ itself. The new table starts with a full set of lower-cased ends, as
    // the changed row can make them differ, and finish drops them if they do not.
    const std::vector<std::uint32_t>& low_ends = lowered_ends();
    // The rows before the place, copied as they are.
    table->oids_.assign(oids_.begin(), oids_.begin() + static_cast<std::ptrdiff_t>(place));
    table->date_of_.assign(date_of_.begin(), date_of_.begin() + static_cast<std::ptrdiff_t>(place));
    table->title_end_.assign(title_end_.begin(), title_end_.begin() + static_cast<std::ptrdiff_t>(place));
    table->lowered_end_.assign(low_ends.begin(), low_ends.begin() + static_cast<std::ptrdiff_t>(place));
    const std::size_t title_cut = place == 0 ? 0 : title_end_[place - 1];
    const std::size_t lowered_cut = place == 0 ? 0 : low_ends[place - 1];
    table->titles_.assign(titles_, 0, title_cut);
    table->lowered_.assign(lowered_, 0, lowered_cut);
    if (row) {
        const QByteArray date = row->date.toUtf8();
        const QByteArray title = row->title.toUtf8();
        table->add(id, view_of(date), view_of(title));
    }
    // The rows after it, their ends moved by what the row added or took.
    if (after < oids_.size()) {
        const std::size_t title_from = after == 0 ? 0 : title_end_[after - 1];
        const std::size_t lowered_from = after == 0 ? 0 : low_ends[after - 1];
        // Signed, because a shorter title moves the ends back. With ends 3, 8 and 12 and a 7-byte
        // title put in at place 1, the new text is 10 bytes long so far and the old one goes on at
        // 8, so the shift is 2 and the last end becomes 14.
        const std::int64_t title_shift = static_cast<std::int64_t>(table->titles_.size()) - static_cast<std::int64_t>(title_from);
        const std::int64_t lowered_shift =
            static_cast<std::int64_t>(table->lowered_.size()) - static_cast<std::int64_t>(lowered_from);
        table->titles_.append(titles_, title_from);
        table->lowered_.append(lowered_, lowered_from);
        for (std::size_t i = after; i < oids_.size(); ++i) {
            table->oids_.push_back(oids_[i]);
            table->date_of_.push_back(date_of_[i]);
            table->title_end_.push_back(checked_end(static_cast<std::size_t>(title_end_[i] + title_shift)));
            table->lowered_end_.push_back(checked_end(static_cast<std::size_t>(low_ends[i] + lowered_shift)));
        }
    }
    table->finish();
    return std::shared_ptr<const listed_records>(std::move(table));
}

std::size_t listed_records::bytes_held() const
{
    std::size_t dates = 0;
    for (const QByteArray& date : dates_)
        dates += static_cast<std::size_t>(date.capacity()) + sizeof date;
    // Capacity is counted rather than size, so spare room shows. Row ids take 8 bytes, ends and
    // date numbers 4, writable_ one bit a row; records held in full are not in the sum.
    return oids_.capacity() * 8 + ids_.capacity() * 8 + writable_.capacity() / 8 + titles_.capacity() +
           title_end_.capacity() * 4 + lowered_.capacity() + lowered_end_.capacity() * 4 + dates +
           date_of_.capacity() * 4;
}

}  // namespace store

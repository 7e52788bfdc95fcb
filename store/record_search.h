#pragma once

#include "store/archive_record.h"
#include "store/remembered_view.h"

#include <QString>

#include <cstdint>
#include <vector>

// How records are written as list rows and found by the searches: rules on the records alone,
// which every list shows.

// One record as one list row: id, date, title, content, picture and oid separated by single
// blanks. A value that is empty or holds white space, a quote or a backslash is written in
// double quotes, with backslash escapes for \ " and line breaks, so the row stays on one line
// and always reads back as six values.
QString row_text(const archive_record& record);
// The row as a list shows it: each text cut to its first shown_value_length characters with
// an ellipsis, so that a record with a title of megabytes costs a list no more than any other.
QString list_row_text(const archive_record& record);
inline constexpr qsizetype shown_value_length = 300;
// What a screen reader announces for a row: "id, date, title", at most about 100 characters.
QString spoken_row_name(const archive_record& record);

// A list of records picked from a read of the table, in order. It keeps their places in the
// table, not copies, so a search through a million records copies none of them.
class record_selection {
public:
    record_selection() = default;
    // Every record of the table, in its order.
    record_selection(record_table table);
    record_selection(const std::vector<archive_record>& records);
    record_selection(record_table table, std::vector<std::uint32_t> picked);

    std::size_t size() const { return picked_.size(); }
    std::size_t place(std::size_t i) const { return picked_[i]; }
    std::int64_t id(std::size_t i) const { return table_->id(picked_[i]); }
    QString title(std::size_t i) const { return table_->title(picked_[i]); }
    QString date(std::size_t i) const { return table_->date(picked_[i]); }
    const record_table& table() const { return table_; }
    void reverse();

private:
    record_table table_;
    std::vector<std::uint32_t> picked_;
};

// The search filters. An empty text keeps every record; otherwise the records that match are
// kept in the order given. Titles are compared lower-cased; ids and dates as they are.
// The editor matches the title or the id, the chooser the title or the date.
record_selection editor_search(const record_table& table, const QString& text);
record_selection chooser_search(const record_table& table, const QString& text);

// The same filters as plain rules on records given in full, one record at a time: what the
// searches above must agree with.
bool editor_matches(const archive_record& record, const QString& text);
bool chooser_matches(const archive_record& record, const QString& text);

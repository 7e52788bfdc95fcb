#pragma once

#include "store/archive_record.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace store {

// What the lists and the two searches need of every record, largest id first: the id, the
// date text and the title, packed into a few contiguous arrays. A record's description and
// picture text are not held: they are read by id when a row is shown or chosen, so the memory
// a read takes grows with the titles alone. The titles are also held lower-cased, one after
// another, for the searches to scan.
class listed_records {
public:
    listed_records() = default;

    // The table as the store holds it now. Throws like view().
    static std::shared_ptr<const listed_records> read();
    // Records given in full (tests, and lists made from a handful of records): they are held
    // whole, and never read from the store.
    static std::shared_ptr<const listed_records> of(const std::vector<archive_record>& records);

    std::size_t size() const { return oids_.size(); }
    bool empty() const { return oids_.empty(); }
    std::int64_t oid(std::size_t i) const { return oids_[i]; }
    std::int64_t id(std::size_t i) const { return ids_.empty() ? oids_[i] : ids_[i]; }
    bool writable(std::size_t i) const { return writable_.empty() || writable_[i]; }
    QString title(std::size_t i) const;
    QString date(std::size_t i) const;
    std::string_view title_bytes(std::size_t i) const;

    // The records of these places in full: held ones as they are, the others read from the
    // store by row id in one connection. A row gone meanwhile is left out.
    std::unordered_map<std::size_t, archive_record> details(const std::vector<std::size_t>& places) const;

    // For the searches: the lower-cased titles end to end (UTF-8), and where each ends.
    std::string_view lowered() const { return lowered_; }
    std::size_t lowered_end(std::size_t i) const { return lowered_ends().at(i); }
    const std::vector<std::uint32_t>& lowered_ends() const { return lowered_end_.empty() ? title_end_ : lowered_end_; }
    // The distinct date texts, and which one each record has.
    const std::vector<QByteArray>& dates() const { return dates_; }
    std::uint32_t date_index(std::size_t i) const { return date_of_[i]; }

    // The table once this process's own write to one row committed: the row with that id as
    // it now is (only text that reads back as stored), or none once deleted. Nothing when the
    // table is not one the store's ids alone describe (a table of another program's making,
    // or records held in full), which is then read again instead.
    std::optional<std::shared_ptr<const listed_records>> with_row(std::int64_t id,
                                                                 const std::optional<archive_record>& row) const;

    // Bytes held, for the benchmark.
    std::size_t bytes_held() const;

private:
    void add(std::int64_t oid, std::string_view date, std::string_view title);
    std::uint32_t date_place(std::string_view date);
    void finish();

    std::vector<std::int64_t> oids_;
    std::vector<std::int64_t> ids_;  // empty while every id is its row id
    std::vector<bool> writable_;     // empty while every row is writable
    std::string titles_;
    std::vector<std::uint32_t> title_end_;
    std::string lowered_;
    std::vector<std::uint32_t> lowered_end_;  // empty while each lower-cased title is as long as the title
    std::vector<QByteArray> dates_;
    std::vector<std::uint32_t> date_of_;
    std::unordered_map<std::string_view, std::uint32_t> date_places_;
    std::vector<archive_record> held_;  // records given in full, in place order
};

}  // namespace store

#include "store/record_search.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <numeric>
#include <string>
#include <string_view>
#include <thread>
#include <cstring>

namespace {

bool needs_quotes(const QString& value)
{
    if (value.isEmpty())
        return true;
    return std::any_of(value.begin(), value.end(),
                       [](QChar c) { return c.isSpace() || c == u'"' || c == u'\\'; });
}

QString quoted(const QString& value)
{
    if (!needs_quotes(value))
        return value;
    QString out;
    out.reserve(value.size() + 2);
    out += u'"';
    for (QChar c : value) {
        switch (c.unicode()) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case '"': out += QStringLiteral("\\\""); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        default: out += c;
        }
    }
    out += u'"';
    return out;
}

// The places in [first, last) whose lower-cased title holds the needle, in order. The titles
// lie end to end, so one memmem (memchr for a single byte) runs over them all; a find that
// runs over a title's end is no match, and the scan goes on from the next title.
void title_hits(const store::listed_records& table, std::string_view needle, std::size_t first, std::size_t last,
                std::vector<std::uint32_t>& out)
{
    const std::vector<std::uint32_t>& ends = table.lowered_ends();
    const char* arena = table.lowered().data();
    std::size_t pos = first == 0 ? 0 : ends[first - 1];
    const std::size_t stop = last == 0 ? 0 : ends[last - 1];
    std::size_t i = first;
    while (pos < stop && i < last) {
        const void* found = needle.size() == 1 ? std::memchr(arena + pos, needle[0], stop - pos)
                                               : ::memmem(arena + pos, stop - pos, needle.data(), needle.size());
        if (!found)
            break;
        const auto at = static_cast<std::size_t>(static_cast<const char*>(found) - arena);
        if (ends[i] <= at)
            i = static_cast<std::size_t>(std::upper_bound(ends.begin() + static_cast<std::ptrdiff_t>(i),
                                                          ends.begin() + static_cast<std::ptrdiff_t>(last), at) -
                                         ends.begin());
        // The first find in a title is its leftmost: when it runs over the end, so would any later one.
        if (at + needle.size() <= ends[i])
            out.push_back(static_cast<std::uint32_t>(i));
        pos = ends[i];
        ++i;
    }
}

// Whether the digits occur in the id written in decimal, written on the stack: a search of
// digits looks at every id of the archive.
bool id_has(std::int64_t id, std::string_view digits)
{
    char written[24];
    const auto end = std::to_chars(written, written + sizeof written, id).ptr;
    return std::string_view(written, static_cast<std::size_t>(end - written)).find(digits) != std::string_view::npos;
}

bool all_digits(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// What a search looks for besides the title: the id's digits (editor) or the dates that hold
// the text (chooser).
struct other_match {
    std::string digits;
    std::vector<bool> dates;
    bool any = false;

    bool operator()(const store::listed_records& table, std::size_t i) const
    {
        if (!digits.empty())
            return id_has(table.id(i), digits);
        return !dates.empty() && dates[table.date_index(i)];
    }
};

// The matches among [first, last): the title hits merged, in order, with the other matches.
std::vector<std::uint32_t> hits_in(const store::listed_records& table, std::string_view needle,
                                   const other_match& other, std::size_t first, std::size_t last)
{
    std::vector<std::uint32_t> titles;
    title_hits(table, needle, first, last, titles);
    if (!other.any)
        return titles;
    std::vector<std::uint32_t> kept;
    kept.reserve(titles.size());
    auto next_title = titles.begin();
    for (std::size_t i = first; i < last; ++i) {
        const bool title = next_title != titles.end() && *next_title == i;
        if (title)
            ++next_title;
        if (title || other(table, i))
            kept.push_back(static_cast<std::uint32_t>(i));
    }
    return kept;
}

// Below this many records a second thread costs more than it saves.
constexpr std::size_t split_above = 20000;

// The places of the records that match, in the order given, the table's halves searched on two
// cores; the table is left as it is, being the window's remembered read.
record_selection search(const record_table& table, const QString& text, const other_match& other,
                        bool (*plain)(const archive_record&, const QString&))
{
    if (text.isEmpty())
        return record_selection(table);
    const QString lowered = text.toLower();
    if (!QStringView(lowered).isValidUtf16()) {
        // Half a surrogate pair has no UTF-8 form to scan for: the plain rule, title by title.
        std::vector<std::uint32_t> kept;
        for (std::size_t i = 0; i < table->size(); ++i)
            if (plain({table->id(i), table->date(i), table->title(i), {}, {}, table->oid(i)}, text))
                kept.push_back(static_cast<std::uint32_t>(i));
        return record_selection(table, std::move(kept));
    }
    const std::string needle = lowered.toStdString();
    const std::size_t n = table->size();
    if (n < split_above)
        return record_selection(table, hits_in(*table, needle, other, 0, n));
    const std::size_t half = n / 2;
    std::vector<std::uint32_t> second;
    std::thread helper([&] { second = hits_in(*table, needle, other, half, n); });
    std::vector<std::uint32_t> kept = hits_in(*table, needle, other, 0, half);
    helper.join();
    kept.insert(kept.end(), second.begin(), second.end());
    return record_selection(table, std::move(kept));
}

}  // namespace

QString row_text(const archive_record& record)
{
    return QStringList{QString::number(record.id), quoted(record.date), quoted(record.title),
                       quoted(record.content), quoted(record.picture), QString::number(record.oid)}
        .join(u' ');
}

QString list_row_text(const archive_record& record)
{
    const auto cut = [](const QString& value) {
        return value.size() <= shown_value_length ? value : value.left(shown_value_length) + QChar(0x2026);
    };
    if (record.date.size() <= shown_value_length && record.title.size() <= shown_value_length &&
        record.content.size() <= shown_value_length && record.picture.size() <= shown_value_length)
        return row_text(record);
    return row_text({record.id, cut(record.date), cut(record.title), cut(record.content), cut(record.picture), record.oid});
}

QString spoken_row_name(const archive_record& record)
{
    constexpr qsizetype longest = 100;
    const QString name = QString::number(record.id) + QStringLiteral(", ") + record.date.left(longest) +
                         QStringLiteral(", ") + record.title.left(longest).simplified();
    return name.size() <= longest ? name : name.left(longest) + QChar(0x2026);
}

bool editor_matches(const archive_record& record, const QString& text)
{
    return record.title.toLower().contains(text.toLower()) || QString::number(record.id).contains(text);
}

bool chooser_matches(const archive_record& record, const QString& text)
{
    return record.title.toLower().contains(text.toLower()) || record.date.contains(text);
}

record_selection editor_search(const record_table& table, const QString& text)
{
    other_match other;
    // Only digits can occur in an id.
    if (all_digits(text) && !text.isEmpty()) {
        other.digits = text.toStdString();
        other.any = true;
    }
    return search(table, text, other, &editor_matches);
}

record_selection chooser_search(const record_table& table, const QString& text)
{
    other_match other;
    // The archive has few distinct dates: each is compared once.
    other.dates.resize(table->dates().size());
    for (std::size_t d = 0; d < other.dates.size(); ++d) {
        other.dates[d] = QString::fromUtf8(table->dates()[d]).contains(text);
        other.any = other.any || other.dates[d];
    }
    return search(table, text, other, &chooser_matches);
}

record_selection::record_selection(record_table table) : table_(std::move(table)), picked_(table_ ? table_->size() : 0)
{
    std::iota(picked_.begin(), picked_.end(), 0u);
}

record_selection::record_selection(const std::vector<archive_record>& records)
    : record_selection(store::listed_records::of(records))
{
}

record_selection::record_selection(record_table table, std::vector<std::uint32_t> picked)
    : table_(std::move(table)), picked_(std::move(picked))
{
}

void record_selection::reverse()
{
    std::reverse(picked_.begin(), picked_.end());
}

#include "store/record_search.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <numeric>
#include <string>
#include <string_view>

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

// Whether the lower-cased text contains the lower-cased needle, without building the
// lower-cased copy: a search reads every title of the archive on each key release. Characters
// whose lower case is not one UTF-16 unit (U+0130, and anything outside the BMP) take the
// general way.
bool lowered_contains(const QString& text, const QString& lowered_needle)
{
    const qsizetype n = text.size();
    const qsizetype m = lowered_needle.size();
    if (m == 0)
        return true;
    const char16_t* h = reinterpret_cast<const char16_t*>(text.constData());
    for (qsizetype i = 0; i < n; ++i)
        if (QChar::isSurrogate(h[i]) || h[i] == 0x0130)
            return text.toLower().contains(lowered_needle);
    // Most titles are ASCII: their lower case needs no table.
    const auto lower = [](char16_t c) -> char16_t {
        if (c < 0x80)
            return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
        return QChar(c).toLower().unicode();
    };
    const char16_t* needle = reinterpret_cast<const char16_t*>(lowered_needle.constData());
    const char16_t first = needle[0];
    for (qsizetype i = 0; i + m <= n; ++i) {
        if (lower(h[i]) != first)
            continue;
        qsizetype j = 1;
        while (j < m && lower(h[i + j]) == needle[j])
            ++j;
        if (j == m)
            return true;
    }
    return false;
}

bool title_has(const archive_record& record, const QString& lowered)
{
    return lowered_contains(record.title, lowered);
}

bool all_digits(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Whether the digits occur in the id written in decimal, written on the stack: a search of
// digits looks at every id of the archive.
bool id_has(std::int64_t id, std::string_view digits)
{
    char written[24];
    const auto end = std::to_chars(written, written + sizeof written, id).ptr;
    return std::string_view(written, static_cast<std::size_t>(end - written)).find(digits) != std::string_view::npos;
}

// The places of the records that match, in the order given; the table is left as it is,
// being the window's remembered read.
template <class Match>
record_selection search(const record_table& table, const QString& text, Match match)
{
    if (text.isEmpty())
        return record_selection(table);
    const QString lowered = text.toLower();
    std::vector<std::uint32_t> kept;
    const std::vector<archive_record>& records = *table;
    kept.reserve(records.size());
    constexpr std::size_t ahead = 8;
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Each title lies elsewhere on the heap: ask for the ones a few records on while this
        // one is compared, or the search waits for memory more than it compares.
        if (i + ahead < records.size())
            __builtin_prefetch(records[i + ahead].title.constData());
        if (match(records[i], text, lowered))
            kept.push_back(static_cast<std::uint32_t>(i));
    }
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

record_selection editor_search(const record_table& table, const QString& text)
{
    // Only digits can occur in an id.
    const bool may_match_id = all_digits(text);
    const std::string digits = may_match_id ? text.toStdString() : std::string();
    return search(table, text, [&](const archive_record& r, const QString&, const QString& lowered) {
        return title_has(r, lowered) || (may_match_id && id_has(r.id, digits));
    });
}

record_selection chooser_search(const record_table& table, const QString& text)
{
    return search(table, text, [](const archive_record& r, const QString& raw, const QString& lowered) {
        return title_has(r, lowered) || r.date.contains(raw);
    });
}

record_selection::record_selection(record_table table) : table_(std::move(table)), picked_(table_ ? table_->size() : 0)
{
    std::iota(picked_.begin(), picked_.end(), 0u);
}

record_selection::record_selection(std::vector<archive_record> records)
    : record_selection(std::make_shared<const std::vector<archive_record>>(std::move(records)))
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

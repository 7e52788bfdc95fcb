#include "ui/record_rows.h"

#include <QKeyEvent>
#include <QMouseEvent>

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

std::optional<std::array<QString, 6>> row_values(const QString& row)
{
    std::array<QString, 6> values;
    std::size_t count = 0;
    qsizetype i = 0;
    while (i <= row.size()) {
        if (count == values.size())
            return std::nullopt;
        QString value;
        if (i < row.size() && row[i] == u'"') {
            ++i;
            bool closed = false;
            while (i < row.size()) {
                const QChar c = row[i++];
                if (c == u'"') {
                    closed = true;
                    break;
                }
                if (c != u'\\') {
                    value += c;
                    continue;
                }
                if (i == row.size())
                    return std::nullopt;
                const QChar e = row[i++];
                value += e == u'n' ? QChar(u'\n') : e == u'r' ? QChar(u'\r') : e == u't' ? QChar(u'\t') : e;
            }
            if (!closed || (i < row.size() && row[i] != u' '))
                return std::nullopt;
        } else {
            const qsizetype end = row.indexOf(u' ', i);
            value = row.mid(i, end < 0 ? -1 : end - i);
            i = end < 0 ? row.size() : end;
        }
        values[count++] = value;
        ++i;  // the blank between values, or one past the end
    }
    if (count != values.size())
        return std::nullopt;
    return values;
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

void record_list_model::fill(record_selection records, fill_order order)
{
    if (order == fill_order::at_top)
        records.reverse();
    beginResetModel();
    records_ = std::move(records);
    endResetModel();
}

void record_list_model::clear()
{
    fill({}, fill_order::at_end);
}

int record_list_model::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(records_.size());
}

QVariant record_list_model::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const archive_record& record = records_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleDescriptionRole:
        return list_row_text(record);
    case Qt::AccessibleTextRole:
        // What a screen reader says of the row: short, the whole row being its description.
        return spoken_row_name(record);
    default:
        return {};
    }
}

row_choice::row_choice(QAbstractItemView* list) : QObject(list), list_(list), viewport_(list->viewport())
{
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        chosen_since_press_ = true;
        emit chosen();
    });
    // A click on the selected row changes no selection, so it is told here.
    connect(list, &QAbstractItemView::clicked, this, [this] {
        if (!chosen_since_press_)
            emit chosen();
    });
    list->viewport()->installEventFilter(this);
    list->installEventFilter(this);
}

bool row_choice::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == viewport_ && event->type() == QEvent::MouseButtonPress)
        chosen_since_press_ = false;
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const QModelIndex current = list_->currentIndex();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && current.isValid()) {
            // Selecting the row chooses it; a row selected already is chosen again.
            if (list_->selectionModel()->isSelected(current))
                emit chosen();
            else
                list_->selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
            return true;
        }
        // A list entered by Tab has a current row that is not selected; the first arrow key
        // chooses that row rather than the one beyond it.
        if ((key == Qt::Key_Down || key == Qt::Key_Up) && current.isValid() &&
            !list_->selectionModel()->hasSelection()) {
            list_->selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
            return true;
        }
    }
    return false;
}

search_entry::search_entry(QWidget* parent) : QLineEdit(parent)
{
    setMaxLength(std::numeric_limits<int>::max());
}

void search_entry::keyReleaseEvent(QKeyEvent* event)
{
    QLineEdit::keyReleaseEvent(event);
    emit key_released();
}

void search_entry::mousePressEvent(QMouseEvent* event)
{
    QLineEdit::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        emit left_pressed();
}

QStringList first_pictures_beside(const record_list_model& rows, int row)
{
    QStringList firsts;
    for (const int beside : {row + 1, row - 1}) {
        if (beside < 0 || beside >= rows.rowCount())
            continue;
        const picture_list pictures = read_picture_list(rows.record_at(beside).picture);
        if (!pictures.isEmpty() && !pictures.front().isEmpty())
            firsts << pictures.front();
    }
    return firsts;
}

#include "ui/record_rows.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <charconv>
#include <limits>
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
    const QChar* h = text.constData();
    for (qsizetype i = 0; i < n; ++i)
        if (h[i].isSurrogate() || h[i].unicode() == 0x0130)
            return text.toLower().contains(lowered_needle);
    const QChar* needle = lowered_needle.constData();
    for (qsizetype i = 0; i + m <= n; ++i) {
        qsizetype j = 0;
        while (j < m && h[i + j].toLower() == needle[j])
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

// The records that match, in the order given; the records are left as they are, being the
// window's remembered read of the table.
template <class Match>
std::vector<archive_record> search(const std::vector<archive_record>& records, const QString& text, Match match)
{
    if (text.isEmpty())
        return records;
    const QString lowered = text.toLower();
    std::vector<archive_record> kept;
    for (const archive_record& r : records)
        if (match(r, text, lowered))
            kept.push_back(r);
    return kept;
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

std::vector<archive_record> editor_search(const std::vector<archive_record>& records, const QString& text)
{
    // Only digits can occur in an id.
    const bool may_match_id = all_digits(text);
    const std::string digits = may_match_id ? text.toStdString() : std::string();
    return search(records, text, [&](const archive_record& r, const QString&, const QString& lowered) {
        return title_has(r, lowered) || (may_match_id && id_has(r.id, digits));
    });
}

std::vector<archive_record> chooser_search(const std::vector<archive_record>& records, const QString& text)
{
    return search(records, text, [](const archive_record& r, const QString& raw, const QString& lowered) {
        return title_has(r, lowered) || r.date.contains(raw);
    });
}

void record_list_model::fill(std::vector<archive_record> records, fill_order order)
{
    if (order == fill_order::at_top)
        std::reverse(records.begin(), records.end());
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

row_choice::row_choice(QAbstractItemView* list) : QObject(list), list_(list)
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
    if (watched == list_->viewport() && event->type() == QEvent::MouseButtonPress)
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

#pragma once

#include "store/archive_record.h"
#include "store/remembered_view.h"

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QLineEdit>

#include <array>
#include <optional>
#include <vector>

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
// The six texts of a row, or nothing if the text is no row.
std::optional<std::array<QString, 6>> row_values(const QString& row);

// A list of records picked from a read of the table, in order. It keeps their places in the
// table, not copies, so a search through a hundred thousand records copies none of them.
class record_selection {
public:
    record_selection() = default;
    // Every record of the table, in its order.
    record_selection(record_table table);
    record_selection(std::vector<archive_record> records);
    record_selection(record_table table, std::vector<std::uint32_t> picked);

    std::size_t size() const { return picked_.size(); }
    const archive_record& operator[](std::size_t i) const { return (*table_)[picked_[i]]; }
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

// How a fill adds rows: each at the end keeps the order given; each at the top reverses it.
enum class fill_order { at_end, at_top };

// The records behind a list view. Each fill replaces all rows in one model reset, so a
// list of 100 000 records costs one reset, and rows are turned into text only when shown.
class record_list_model : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void fill(record_selection records, fill_order order);
    void clear();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const archive_record& record_at(int row) const { return records_[static_cast<std::size_t>(row)]; }
    const record_selection& records() const { return records_; }

private:
    record_selection records_;
};

// The first pictures of the rows just below and just above row, in that order: the records an
// arrow key reaches next, whose first pictures are decoded ahead.
QStringList first_pictures_beside(const record_list_model& rows, int row);

// Tells when a person chooses a row of a list: the selection changes (by mouse or keys), a
// click lands on the row that is selected already (after a reset of the form, say), or Enter
// is pressed on the current row.
class row_choice : public QObject {
    Q_OBJECT
public:
    explicit row_choice(QAbstractItemView* list);

signals:
    void chosen();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractItemView* list_;
    // Compared by address only: while the list is being destroyed its viewport still sends
    // events here, when the list can no longer be asked for it.
    const QObject* viewport_;
    bool chosen_since_press_ = false;
};

// A single-line entry that reports key releases and presses of the left mouse button, the
// two events the search entries act on.
class search_entry : public QLineEdit {
    Q_OBJECT
public:
    // Holds a text of any length, as a record's title may be.
    explicit search_entry(QWidget* parent = nullptr);

signals:
    void key_released();
    void left_pressed();

protected:
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

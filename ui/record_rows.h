#pragma once

#include "store/record_search.h"

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QLineEdit>

#include <array>
#include <deque>
#include <unordered_map>
#include <optional>
#include <vector>

// How a fill adds rows: each at the end keeps the order given; each at the top reverses it.
enum class fill_order { at_end, at_top };

// The records behind a list view. Each fill replaces all rows in one model reset, so a
// list of a million records costs one reset, and rows are turned into text only when shown.
// A row's description and picture text are read by id when the row is first shown, with the
// rows around it, and kept for the rows shown lately.
class record_list_model : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void fill(record_selection records, fill_order order);
    void clear();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    std::int64_t id_at(int row) const { return records_.id(static_cast<std::size_t>(row)); }
    // The whole record of the row as shown (read lately, or now with the rows around it).
    archive_record record_at(int row) const;
    // The whole record of the row read now, for a person choosing it: what the form then
    // holds is what the checked writes compare with.
    archive_record chosen_record(int row) const;
    const record_selection& records() const { return records_; }

private:
    const archive_record* cached(int row) const;
    archive_record known_part(int row) const;

    record_selection records_;
    // Rows read lately by their place in the table, and the order they were read in, oldest first.
    mutable std::unordered_map<std::size_t, archive_record> details_;
    mutable std::deque<std::size_t> read_order_;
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

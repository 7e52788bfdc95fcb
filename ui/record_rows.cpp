#include "ui/record_rows.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <limits>
#include <utility>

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

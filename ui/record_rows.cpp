#include "ui/record_rows.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>

namespace {

// How many rows are read at once around one that is shown, and how many are kept: a list box
// shows about ten; scrolling reads the next block in one go.
constexpr int read_before = 16;
constexpr int read_after = 48;
constexpr std::size_t rows_kept = 1024;

}  // namespace

void record_list_model::fill(record_selection records, fill_order order)
{
    if (order == fill_order::at_top)
        records.reverse();
    beginResetModel();
    records_ = std::move(records);
    details_.clear();
    read_order_.clear();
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

archive_record record_list_model::known_part(int row) const
{
    const auto i = static_cast<std::size_t>(row);
    archive_record record(records_.id(i), records_.date(i), records_.title(i), {}, {},
                          records_.table()->oid(records_.place(i)));
    record.writable = records_.table()->writable(records_.place(i));
    return record;
}

const archive_record* record_list_model::cached(int row) const
{
    const std::size_t place = records_.place(static_cast<std::size_t>(row));
    if (const auto found = details_.find(place); found != details_.end())
        return &found->second;
    std::vector<std::size_t> places;
    const int last = std::min(rowCount(), row + read_after);
    for (int r = std::max(0, row - read_before); r < last; ++r) {
        const std::size_t p = records_.place(static_cast<std::size_t>(r));
        if (!details_.count(p))
            places.push_back(p);
    }
    while (details_.size() + places.size() > rows_kept && !read_order_.empty()) {
        details_.erase(read_order_.front());
        read_order_.pop_front();
    }
    for (auto& [p, record] : records_.table()->details(places)) {
        details_.emplace(p, std::move(record));
        read_order_.push_back(p);
    }
    const auto found = details_.find(place);
    return found == details_.end() ? nullptr : &found->second;
}

archive_record record_list_model::record_at(int row) const
{
    try {
        if (const archive_record* record = cached(row))
            return *record;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kestrova: the record %lld cannot be read: %s\n",
                     static_cast<long long>(id_at(row)), error.what());
    }
    // Gone meanwhile, or the store cannot be read: what the list knows of it.
    return known_part(row);
}

archive_record record_list_model::chosen_record(int row) const
{
    const std::size_t place = records_.place(static_cast<std::size_t>(row));
    std::unordered_map<std::size_t, archive_record> read = records_.table()->details({place});
    if (const auto found = read.find(place); found != read.end()) {
        if (const auto kept = details_.find(place); kept != details_.end())
            kept->second = found->second;
        return found->second;
    }
    // Gone meanwhile: the row as it was shown, which a checked write then finds gone.
    return record_at(row);
}

QVariant record_list_model::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleDescriptionRole:
        return list_row_text(record_at(index.row()));
    case Qt::AccessibleTextRole:
        // What a screen reader says of the row: short, the whole row being its description.
        return spoken_row_name(known_part(index.row()));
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

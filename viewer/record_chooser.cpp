#include "viewer/record_chooser.h"

#include "store/archive_store.h"
#include "ui/accessibility.h"
#include "ui/appearance.h"
#include "ui/centring.h"
#include "ui/find_window.h"
#include "ui/handler_guard.h"
#include "ui/long_texts.h"
#include "ui/widget_building.h"
#include "ui/window_rule.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QWindow>

namespace {

constexpr int chooser_width = 270;
constexpr int chooser_height = 284;
constexpr QPoint list_place{12, 110};
constexpr int list_rows = 10;
constexpr int list_columns = 38;

}  // namespace

record_chooser::record_chooser(app_context context, viewer_hub& hub, QWidget* opened_from)
    : hub_(hub), opened_from_(opened_from)
{
    setObjectName(QStringLiteral("select_window"));
    resize_window(this, chooser_width, chooser_height);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("record_chooser { background-color: #333; }"));
    open_child_window(context.root, this);

    build_widgets();
    guarded("select", [this] { update_show(table_.records()); });
    add_find_shortcut(this, context, [this](std::int64_t id) { choose_found(id); });
    keep_above(opened_from);
    show();
}

void record_chooser::keep_above(QWidget* viewer)
{
    // Transient for the full-screen viewer, so that a click on the viewer never hides the
    // chooser behind it. Not a child of the viewer: the chooser outlives it.
    if (!viewer || !viewer->windowHandle())
        return;
    // Only a dialog-type window is told to the window manager as transient for another.
    setWindowFlag(Qt::Dialog);
    winId();
    windowHandle()->setTransientParent(viewer->windowHandle());
    // The main window comes back when the viewer closes, and a window manager puts it on top:
    // the chooser, still open, comes forward over it.
    connect(viewer, &QObject::destroyed, this, [this] {
        if (isVisible()) {
            raise();
            activateWindow();
        }
    });
}

void record_chooser::build_widgets()
{
    auto* grid = new QGridLayout(this);
    // 10 pixels above and below the entry and the buttons.
    grid->setContentsMargins(0, 10, 0, 0);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(20);
    grid->setAlignment(Qt::AlignTop);

    entry_select = new search_entry(this);
    entry_select->setObjectName(QStringLiteral("entry_select"));
    entry_select->setPlaceholderText(QStringLiteral("Search by title"));
    entry_select->setFixedWidth(250);
    grid->addWidget(entry_select, 0, 0, 1, 2, Qt::AlignTop | Qt::AlignHCenter);

    auto* button_view_all = new QPushButton(QStringLiteral("View all"), this);
    button_view_all->setObjectName(QStringLiteral("button_view_all"));
    button_view_all->setFixedWidth(110);
    button_view_all->setStyleSheet(button_style(QStringLiteral("#333"), QStringLiteral("#444")));
    auto* button_close_select = new QPushButton(QStringLiteral("Close"), this);
    button_close_select->setObjectName(QStringLiteral("button_close_select"));
    button_close_select->setFixedWidth(110);
    button_close_select->setStyleSheet(button_style(QStringLiteral("#333"), QStringLiteral("green")));
    grid->addWidget(button_view_all, 1, 0, Qt::AlignTop | Qt::AlignHCenter);
    grid->addWidget(button_close_select, 1, 1, Qt::AlignTop | Qt::AlignHCenter);

    // The list is placed by position, with its own scroll bar against its right edge.
    rows_ = new record_list_model(this);
    listbox_select = record_list("listbox_select", rows_, this);
    scrollbar_select = new QScrollBar(Qt::Vertical, this);
    scrollbar_select->setObjectName(QStringLiteral("scrollbar_select"));

    const QFontMetrics metrics(listbox_select->font());
    const int bar_width = scrollbar_select->sizeHint().width();
    // 38 characters, as far as the window leaves room for the bar beside them.
    const int list_width = std::min(list_columns * metrics.averageCharWidth() + 4,
                                    chooser_width - list_place.x() - bar_width - 2);
    const int list_height = list_height_for_rows(listbox_select, list_rows);
    listbox_select->setGeometry(QRect(list_place, QSize(list_width, list_height)));
    scrollbar_select->setGeometry(list_place.x() + list_width, list_place.y(), bar_width, list_height);

    // The chooser's own bar mirrors the list's hidden one, from the first fill on.
    QScrollBar* inner = listbox_select->verticalScrollBar();
    connect(inner, &QScrollBar::rangeChanged, this, &record_chooser::mirror_list_bar);
    connect(inner, &QScrollBar::valueChanged, scrollbar_select, &QScrollBar::setValue);
    connect(scrollbar_select, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
    mirror_list_bar();

    name_for_readers(entry_select, QStringLiteral("Search by title"));
    name_for_readers(listbox_select, QStringLiteral("Records"));
    name_for_readers(scrollbar_select, QStringLiteral("Scroll the records"));
    keyboard_friendly(this);
    // Down from the search goes into the list, onto its first row without choosing it.
    entry_select->installEventFilter(this);

    connect_guarded(entry_select, &search_entry::key_released, this, "check_select", &record_chooser::check_select);
    connect_guarded(entry_select, &search_entry::left_pressed, this, "clear_select", &record_chooser::clear_select);
    connect_guarded(new row_choice(listbox_select), &row_choice::chosen, this, "fill_out", &record_chooser::fill_out);
    connect_guarded(button_view_all, &QPushButton::clicked, this, "view_all_select", &record_chooser::view_all_select);
    connect_guarded(button_close_select, &QPushButton::clicked, this, "close_select", &record_chooser::close_select);
}

void record_chooser::mirror_list_bar()
{
    const QScrollBar* inner = listbox_select->verticalScrollBar();
    scrollbar_select->setRange(inner->minimum(), inner->maximum());
    scrollbar_select->setPageStep(inner->pageStep());
    scrollbar_select->setValue(inner->value());
}

void record_chooser::update_show(record_selection data)
{
    rows_->fill(std::move(data), fill_order::at_end);
    // The list works its range out when it lays its rows out; have that done now.
    listbox_select->doItemsLayout();
    mirror_list_bar();
}

void record_chooser::view_all_select()
{
    rows_->clear();
    update_show(table_.records());
}

void record_chooser::check_select()
{
    update_show(chooser_search(table_.records(), entry_select->text()));
}

void record_chooser::clear_select()
{
    entry_select->clear();
}

void record_chooser::fill_out()
{
    const QModelIndexList selected = listbox_select->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    const int row = selected.first().row();
    const archive_record record = rows_->chosen_record(row);
    if (!hub_.show_choice(record, opened_from_, first_pictures_beside(*rows_, row)))
        return;  // no viewer is open: nothing on screen changes
    entry_select->setText(split_for_showing(record.title, entry_shown_length).shown);
}

void record_chooser::choose_found(std::int64_t id)
{
    for (bool listed_whole = false;; listed_whole = true) {
        for (int row = 0; row < rows_->rowCount(); ++row) {
            if (rows_->id_at(row) != id)
                continue;
            const QModelIndex index = rows_->index(row);
            listbox_select->scrollTo(index);
            listbox_select->setCurrentIndex(index);
            listbox_select->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
            return;
        }
        // A search may have hidden it.
        if (listed_whole)
            return;
        view_all_select();
    }
}

void record_chooser::close_select()
{
    close();
}

bool record_chooser::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == entry_select && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down && rows_->rowCount() > 0) {
        listbox_select->setFocus(Qt::TabFocusReason);
        if (!listbox_select->currentIndex().isValid())
            listbox_select->selectionModel()->setCurrentIndex(rows_->index(0), QItemSelectionModel::NoUpdate);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void record_chooser::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        guarded("close_select", [this] { close_select(); });
        return;
    }
    QWidget::keyPressEvent(event);
}

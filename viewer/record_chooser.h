#pragma once

#include "store/remembered_view.h"
#include "ui/app_context.h"
#include "ui/record_rows.h"
#include "viewer/viewer_hub.h"

#include <QPointer>
#include <QWidget>

class QListView;
class QPushButton;
class QScrollBar;

// The small window that lists and searches the records and hands the chosen one to the hub,
// which shows it in the viewer this chooser was opened from (or, once that is closed, in the
// viewer opened last). It outlives the viewer that opened it.
class record_chooser : public QWidget {
    Q_OBJECT
public:
    record_chooser(app_context context, viewer_hub& hub, QWidget* opened_from = nullptr);

    void update_show(record_selection data);
    void view_all_select();
    void check_select();
    void clear_select();
    void fill_out();
    void close_select();
    // Chooses the record with this id in the list, listing every record first when a search
    // hid it: what "Find in the archive" opened from here does with the record chosen there.
    void choose_found(std::int64_t id);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build_widgets();
    void keep_above(QWidget* viewer);
    void mirror_list_bar();

    viewer_hub& hub_;
    QPointer<QWidget> opened_from_;

    search_entry* entry_select = nullptr;
    QListView* listbox_select = nullptr;
    QScrollBar* scrollbar_select = nullptr;
    record_list_model* rows_ = nullptr;
    // The process's last read of the table, shared by every window and read again only if
    // the database file has changed since; the list shows parts of it, not a copy.
    store::remembered_view table_;
};

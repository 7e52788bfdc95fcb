#pragma once

#include "archive/picture_keeping.h"
#include "editor/editor_widgets.h"
#include "editor/history_actions.h"
#include "editor/record_form.h"
#include "store/archive_store.h"
#include "store/history.h"
#include "store/remembered_view.h"
#include "ui/app_context.h"
#include "ui/picture_label.h"
#include "ui/record_rows.h"
#include "ui/stepping.h"

#include <QPointer>
#include <QWidget>

#include <functional>

#include <optional>

class import_run;
struct import_outcome;

// The record editor: records are created, changed and deleted here, and their pictures
// imported, stepped through, put in order and removed. Each window has its own form state.
class editor_window : public QWidget {
    Q_OBJECT
public:
    explicit editor_window(app_context context);
    ~editor_window() override;

    // Form resets and closing.
    void clear_fields() { reset_form(editor_select_picture); }
    void clear_search_admin() { reset_form(editor_search_picture); }
    void close_window_admin();

    // The record list.
    void update_show_admin(record_selection data_admin);
    void view_all_select_admin();
    void check_search_admin();

    // Record operations.
    void add_image();
    void insert_record();
    void update_record() { write_form(store::change_kind::update); }
    void remove_record();

    // Picture operations on the chosen record.
    void fill_out_admin();
    void next_image(int q) { show_position(q); }
    void back_image(int q) { show_position(q); }
    void swap_before() { move_picture(-1); }
    void swap_next() { move_picture(+1); }
    void remove_image();

    // The archive's history: the last change made through any editor taken back, or the last
    // one taken back made again (Ctrl+Z and Ctrl+Shift+Z outside the text fields, and the
    // record list's menu).
    void undo_admin() { history_->replay(store::direction::undo); }
    void redo_admin() { history_->replay(store::direction::redo); }

    // Imports the chosen files one after the other, as "Add image" does with what the file
    // dialog gives; files dropped on the picture area come here too.
    void import_files(const QStringList& chosen);
    // Whether an import is still under way.
    bool importing() const { return !import_.isNull(); }

    // How long a removal waits for another copy that holds the archive's pictures before it
    // keeps the file and says so; the window answers meanwhile.
    static constexpr int removal_wait_ms = 3000;

    const picture_list& inventory() const { return form_.imported(); }
    const std::optional<archive_record>& selected_item_a() const { return form_.chosen(); }

private:
    void connect_handlers();

    // The whole title as the form writes it.
    QString title() const { return form_.title(w_.texts()); }
    // The picture texts this editor keeps in the archive (see picture_keeping).
    QStringList held() const;
    void fill_description(const QString& content);
    void empty_texts();
    void reset_form(const QString& picture);
    // Whether the chosen record may be written; tells the user why not.
    bool may_write_chosen(const QString& status_title);
    // Runs a checked write the person asked for: a failure is told with its reason
    // (failed_writes.h), and a write refused because the row moved meanwhile, the list then
    // shown again. Whether it was written.
    bool checked_write(const char* handler, const QString& box_title, const std::function<store::write_result()>& write);
    // The form's pictures read again, and picture q of them shown.
    void show_position(int q);
    void show_at(int q);
    void move_picture(int direction);
    // An import's steps on this window: a picture written into place, the end.
    void take_imported(const import_outcome& outcome);
    void end_import();
    // Writes the form into the chosen record as the given kind of change.
    void write_form(store::change_kind kind);
    // Moves a removed picture's file to the trash once nothing lists it (see picture_keeping).
    void trash_when_free(const QString& path, const QString& trashed);
    // Tells what kept a removed picture's file in images, when something did.
    void report_kept(const QString& path, const trash_move& done);

    app_context context_;
    record_form form_;
    editor_widgets w_;
    // The process's last read of the table, shared by every window and read again only if
    // the database file has changed since; the list shows parts of it, not a copy.
    store::remembered_view table_;
    // The import under way, with its progress dialog.
    QPointer<import_run> import_;
    history_actions* history_ = nullptr;
    picture_keeper keeper_;
};

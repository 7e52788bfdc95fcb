#pragma once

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

#include <optional>

class import_pipeline;
struct trash_move;
struct import_outcome;
class QGridLayout;
class QProgressBar;
class QProgressDialog;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class text_box;

// The record editor: records are created, changed and deleted here, and their pictures
// imported, stepped through, put in order and removed. Each window has its own form state.
class editor_window : public QWidget {
    Q_OBJECT
public:
    explicit editor_window(app_context context);
    ~editor_window() override;

    // Form resets and closing.
    void clear_fields();
    void clear_search_admin();
    void close_window_admin();

    // The record list.
    void update_show_admin(record_selection data_admin);
    void view_all_select_admin();
    void check_search_admin();

    // Record operations.
    void add_image();
    void insert_record();
    void update_record();
    void remove_record();

    // Picture operations on the chosen record.
    void fill_out_admin();
    void next_image(int q);
    void back_image(int q);
    void swap_before();
    void swap_next();
    void remove_image();

    // The archive's history: the last change made through any editor taken back, or the last
    // one taken back made again (Ctrl+Z and Ctrl+Shift+Z outside the text fields, and the
    // record list's menu).
    void undo_admin();
    void redo_admin();

    // Imports the chosen files one after the other, as "Add image" does with what the file
    // dialog gives; files dropped on the picture area come here too.
    void import_files(const QStringList& chosen);
    // Whether an import is still under way.
    bool importing() const { return !import_.isNull(); }

    // How long an import may take before its progress dialog shows.
    static constexpr int progress_after_ms = 500;

    // How long a removal waits for another copy that holds the archive's pictures before it
    // keeps the file and says so; the window answers meanwhile.
    static constexpr int removal_wait_ms = 3000;

    const picture_list& inventory() const { return form_.imported(); }
    const std::optional<archive_record>& selected_item_a() const { return form_.chosen(); }
    const picture_list& lista() const { return form_.pictures(); }

protected:
    // Files dropped on the picture area.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build_picture_area();
    void build_step_strip();
    void build_description();
    void build_panel();
    void build_search_and_list();
    void build_bottom_row();
    void name_for_readers_and_keys();
    void build_history_keys();

    QGridLayout* window_grid() const;
    // What the text widgets hold now, and the whole title as the form writes it.
    form_texts texts() const;
    QString title() const { return form_.title(texts()); }
    void fill_description(const QString& content);
    void empty_texts();
    // Whether the chosen record may be written; tells the user why not.
    bool may_write_chosen(const QString& status_title);
    // Tells the outcome of a write that did not apply, and refreshes the list.
    void report_refused(store::write_result result, const QString& status_title);
    // Fits the file into the picture box; the neighbours, if given, are decoded ahead.
    void show_picture(const QString& path, const QStringList& neighbours = {});
    void show_position(int q);
    void move_picture(int direction);
    // An import's steps on this window: a picture written into place (or failed), the end.
    void take_imported(const import_outcome& outcome);
    void end_import();
    // Writes the form into the chosen record as the given kind of change.
    void write_form(store::change_kind kind);
    // Moves a removed picture's file to the trash (under the name given) if nothing lists it,
    // once the removal lock is free: tried again while another copy holds it, for at most
    // removal_wait_ms, after which the file stays and a box says why.
    void trash_when_free(const QString& path, const QString& trashed);
    // Tells what kept a removed picture's file in images, when something did.
    void report_kept(const QString& path, const trash_move& done);
    void replay_change(store::direction way);
    void show_history_menu(QPoint at);
    // Chooses the record with that id in the list, as a click on its row would.
    bool choose_record(std::int64_t id);
    // The picture texts that this process's editors hold: imported and not stored, in an
    // all-pictures entry, or chosen or written by an import under way.
    static QStringList held_by_open_editors();
    // Tells the other copies what this one's editors hold now.
    static void publish_holds();

    app_context context_;

    record_form form_;

    picture_label* image_label_admin = nullptr;
    QPushButton* button_before_admin = nullptr;
    QLabel* label_number_image_admin = nullptr;
    QPushButton* button_next_admin = nullptr;
    step_controls* steps_ = nullptr;
    text_box* textbox_admin = nullptr;
    QLineEdit* entry_title_admin = nullptr;
    QLineEdit* entry_date_admin = nullptr;
    search_entry* entry_search_admin = nullptr;
    QListView* listbox_list_record_admin = nullptr;
    record_list_model* rows_ = nullptr;
    // The process's last read of the table, shared by every window and read again only if
    // the database file has changed since; the list shows parts of it, not a copy.
    store::remembered_view table_;
    QLineEdit* entry_images_admin = nullptr;
    QLineEdit* entry_image_admin = nullptr;

    // The import under way, its progress dialog, and the chosen files that failed so far.
    QPointer<import_pipeline> import_;
    QProgressDialog* progress_import_admin = nullptr;
    QProgressBar* progress_bar_ = nullptr;
    int imports_done_ = 0;
    QStringList imports_failed_;
};

#include "editor/editor_window.h"

#include "archive/history_replay.h"
#include "archive/import_pipeline.h"
#include "editor/history_actions.h"
#include "editor/import_run.h"
#include "editor/record_texts.h"
#include "store/picture_listing.h"
#include "ui/centring.h"
#include "ui/dialogs.h"
#include "ui/failed_writes.h"
#include "ui/file_drops.h"
#include "ui/handler_guard.h"
#include "ui/long_texts.h"
#include "ui/standard_output.h"
#include "ui/text_box.h"
#include "ui/widget_building.h"
#include "ui/window_rule.h"

#include <QDate>
#include <QGridLayout>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

#include <algorithm>
#include <stdexcept>

editor_window::editor_window(app_context context) : context_(context), keeper_([this] { return held(); })
{
    setObjectName(QStringLiteral("editor_window"));
    resize_window(this, 742, 610);
    open_child_window(context.root, this);

    auto* grid = tight_grid(this);
    grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    w_ = lay_out_editor(this);
    w_.show_picture(editor_select_picture);
    connect_handlers();
    history_ = new history_actions(this, w_.listbox_list_record_admin, context_.ask,
                                   {[this] { view_all_select_admin(); },
                                    [this](const QString& path, const QString& trashed) { trash_when_free(path, trashed); }});
    guarded("open_admin", [this] { update_show_admin(table_.records()); });
    show();
}

editor_window::~editor_window()
{
    // The workers stop before the form they report to goes.
    delete import_.data();
    keeper_.leave();
    guarded("close_window_admin", [] { publish_holds(); });
}

QStringList editor_window::held() const
{
    QStringList held{stored_picture_text(form_.imported())};
    if (w_.entry_images_admin)
        held << w_.entry_images_admin->text();
    if (import_)
        held << import_->held_paths();
    return held;
}

void editor_window::connect_handlers()
{
    connect(w_.steps, &step_controls::step_to, this, [this](int q) {
        if (q == w_.steps->state().next_target)
            guarded("next_image", [&] { next_image(q); });
        else
            guarded("back_image", [&] { back_image(q); });
    });
    // The panel's buttons, in the order of editor_panel_buttons.
    const std::pair<const char*, void (editor_window::*)()> handlers[] = {
        {"swap_before", &editor_window::swap_before},     {"swap_next", &editor_window::swap_next},
        {"add_image", &editor_window::add_image},         {"insert_record", &editor_window::insert_record},
        {"update_record", &editor_window::update_record}, {"view_all_select_admin", &editor_window::view_all_select_admin},
        {"remove_record", &editor_window::remove_record}, {"remove_image", &editor_window::remove_image},
        {"clear_fields", &editor_window::clear_fields},   {"close_window_admin", &editor_window::close_window_admin}};
    static_assert(std::size(handlers) == std::size(editor_panel_buttons));
    for (std::size_t i = 0; i < std::size(handlers); ++i)
        connect_guarded(findChild<QPushButton*>(QString::fromLatin1(editor_panel_buttons[i])), &QPushButton::clicked,
                        this, handlers[i].first, handlers[i].second);
    connect_guarded(w_.entry_search_admin, &search_entry::left_pressed, this, "clear_search_admin",
                    &editor_window::clear_search_admin);
    connect_guarded(w_.entry_search_admin, &search_entry::key_released, this, "check_search_admin",
                    &editor_window::check_search_admin);
    connect_guarded(w_.row_chosen, &row_choice::chosen, this, "fill_out_admin", &editor_window::fill_out_admin);
    // Other copies of the program read what this one holds before they delete a picture.
    connect(w_.entry_images_admin, &QLineEdit::textChanged, this,
            [] { guarded("entry_images_admin", [] { publish_holds(); }); });
    auto* drops = new file_drop_target(w_.image_label_admin, [this] { return !importing(); });
    connect(drops, &file_drop_target::dropped, this,
            [this](const QStringList& files) { guarded("drop_images", [&] { import_files(files); }); });
}

void editor_window::fill_description(const QString& content)
{
    form_.description_shown(show_bounded(w_.textbox_admin, content));
    form_.description_filled(w_.textbox_admin->document()->toRawText());
}

void editor_window::empty_texts()
{
    form_.title_shown(show_bounded(w_.entry_title_admin, QString()));
    // Emptied, not filled: the box now differs from what was read, so a write empties it.
    form_.description_shown(show_bounded(w_.textbox_admin, QString()));
}

bool editor_window::may_write_chosen(const QString& status_title)
{
    if (!form_.chosen())
        throw std::runtime_error("no record has been chosen in this editor");
    if (form_.chosen()->writable)
        return true;
    context_.ask->information(this, status_title, not_writable_text);
    return false;
}

bool editor_window::checked_write(const char* handler, const QString& box_title, const std::function<store::write_result()>& write)
{
    const std::optional<store::write_result> result = write_or_tell({*context_.ask, this, handler, box_title}, write);
    if (!result || *result == store::write_result::written)
        return result.has_value();
    // The row was deleted or changed since the form read it.
    context_.ask->information(this, box_title, *result == store::write_result::gone ? gone_text : changed_text);
    view_all_select_admin();
    return false;
}

void editor_window::reset_form(const QString& picture)
{
    empty_texts();
    w_.reset(picture);
}

void editor_window::close_window_admin()
{
    close();
    restore_main_window(context_.root);
}

void editor_window::update_show_admin(record_selection data_admin)
{
    w_.rows->fill(std::move(data_admin), fill_order::at_top);
    w_.steps->show_counter(QStringLiteral("Images"));
}

void editor_window::view_all_select_admin()
{
    w_.rows->clear();
    w_.rows->fill(table_.records(), fill_order::at_end);
    w_.entry_search_admin->setText(editor_search_words);
}

void editor_window::check_search_admin()
{
    w_.steps->show_counter(QString());
    update_show_admin(editor_search(table_.records(), w_.entry_search_admin->text()));
}

void editor_window::add_image()
{
    // One import at a time: its progress dialog says how far it is.
    if (importing())
        return;
    const QStringList chosen = context_.ask->open_files(this, images_folder, QStringLiteral("Select a file"),
                                                        QStringLiteral("all files (*.*);;jpeg files (*.jpg);;png files (*.png)"));
    if (chosen.isEmpty()) {
        view_all_select_admin();
        return;
    }
    import_files(chosen);
}

void editor_window::import_files(const QStringList& chosen)
{
    if (importing() || chosen.isEmpty())
        return;
    import_ = new import_run(chosen, editor_picture_box, this);
    connect(import_, &import_run::picture_stored, this,
            [this](const import_outcome& outcome) { guarded("add_image", [&] { take_imported(outcome); }); });
    connect(import_, &import_run::finished, this, [this] { guarded("add_image", [&] { end_import(); }); });
    guarded("add_image", [] { publish_holds(); });
    import_->start_later();
}

void editor_window::take_imported(const import_outcome& outcome)
{
    if (outcome.fitted.image.isNull() && outcome.fitted.ok())
        w_.show_picture(outcome.path);
    else
        w_.image_label_admin->show_picture(outcome.fitted, outcome.path);
    form_.add_imported(outcome.path);
    w_.put_first(outcome.path);
}

void editor_window::end_import()
{
    const int chosen = import_->count();
    const QStringList failed = import_->failed();
    import_->deleteLater();
    import_ = nullptr;
    publish_holds();
    if (chosen > 1 && !failed.isEmpty())
        context_.ask->information(this, add_image_title, import_summary(failed, chosen));
    // An import whose every file failed ends like a failed handler: the list stays as it was.
    if (failed.size() < chosen)
        view_all_select_admin();
}

void editor_window::insert_record()
{
    const QString picture = stored_picture_text(form_.imported());
    const QString insert_title = QStringLiteral("Insert status");
    const form_texts now = w_.texts();
    if (form_.title(now).isEmpty()) {
        context_.ask->information(this, insert_title, QStringLiteral("Enter the title"));
    } else if (picture.isEmpty()) {
        context_.ask->information(this, insert_title, QStringLiteral("Clear and complete the fields"));
    } else {
        const stored_fields fields{stored_value::text(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))),
                                   stored_value::text(form_.title(now)), stored_value::text(form_.description(now)),
                                   stored_value::text(picture)};
        if (!write_or_tell({*context_.ask, this, "insert_record", insert_title}, [&] { return store::insert_recorded(fields); }))
            return;
        form_.forget_imported();
        publish_holds();
        context_.ask->information(this, insert_title, QStringLiteral("The record has been saved successfully."));
    }
    view_all_select_admin();
}

void editor_window::write_form(store::change_kind kind)
{
    const QString update_title = QStringLiteral("Update status");
    if (w_.entry_image_admin->text().isEmpty() || title().isEmpty()) {
        context_.ask->information(this, update_title, QStringLiteral("Fill out the fields"));
        return;
    }
    if (!may_write_chosen(update_title))
        return;
    const QString picture = w_.entry_images_admin->text();
    const form_texts now = w_.texts();
    const stored_fields written = form_.fields_to_write(now, picture);
    if (!checked_write("update_record", update_title,
                       [&] { return store::update_recorded(kind, form_.chosen()->id, fields_as_read(*form_.chosen()), written); }))
        return;
    form_.follow_write(written, now, picture);
    context_.ask->information(this, update_title, QStringLiteral("The record has been argued"));
    form_.forget_imported();
    publish_holds();
    view_all_select_admin();
}

void editor_window::remove_record()
{
    const QString delete_title = QStringLiteral("Delete status.");
    if (title().isEmpty()) {
        context_.ask->information(this, delete_title, QStringLiteral("Choose a record."));
        return;
    }
    if (context_.ask->question(this, delete_title, QStringLiteral("Are you sure?"))) {
        if (!may_write_chosen(delete_title))
            return;
        if (!checked_write("remove_record", delete_title,
                           [&] { return store::delete_recorded(form_.chosen()->id, fields_as_read(*form_.chosen())); }))
            return;
        context_.ask->information(this, delete_title, QStringLiteral("Record removed successfully."));
    } else {
        context_.ask->information(this, delete_title, QStringLiteral("Cansel."));
    }
    view_all_select_admin();
}

void editor_window::fill_out_admin()
{
    const QModelIndexList selected = w_.listbox_list_record_admin->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    const int row = selected.first().row();
    const archive_record record = w_.rows->record_at(row);
    form_.choose(record, first_pictures_beside(*w_.rows, row));
    form_.title_shown(show_bounded(w_.entry_title_admin, record.title));
    fill_description(record.content);
    w_.entry_images_admin->setText(record.picture);
    show_at(1);
    w_.entry_search_admin->setText(split_for_showing(record.title, entry_shown_length).shown);
    w_.entry_date_admin->setText(record.date);
}

void editor_window::show_position(int q)
{
    w_.entry_image_admin->clear();
    form_.reread_pictures();
    show_at(q);
}

void editor_window::show_at(int q)
{
    // After a removal a button may still hold a target one past the shortened list.
    w_.show_at(form_.pictures(), std::clamp(q, 1, static_cast<int>(form_.pictures().size())), form_.beside());
}

void editor_window::move_picture(int direction)
{
    if (!form_.chosen()) {
        context_.ask->information(this, order_title, QStringLiteral("Select the record on the list."));
        return;
    }
    const qsizetype i = form_.pictures().indexOf(w_.entry_image_admin->text());
    if (i < 0)
        return;
    const qsizetype j = i + direction;
    if (j < 0 || j >= form_.pictures().size()) {
        context_.ask->information(this, order_title,
                                  direction < 0 ? QStringLiteral("The first element of the list.")
                                                : QStringLiteral("The last element of the list."));
        return;
    }
    context_.ask->information(this, order_title,
                              direction < 0 ? QStringLiteral("Move to the left.") : QStringLiteral("Move to the right."));
    w_.entry_images_admin->clear();
    form_.swap_pictures(i, j);
    w_.entry_images_admin->setText(stored_picture_text(form_.pictures()));
    // Standard output may be a closed pipe; the move goes on without its line.
    if (const std::optional<QString> problem = print_line(w_.entry_images_admin->text()))
        report_handler_error(direction < 0 ? "swap_before" : "swap_next", QStringLiteral("cannot print the picture list: %1").arg(*problem));
    write_form(store::change_kind::move);
    view_all_select_admin();
}

void editor_window::remove_image()
{
    if (!form_.chosen())
        return;
    if (form_.pictures().size() == 1) {
        context_.ask->information(this, remove_title, QStringLiteral("Cancel. The list contains one picture."));
        return;
    }
    if (title().isEmpty()) {
        context_.ask->information(this, remove_title, QStringLiteral("Choose a picture."));
        view_all_select_admin();
        return;
    }
    const bool yes = context_.ask->question(this, remove_title, QStringLiteral("Are you sure?"));
    const QString path = w_.entry_image_admin->text();
    const int c = occurrences(store::string_of_pictures_database(), path);
    if (yes && c >= 1) {
        picture_list shortened = read_picture_list(form_.chosen()->picture);
        const qsizetype at = shortened.indexOf(path);
        if (at < 0)
            return;
        if (!may_write_chosen(remove_title))
            return;
        shortened.removeAt(at);
        const QString picture = stored_picture_text(shortened);
        const form_texts now = w_.texts();
        const stored_fields written = form_.fields_to_write(now, picture);
        removal_write done;
        if (!checked_write("remove_image", remove_title, [&] {
                done = write_removal(form_.chosen()->id, fields_as_read(*form_.chosen()), written, path, c == 1);
                return done.result;
            }))
            return;
        form_.follow_write(written, now, picture);
        w_.entry_images_admin->setText(picture);
        context_.ask->information(this, remove_title, QStringLiteral("Picture removed successfully."));
        view_all_select_admin();
        if (!done.trashed.isEmpty())
            trash_when_free(path, done.trashed);
        return;
    }
    view_all_select_admin();
}

void editor_window::trash_when_free(const QString& path, const QString& trashed)
{
    ::trash_when_free(
        this, path, trashed, removal_wait_ms, [](const std::function<void()>& step) { guarded("remove_image", step); },
        [this, path](const trash_move& done) { report_kept(path, done); });
}

void editor_window::report_kept(const QString& path, const trash_move& done)
{
    if (done.result == trash_move::outcome::moved)
        return;
    report_handler_error("remove_image", QStringLiteral("kept \"%1\": %2").arg(path, done.why));
    if (done.result == trash_move::outcome::refused)
        context_.ask->information(this, remove_title, QStringLiteral("The picture's file was kept: %1.").arg(done.why));
}


/*
 * Routes two shortcuts and the record list's context menu into replay(), which reads the next
 * change from the store, has it replayed together with its picture file, and then brings the list
 * up to date. Each obstacle ends replay() early with a box of its own, so the steps after a
 * successful write can rely on the change having been made. The window's own part, relisting and
 * moving a file to the trash, comes in as the callbacks in steps_.
 */
#include "editor/history_actions.h"

#include "archive/history_replay.h"
#include "editor/history_menu.h"
#include "editor/history_texts.h"
#include "ui/dialogs.h"
#include "ui/failed_writes.h"
#include "ui/handler_guard.h"
#include "ui/record_rows.h"

#include <QListView>
#include <QShortcut>

history_actions::history_actions(QWidget* window, QListView* list, dialogs* ask, window_steps steps)
    : QObject(window), window_(window), list_(list), ask_(ask), steps_(std::move(steps))
{
    // A text field takes Ctrl+Z for its own typing before a window's shortcut sees it; from
    // everywhere else the keys reach the archive's history.
    auto* undo = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), window);
    // With this as the context object, the connection ends when this object goes, even if the
    // shortcut, a child of the window, is still there.
    connect(undo, &QShortcut::activated, this, [this] { guarded("undo_admin", [this] { replay(store::direction::undo); }); });
    auto* redo = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), window);
    connect(redo, &QShortcut::activated, this, [this] { guarded("redo_admin", [this] { replay(store::direction::redo); }); });
    // Under this policy the list emits customContextMenuRequested instead of handling the context
    // menu event itself.
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_, &QWidget::customContextMenuRequested, this,
            [this](QPoint at) { guarded("menu_history_admin", [&] { show_menu(at); }); });
}

void history_actions::show_menu(QPoint at)
{
    // A scroll area reports the menu point in its viewport's coordinates, so the viewport, not the
    // list, maps it to the screen. A menu closed without a choice gives no value, and neither
    // branch below runs.
    const std::optional<store::direction> way = ask_history_way(window_, list_->viewport()->mapToGlobal(at));
    if (way == store::direction::undo)
        guarded("undo_admin", [this] { replay(store::direction::undo); });
    else if (way == store::direction::redo)
        guarded("redo_admin", [this] { replay(store::direction::redo); });
}

void history_actions::replay(store::direction way)
{
    const bool undo = way == store::direction::undo;
    const QString& box_title = undo ? undo_title : redo_title;
    if (store::without_history()) {
        ask_->information(window_, box_title, history_off_text(way));
        return;
    }
    // This copy of the entry serves the whole replay: the texts, the skip and the trash step all
    // speak of the same change, whatever the history's next entry is by then.
    const std::optional<store::change> entry = undo ? store::next_undo() : store::next_redo();
    if (!entry) {
        ask_->information(window_, box_title, nothing_label(way) + u'.');
        return;
    }
    // A change that cannot be replayed may be passed over, so that the ones before it can be.
    const auto offer_skip = [&](const QString& problem) {
        // The answer is the index of the button, so 0 is the skip; any other answer leaves the
        // history as it is.
        if (ask_->choose(window_, box_title, refusal_text(replay_refusal::file, *entry, way, problem),
                         {skip_answer, QStringLiteral("Cancel")}) == 0)
            write_or_tell({*ask_, window_, undo ? "undo_admin" : "redo_admin", box_title}, [&] { return store::skip(*entry); });
    };
    // A change of an unknown kind never gets to replay_with_files; it can only be skipped or left
    // in place.
    if (entry->kind == store::change_kind::unknown) {
        offer_skip(unknown_kind_text(*entry));
        return;
    }
    history_replay replayed;
    try {
        replayed = replay_with_files(*entry, way);
    } catch (const std::exception& error) {
        write_teller{*ask_, window_, undo ? "undo_admin" : "redo_admin", box_title}.tell(error);
        return;
    }
    // A file problem is looked at before the write's result, and it is the only outcome of the
    // replay itself that offers a skip.
    if (replayed.file_problem) {
        offer_skip(*replayed.file_problem);
        return;
    }
    const store::replay_result& done = replayed.done;
    if (done.result != store::write_result::written) {
        // A moved history takes precedence over the row's own state: the box then names the other
        // window even if the row is gone or changed too.
        const replay_refusal why = done.history_moved ? replay_refusal::history_moved
                                   : done.result == store::write_result::gone ? replay_refusal::gone
                                                                              : replay_refusal::changed;
        ask_->information(window_, box_title, refusal_text(why, *entry, way));
        steps_.list_all();
        return;
    }
    // Relisting comes before the choice below, because choose_record can only find a record that
    // has a row in the list.
    steps_.list_all();
    if (done.new_id)
        ask_->information(window_, box_title, new_id_text(*entry, *done.id));
    if (done.id)
        choose_record(*done.id);
    // Made again, a removal again moves the file aside if nothing lists it, the window's form
    // (now showing the shortened record) included.
    if (trashes_again(*entry, way))
        steps_.trash_again(entry->picture, entry->trashed);
}

void history_actions::choose_record(std::int64_t id)
{
    // The cast is unchecked, so the list's model must be the record_list_model itself, with no
    // proxy in between. An id without a row leaves the selection as it is.
    const auto* rows = static_cast<const record_list_model*>(list_->model());
    for (int row = 0; row < rows->rowCount(); ++row) {
        if (rows->record_at(row).id != id)
            continue;
        const QModelIndex index = rows->index(row);
        list_->scrollTo(index);
        list_->setCurrentIndex(index);
        list_->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
        return;
    }
}

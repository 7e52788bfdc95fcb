// The viewer's turn of the picture on show a quarter right (Ctrl+R or r) or left (Ctrl+L or
// l), kept in the archive's history like an editor's, so that an editor's Ctrl+Z takes it back.

#include "viewer/viewer_window.h"

#include "archive/picture_turn.h"
#include "archive/trash.h"
#include "store/history.h"
#include "ui/dialogs.h"
#include "ui/failed_writes.h"
#include "ui/handler_guard.h"

#include <QAction>
#include <QDateTime>

namespace {

const QString turn_title = QStringLiteral("Turn the picture");

}  // namespace

// Each action is added twice: to the window, where its shortcuts work, and to the picture label,
// whose context menu lists it.
void viewer_window::build_turn_keys()
{
    const auto add = [this](const QString& text, QList<QKeySequence> keys, const char* name, quarter_turn turn) {
        auto* action = new QAction(text, this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        image_label_select->addAction(action);
        connect(action, &QAction::triggered, this, [this, turn] { guarded("turn_picture", [&] { turn_picture(turn); }); });
    };
    add(QStringLiteral("Turn right"), {QKeySequence(Qt::CTRL | Qt::Key_R), QKeySequence(Qt::Key_R)}, "action_turn_right",
        quarter_turn::right);
    add(QStringLiteral("Turn left"), {QKeySequence(Qt::CTRL | Qt::Key_L), QKeySequence(Qt::Key_L)}, "action_turn_left",
        quarter_turn::left);
    // The label builds its menu from its own actions, so a right click on the picture does not
    // open the window's menu_ways_out.
    image_label_select->setContextMenuPolicy(Qt::ActionsContextMenu);
}

// Turns the file first and records the turn afterwards. If the recording does not succeed, the
// file is put back, so file and history agree.
void viewer_window::turn_picture(quarter_turn turn)
{
    if (!shown_ || current_path_.isEmpty())
        return;
    const QString path = current_path_;
    // Made once and used for the turn, the history entry and the way back, so that all three name
    // the same file.
    const QString trashed = trash_name_for(path, QDateTime::currentDateTime());
    try {
        turn_stored_picture(path, turn, trashed);
    } catch (const turn_refused& refused) {
        report_handler_error("turn_picture", QString::fromUtf8(refused.what()));
        context_.ask->information(this, turn_title, QStringLiteral("The picture cannot be turned: %1.").arg(refused.reason));
        return;
    } catch (const std::exception& error) {
        report_handler_error("turn_picture", QString::fromUtf8(error.what()));
        context_.ask->information(this, turn_title,
                                  QStringLiteral("The picture was not turned: %1").arg(QString::fromUtf8(error.what())));
        return;
    }
    const stored_fields as_read = fields_as_read(*shown_);
    const std::optional<store::write_result> result = write_or_tell({*context_.ask, this, "turn_picture", turn_title}, [&] {
        // The same fields stand for before and after: a turn changes the file, not the record's
        // fields.
        return store::update_recorded(store::change_kind::turn, shown_->id, as_read, as_read, path, trashed);
    });
    // Not recorded, not turned: the old file comes back.
    if (!result || *result != store::write_result::written) {
        // This covers a missing result as well as one other than written; the message about a
        // changed record is given just for the latter.
        take_turn_back(path, trashed);
        if (result)
            context_.ask->information(this, turn_title,
                                      QStringLiteral("The record was changed or deleted meanwhile; choose it again."));
        return;
    }
    // The path is the same as before, so the picture has to be shown again for the turn to appear.
    show_position(position_);
}

// The editor's turn of the picture in focus a quarter right (Ctrl+R) or left (Ctrl+L): the
// file turned without loss and the turn kept in the history, so that Ctrl+Z puts the old file
// back byte for byte.

#include "editor/editor_window.h"

#include "archive/trash.h"
#include "store/picture_listing.h"
#include "ui/dialogs.h"
#include "ui/failed_writes.h"
#include "ui/handler_guard.h"

#include <QAction>
#include <QDateTime>
#include <QLineEdit>

namespace {

const QString turn_title = QStringLiteral("Turn the picture");

}  // namespace

void editor_window::build_turn_keys()
{
    // Window-wide keys, also named in the picture's own menu (right click or the Menu key).
    const auto add = [this](const QString& text, const QKeySequence& keys, const char* name, quarter_turn turn) {
        auto* action = new QAction(text, this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        image_label_admin->addAction(action);
        connect(action, &QAction::triggered, this, [this, turn] { guarded("turn_picture", [&] { turn_picture(turn); }); });
    };
    add(QStringLiteral("Turn right"), QKeySequence(Qt::CTRL | Qt::Key_R), "action_turn_right_admin", quarter_turn::right);
    add(QStringLiteral("Turn left"), QKeySequence(Qt::CTRL | Qt::Key_L), "action_turn_left_admin", quarter_turn::left);
    image_label_admin->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void editor_window::turn_picture(quarter_turn turn)
{
    const QString path = entry_image_admin->text();
    if (!form_.chosen() || path.isEmpty() || !read_picture_list(form_.chosen()->picture).contains(path)) {
        context_.ask->information(this, turn_title, QStringLiteral("Choose a picture of a record."));
        return;
    }
    if (!may_write_chosen(turn_title))
        return;
    // The old file's name in the trash goes with the change, so that its undo finds it.
    const QString trashed = trash_name_for(path, QDateTime::currentDateTime());
    try {
        turn_stored_picture(path, turn, trashed);
    } catch (const turn_refused& refused) {
        report_handler_error("turn_picture", QString::fromUtf8(refused.what()));
        context_.ask->information(this, turn_title, QStringLiteral("The picture cannot be turned: %1.").arg(refused.reason));
        return;
    } catch (const std::exception& error) {
        report_handler_error("turn_picture", QString::fromUtf8(error.what()));
        context_.ask->information(this, turn_title, QStringLiteral("The picture was not turned: %1").arg(QString::fromUtf8(error.what())));
        return;
    }
    const stored_fields as_read = fields_as_read(*form_.chosen());
    const std::optional<store::write_result> result = write_or_tell({*context_.ask, this, "turn_picture", turn_title}, [&] {
        return store::update_recorded(store::change_kind::turn, form_.chosen()->id, as_read, as_read, path, trashed);
    });
    // Not recorded, not turned: the old file comes back.
    if (!result || *result != store::write_result::written) {
        take_turn_back(path, trashed);
        if (result)
            report_refused(*result, turn_title);
        return;
    }
    show_picture(path);
}

#pragma once

#include "store/write_failure.h"
#include "ui/handler_guard.h"

#include <QString>

#include <exception>
#include <optional>
#include <type_traits>

class QWidget;
class dialogs;

// The box's text for a write that failed: one short sentence with its reason.
QString failed_write_text(const store::write_failure& failure);

// The answers of the box that offers to go on without the history.
inline const QString continue_without_undo = QStringLiteral("Continue without undo");
inline const QString cancel_answer = QStringLiteral("Cancel");

// Where a failed write is told: the window over which its box shows, the box's title, and the
// handler the error output's line names.
struct write_teller {
    dialogs& ask;
    QWidget* parent;
    const char* handler;
    QString box_title;

    // Says why the write failed, in a box and in one line on the error output. When the history
    // alone stood in the way, the box asks whether to go on without undo until the program is
    // closed; true when the person chose to, the history then being off.
    bool tell(const std::exception& error) const;
};

// Runs a write the person asked for. When it fails nothing of it is written: its reason is told
// (write_teller::tell), and nothing is returned. When the history alone stood in the way and
// the person chose to go on without undo, the write is made once more, now without it.
template <class Write>
auto write_or_tell(const write_teller& teller, Write&& write) -> std::optional<std::invoke_result_t<Write&>>
{
    for (;;) {
        try {
            return write();
        } catch (const std::exception& error) {
            if (!teller.tell(error))
                return std::nullopt;
        }
    }
}

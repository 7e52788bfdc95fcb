/*
 * Turns a failed write into a message and, where only the undo history is at fault, offers to
 * carry on without it. tell sorts the error by kind, reports its reason, and returns true only
 * after the history has been switched off.
 */
#include "ui/failed_writes.h"

#include "store/history.h"
#include "ui/dialogs.h"

namespace {

// A reason ends the sentence it stands in; its own full stop would make two.
QString reason_in_sentence(QString reason)
{
    // "No access..." becomes "No access"; a reason made only of full stops ends up empty and reads
    // "unknown error".
    while (reason.endsWith(u'.'))
        reason.chop(1);
    return reason.isEmpty() ? QStringLiteral("unknown error") : reason;
}

}  // namespace

QString failed_write_text(const store::write_failure& failure)
{
    switch (failure.kind) {
    case store::failure_kind::disk_full: return QStringLiteral("The disk is full: nothing was written.");
    case store::failure_kind::history:
        return QStringLiteral("The history of changes cannot be written: %1. Nothing was written.").arg(reason_in_sentence(failure.reason));
    case store::failure_kind::other: break;
    }
    return QStringLiteral("The archive cannot be written: %1. Nothing was written.").arg(reason_in_sentence(failure.reason));
}

bool write_teller::tell(const std::exception& error) const
{
    const store::write_failure failure = store::failure_of(error);
    report_handler_error(handler, failure.reason);
    const QString text = failed_write_text(failure);
    // Going on without history helps only when the history failed and is still in use; otherwise
    // there is nothing to choose.
    if (failure.kind != store::failure_kind::history || store::without_history()) {
        ask.information(parent, box_title, text);
        return false;
    }
    const QString question = text + QStringLiteral("\n\nGo on without undo until Kestrova is closed? The changes made until "
                                                   "then cannot be undone.");
    // Only index 0 agrees: Cancel gives 1 and a box closed without an answer -1.
    if (ask.choose(parent, box_title, question, {continue_without_undo, cancel_answer}) != 0)
        return false;
    store::go_on_without_history();
    return true;
}

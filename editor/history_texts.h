#pragma once

#include "store/history.h"

#include <QString>

// What the editor says about undo and redo: the menu's entries and the boxes' texts.

inline const QString undo_title = QStringLiteral("Undo");
inline const QString redo_title = QStringLiteral("Redo");

// "Undo delete of "Summer trip"", "Redo move of a picture in "Summer trip"": the menu entry
// for a change, its title cut short with an ellipsis.
QString replay_label(const store::change& entry, store::direction way);
// The menu entry when there is nothing to undo or redo.
QString nothing_label(store::direction way);

// Why a replay wrote nothing: the row was deleted or changed meanwhile, another window took the
// change back or made it again first, or the picture's file is not where the change left it.
enum class replay_refusal { gone, changed, history_moved, file };
QString refusal_text(replay_refusal why, const store::change& entry, store::direction way, const QString& file_problem = {});

// The answer that passes over a change undo or redo cannot make.
inline const QString skip_answer = QStringLiteral("Skip this change");
// What stops a change of a kind this version does not know.
QString unknown_kind_text(const store::change& entry);

// A deleted record that came back under another id than its own.
QString new_id_text(const store::change& entry, std::int64_t new_id);

// Undo or redo asked for after the person chose to go on without the history.
QString history_off_text(store::direction way);

#pragma once

#include "store/history.h"

#include <QPoint>

#include <optional>

class QWidget;

// The record list's menu of the archive's history at a point on the screen: the change an
// undo would take back and the one a redo would make again, each disabled when there is none.
// Returns the way chosen, once the menu has closed, so that the change is not made from within
// the menu's own event loop.
std::optional<store::direction> ask_history_way(QWidget* parent, QPoint global_at);

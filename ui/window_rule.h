#pragma once

#include <QString>

class QWidget;

// How child windows live beside the main window.
//
// A child window is a top-level window of its own, not a Qt child of the main window: the
// X11 window managers that minimise a window's transients together with it would otherwise
// hide the child at the very moment the rule below minimises the main window. The main
// window still owns its children: they are destroyed with it.

// Registers the child with the main window, gives it its title and lets it be destroyed
// when it is closed; then minimises the main window. The caller has sized the
// child already and fills it with widgets afterwards.
void open_child_window(QWidget* root, QWidget* child, const QString& title = QStringLiteral("Kestrova"));

// Brings the main window back to its normal state (the editor's and the viewer's Close).
void restore_main_window(QWidget* root);

// Destroys every child window still open; the main window does this as it closes.
void destroy_child_windows(QWidget* root);

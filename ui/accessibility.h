#pragma once

#include <QString>

class QWidget;

// Names a widget for screen readers, with a description where one helps.
void name_for_readers(QWidget* widget, const QString& name, const QString& description = QString());

// Makes a built window usable by keyboard alone and by a screen reader: Enter presses the
// focused button as Space does, Tab leaves a text box instead of typing a tab, the window is
// named by its title (also while it is minimised), and every scroll bar is named after what it
// scrolls.
void keyboard_friendly(QWidget* window);

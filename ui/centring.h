#pragma once

#include <QPoint>
#include <QSize>

class QWidget;

// The size of the screen a window is on (the primary screen for a window not yet shown).
// Every window asks here, so there is one place that decides which screen counts.
QSize screen_size(const QWidget* window = nullptr);

// Top-left corner that centres a w x h window on a sw x sh screen. Fractions are dropped
// toward zero and nothing is clamped, so a window larger than the screen gets a negative corner.
QPoint centred_position(int sw, int sh, int w, int h);

// Gives the window a fixed w x h and centres it on its screen.
void resize_window(QWidget* window, int w, int h);

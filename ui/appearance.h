#pragma once

#include <QColor>
#include <QString>

class QApplication;

// The dark appearance: Fusion with a dark palette and a dark-blue accent, and a style sheet
// for what a palette cannot say (corner radius, hover colours).
void apply_dark_appearance(QApplication& app);

// The keyboard focus ring, drawn only while the keyboard is in use. Against every background
// the program draws a control on it keeps at least the 3:1 contrast that WCAG 2.1 asks of
// what shows a control's state.
inline const QColor focus_ring_colour{0xff, 0xff, 0xff};
inline constexpr double least_focus_contrast = 3.0;
// WCAG 2.1 relative luminance of an sRGB colour, and the contrast ratio of two colours.
double relative_luminance(const QColor& colour);
double contrast_ratio(const QColor& a, const QColor& b);

// Style sheet of a push button with its own colours; radius in pixels.
QString button_style(const QString& background, const QString& hover, const QString& text = QString(),
                     int radius = 5, int font_px = 0);

// Helvetica at a pixel size: every size of the program is in pixels, fonts included.
class QFont;
QFont helvetica(int pixel_size);


#pragma once

#include <QString>

class QLineEdit;
class QTextEdit;

// A title or description can be megabytes long (another program, or a paste, can put that in
// the table). Qt lays out a line entry's whole text at every paint, and wraps a paragraph that
// has no place to break in time that grows with the square of its length, so a window given
// such a text whole stops answering for seconds to minutes. Widgets are given a prefix of it;
// the form keeps the rest and writes it back after whatever the widget holds.
inline constexpr qsizetype entry_shown_length = 2000;
inline constexpr qsizetype box_shown_length = 20000;

// A run longer than this with no blank is wrapped anywhere, not at word boundaries.
inline constexpr qsizetype longest_unbroken_run = 200;

struct text_parts {
    QString shown;  // at most the limit, never ending inside a surrogate pair
    QString rest;   // shown + rest is the whole text
};
text_parts split_for_showing(const QString& text, qsizetype limit);

// Whether the text holds more than longest characters in a row without white space.
bool has_unbroken_run(const QString& text, qsizetype longest = longest_unbroken_run);

// Puts the shown part of text in the widget and returns the rest. When a rest is left, the
// widget's tooltip says how much of the text it shows. A text box wraps anywhere when the
// shown part has a long run without a blank, else at word boundaries.
QString show_bounded(QLineEdit* entry, const QString& text);
QString show_bounded(QTextEdit* box, const QString& text);

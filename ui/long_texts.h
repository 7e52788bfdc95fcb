#pragma once

#include <QString>

class QLineEdit;
class text_box;

// A title or description can be megabytes long (another program, or a paste, can put that in
// the table). A text box lays its text out a paragraph at a time and only as far as it is seen,
// so it holds megabytes whole; but one paragraph is laid out whole, in time that grows with its
// length, building the document takes time for every paragraph, and an entry lays out its
// whole text as one line. Beyond these limits a widget is given a beginning of the text and
// says on a line of its own how much it was not given; the form keeps the rest and writes it
// back after whatever the widget holds.
inline constexpr qsizetype entry_shown_length = 64 * 1024;
inline constexpr qsizetype box_shown_length = 2 * 1024 * 1024;
inline constexpr qsizetype box_longest_paragraph = 256 * 1024;
inline constexpr qsizetype box_most_paragraphs = 32 * 1024;

// A run longer than this with no blank is wrapped anywhere, not at word boundaries: Qt looks
// for a word boundary to the end of such a run for every line it wraps.
inline constexpr qsizetype longest_unbroken_run = 200;

struct text_parts {
    QString shown;  // never ending inside a surrogate pair
    QString rest;   // shown + rest is the whole text
};
// The longest beginning of text of at most limit characters in which no paragraph is longer
// than longest_paragraph and which has at most most_paragraphs paragraphs (-1: no such limit).
text_parts split_for_showing(const QString& text, qsizetype limit, qsizetype longest_paragraph = -1,
                             qsizetype most_paragraphs = -1);

// Whether the text holds more than longest characters in a row without white space.
bool has_unbroken_run(const QString& text, qsizetype longest = longest_unbroken_run);

// What the line under a widget says when the widget shows only the beginning of a text.
QString not_shown_note(const text_parts& parts);

// Puts the shown part of text in the widget and returns the rest. When a rest is left, a line
// in the widget says how much of the text it does not show. A text box wraps anywhere when the
// shown part has a long run without a blank, else at word boundaries.
QString show_bounded(QLineEdit* entry, const QString& text);
QString show_bounded(text_box* box, const QString& text);

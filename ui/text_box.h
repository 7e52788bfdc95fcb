#pragma once

#include <QPlainTextEdit>

class QLabel;

// A multi-line text box that lays its text out a paragraph at a time and only as far as it is
// seen, so a text of megabytes opens as fast as the part in view. Below the text it can show
// one line of its own, a note about the text (how much of it the box was not given).
class text_box : public QPlainTextEdit {
public:
    explicit text_box(QWidget* parent = nullptr);

    // Gives the box a text to show. A text too long to fit has its scroll bar from the start:
    // one that comes only after a paragraph has been laid out narrows the box, and the
    // paragraph is laid out a second time.
    void show_text(const QString& text);

    // Shows note on its own line under the text, or no line when note is empty.
    void set_note(const QString& note);
    QLabel* note_line() const { return note_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place_note();
    bool surely_overflows(const QString& text) const;

    QLabel* note_ = nullptr;
};

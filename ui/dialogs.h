#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

class QWidget;

// How wide a window must be for a window manager to show its whole title: the title's text
// width and the title bar's height (icon, three buttons and the room around the title).
int width_for_title(int title_text_width, int title_bar_height);
// The same for a title measured in the title bar's font, bold.
int width_for_title(const QString& title);

// The file dialog's size on a screen with this much room: wide enough for its four columns.
QSize file_dialog_size(QSize available);
// A window of this size centred over another window's frame, kept whole on the screen.
QRect centred_on(const QRect& over, QSize size, const QRect& available);

// How many items an information list shows in its text; more go into a list that scrolls.
inline constexpr qsizetype listed_in_text = 10;

// Everything a person answers goes through here, so that tests can script the answers.
class dialogs {
public:
    virtual ~dialogs() = default;
    virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
    // true for "yes".
    virtual bool question(QWidget* parent, const QString& title, const QString& text) = 0;
    // A question with named answers, the last of them the one Escape gives: the index of the
    // answer chosen, -1 when the box was closed without one. Works before any window exists.
    virtual int choose(QWidget* parent, const QString& title, const QString& text, const QStringList& answers) = 0;
    // An information box with a text and a line for each item; beyond listed_in_text items they
    // stand in a list that scrolls, so none is cut off. By default the items follow the text.
    virtual void information_list(QWidget* parent, const QString& title, const QString& text, const QStringList& items);
    // The chosen path, or an empty text when the user cancelled.
    virtual QString open_file(QWidget* parent, const QString& folder, const QString& title,
                              const QString& filters) = 0;
    // The chosen paths in the order the dialog gives them; none when the user cancelled.
    virtual QStringList open_files(QWidget* parent, const QString& folder, const QString& title,
                                   const QString& filters) = 0;
};

// The toolkit's standard modal boxes and file dialog.
class standard_dialogs final : public dialogs {
public:
    void information(QWidget* parent, const QString& title, const QString& text) override;
    void information_list(QWidget* parent, const QString& title, const QString& text, const QStringList& items) override;
    bool question(QWidget* parent, const QString& title, const QString& text) override;
    int choose(QWidget* parent, const QString& title, const QString& text, const QStringList& answers) override;
    QString open_file(QWidget* parent, const QString& folder, const QString& title,
                      const QString& filters) override;
    QStringList open_files(QWidget* parent, const QString& folder, const QString& title,
                           const QString& filters) override;
};

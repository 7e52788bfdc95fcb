#pragma once

#include "archive/export_pictures.h"

#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

class QPrinter;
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

// Where an export goes and what it does with the pictures.
struct export_choice {
    QString folder;
    export_options options;
};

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
    // The chosen path, or an empty text when the user cancelled.
    virtual QString open_file(QWidget* parent, const QString& folder, const QString& title,
                              const QString& filters) = 0;
    // The chosen paths in the order the dialog gives them; none when the user cancelled.
    virtual QStringList open_files(QWidget* parent, const QString& folder, const QString& title,
                                   const QString& filters) = 0;
    // The ways out of the archive. A seam that does not offer them answers as a person who
    // cancelled would.
    // The folder to export into and the options; nothing when the user cancelled.
    virtual std::optional<export_choice> choose_export(QWidget* parent, const QString& title, const QString& folder);
    // The path to save a new file at, suggested first; an empty text when the user cancelled.
    virtual QString save_file(QWidget* parent, const QString& suggested, const QString& title, const QString& filters);
    // The print dialog for the printer; true when the user chose to print.
    virtual bool print_setup(QWidget* parent, QPrinter& printer, const QString& title);
};

// The toolkit's standard modal boxes and file dialog.
class standard_dialogs final : public dialogs {
public:
    void information(QWidget* parent, const QString& title, const QString& text) override;
    bool question(QWidget* parent, const QString& title, const QString& text) override;
    int choose(QWidget* parent, const QString& title, const QString& text, const QStringList& answers) override;
    QString open_file(QWidget* parent, const QString& folder, const QString& title,
                      const QString& filters) override;
    QStringList open_files(QWidget* parent, const QString& folder, const QString& title,
                           const QString& filters) override;
    std::optional<export_choice> choose_export(QWidget* parent, const QString& title, const QString& folder) override;
    QString save_file(QWidget* parent, const QString& suggested, const QString& title, const QString& filters) override;
    bool print_setup(QWidget* parent, QPrinter& printer, const QString& title) override;
};

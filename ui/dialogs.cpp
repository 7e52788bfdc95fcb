#include "ui/dialogs.h"

#include "ui/export_dialog.h"

#include <QPrintDialog>
#include <QPrinter>

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QStyle>
#include <QTimer>
#include <QTreeView>

int width_for_title(int title_text_width, int title_bar_height)
{
    // The icon and the three buttons are each about as wide as the bar is high; the fifth
    // share is the room a window manager leaves around the title.
    return title_text_width + 5 * title_bar_height;
}

int width_for_title(const QString& title)
{
    // Window managers draw the title in a bold face of the title bar's font.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    return width_for_title(QFontMetrics(font).horizontalAdvance(title),
                           QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight));
}

QSize file_dialog_size(QSize available)
{
    const QSize wanted(960, 600);
    return wanted.boundedTo(available * 9 / 10);
}

QRect centred_on(const QRect& over, QSize size, const QRect& available)
{
    QRect placed(QPoint(), size);
    placed.moveCenter(over.center());
    // Kept on the screen whole, the top-left corner winning where it cannot be.
    placed.moveLeft(std::max(available.left(), std::min(placed.left(), available.right() + 1 - size.width())));
    placed.moveTop(std::max(available.top(), std::min(placed.top(), available.bottom() + 1 - size.height())));
    return placed;
}

namespace {

// A message box sizes itself to its text and buttons alone; a strut as wide as the title
// needs keeps the title whole in the title bar.
int run_box(QMessageBox& box)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid) {
        const QMargins margins = grid->contentsMargins();
        const int strut = width_for_title(box.windowTitle()) - margins.left() - margins.right();
        grid->addItem(new QSpacerItem(strut, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
    return box.exec();
}

QRect available_geometry(const QWidget* parent)
{
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
}

// The dialog gives its Size, Type and Date columns the width of short samples of its own, so a
// type's longer name or a date with a four-digit year comes out cut. They take the width of
// what they show, and the name column the rest. Set once the dialog is shown, after it has
// put back the column widths it remembers.
void fit_columns(QFileDialog& dialog)
{
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view)
        return;
    QHeaderView* header = view->header();
    header->setStretchLastSection(false);
    for (int column = 1; column < header->count(); ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
}

// The chosen files, none when the user cancelled.
QStringList run_file_dialog(QWidget* parent, const QString& folder, const QString& title, const QString& filters,
                            QFileDialog::FileMode mode)
{
    QFileDialog dialog(parent, title, folder, filters);
    dialog.setFileMode(mode);
    dialog.setViewMode(QFileDialog::Detail);
    // Its own default size cuts off the Size and Type columns.
    const QRect available = available_geometry(parent);
    const QRect over = parent ? parent->window()->frameGeometry() : available;
    dialog.setGeometry(centred_on(over, file_dialog_size(available.size()), available));
    QTimer::singleShot(0, &dialog, [&dialog] { fit_columns(dialog); });
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

}  // namespace

void standard_dialogs::information(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    run_box(box);
}

bool standard_dialogs::question(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    return run_box(box) == QMessageBox::Yes;
}

int standard_dialogs::choose(QWidget* parent, const QString& title, const QString& text, const QStringList& answers)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::NoButton, parent);
    QList<QAbstractButton*> buttons;
    for (const QString& answer : answers)
        buttons << box.addButton(answer, buttons.size() + 1 == answers.size() ? QMessageBox::RejectRole
                                                                               : QMessageBox::AcceptRole);
    if (!buttons.isEmpty()) {
        box.setDefaultButton(qobject_cast<QPushButton*>(buttons.first()));
        box.setEscapeButton(buttons.last());
    }
    run_box(box);
    return static_cast<int>(buttons.indexOf(box.clickedButton()));
}

QString standard_dialogs::open_file(QWidget* parent, const QString& folder, const QString& title,
                                    const QString& filters)
{
    return run_file_dialog(parent, folder, title, filters, QFileDialog::ExistingFile).value(0);
}

QStringList standard_dialogs::open_files(QWidget* parent, const QString& folder, const QString& title,
                                         const QString& filters)
{
    return run_file_dialog(parent, folder, title, filters, QFileDialog::ExistingFiles);
}

std::optional<export_choice> dialogs::choose_export(QWidget*, const QString&, const QString&)
{
    return std::nullopt;
}

QString dialogs::save_file(QWidget*, const QString&, const QString&, const QString&)
{
    return {};
}

bool dialogs::print_setup(QWidget*, QPrinter&, const QString&)
{
    return false;
}

std::optional<export_choice> standard_dialogs::choose_export(QWidget* parent, const QString& title, const QString& folder)
{
    return run_export_dialog(parent, title, folder);
}

QString standard_dialogs::save_file(QWidget* parent, const QString& suggested, const QString& title,
                                    const QString& filters)
{
    QFileDialog dialog(parent, title, suggested, filters);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.selectFile(suggested);
    const QRect available = available_geometry(parent);
    const QRect over = parent ? parent->window()->frameGeometry() : available;
    dialog.setGeometry(centred_on(over, file_dialog_size(available.size()), available));
    QTimer::singleShot(0, &dialog, [&dialog] { fit_columns(dialog); });
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

bool standard_dialogs::print_setup(QWidget* parent, QPrinter& printer, const QString& title)
{
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(title);
    dialog.setAccessibleName(title);
    return dialog.exec() == QDialog::Accepted;
}

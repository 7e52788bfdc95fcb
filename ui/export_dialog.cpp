/*
 * Builds a modal form for an export and turns its fields into an export_choice. The constructor
 * creates the widgets and wires the buttons, choose_folder writes a picked folder back into the
 * text field, and choice reads the fields as they stand. run_export_dialog ties these together and
 * gives a result only for an accepted dialog with a folder in it.
 */
#include "ui/export_dialog.h"

#include "ui/accessibility.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

export_dialog::export_dialog(QWidget* parent, const QString& title, const QString& folder) : QDialog(parent)
{
    setObjectName(QStringLiteral("dialog_export"));
    setWindowTitle(title);
    name_for_readers(this, title);
    auto* form = new QFormLayout;

    entry_folder_export = new QLineEdit(folder, this);
    entry_folder_export->setObjectName(QStringLiteral("entry_folder_export"));
    name_for_readers(entry_folder_export, QStringLiteral("Folder to export into"));
    auto* button_choose = new QPushButton(QStringLiteral("Choose…"), this);
    button_choose->setObjectName(QStringLiteral("button_choose_folder_export"));
    name_for_readers(button_choose, QStringLiteral("Choose the folder"));
    connect(button_choose, &QPushButton::clicked, this, &export_dialog::choose_folder);
    auto* folder_row = new QHBoxLayout;
    folder_row->addWidget(entry_folder_export, 1);
    folder_row->addWidget(button_choose);
    auto* folder_label = new QLabel(QStringLiteral("&Folder:"), this);
    // The buddy makes the label's mnemonic, Alt+F, move the focus to the text field, as a label
    // takes no focus itself.
    folder_label->setBuddy(entry_folder_export);
    form->addRow(folder_label, folder_row);

    combo_size_export = new QComboBox(this);
    combo_size_export->setObjectName(QStringLiteral("combo_size_export"));
    name_for_readers(combo_size_export, QStringLiteral("Pictures"));
    // The item's data is the long side in pixels that choice() reads back, with 0 standing for no
    // resizing. The shown text can change without touching that.
    combo_size_export->addItem(QStringLiteral("As stored"), 0);
    for (const int side : export_long_sides)
        combo_size_export->addItem(QStringLiteral("Fitted to %1 pixels, as JPEG for sending").arg(side), side);
    auto* size_label = new QLabel(QStringLiteral("&Pictures:"), this);
    size_label->setBuddy(combo_size_export);
    form->addRow(size_label, combo_size_export);

    check_places_export = new QCheckBox(QStringLiteral("&Leave out where the photos were taken"), this);
    check_places_export->setObjectName(QStringLiteral("check_places_export"));
    // Given separately because the visible text holds an ampersand for its mnemonic.
    name_for_readers(check_places_export, QStringLiteral("Leave out where the photos were taken"));
    form->addRow(check_places_export);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Only the text changes; the button keeps its accept role, so accepted is still emitted.
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Export"));
    name_for_readers(buttons->button(QDialogButtonBox::Ok), QStringLiteral("Export"));
    name_for_readers(buttons->button(QDialogButtonBox::Cancel), QStringLiteral("Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addWidget(buttons);
}

void export_dialog::choose_folder()
{
    // A cancelled folder dialog returns an empty text, and the folder already entered then stays.
    const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("Export into"), entry_folder_export->text());
    if (!chosen.isEmpty())
        entry_folder_export->setText(chosen);
}

export_choice export_dialog::choice() const
{
    // Surrounding spaces and redundant separators go: " /home/a//b/ " becomes "/home/a/b". A blank
    // field stays empty, which run_export_dialog relies on.
    return {QDir::cleanPath(entry_folder_export->text().trimmed()),
            {combo_size_export->currentData().toInt(), check_places_export->isChecked()}};
}

std::optional<export_choice> run_export_dialog(QWidget* parent, const QString& title, const QString& folder)
{
    export_dialog dialog(parent, title, folder);
    // Closing the dialog only hides it, so its fields can still be read after exec. Accepting with
    // a blank folder counts as a cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.choice().folder.isEmpty())
        return std::nullopt;
    return dialog.choice();
}

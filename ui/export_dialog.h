#pragma once

#include "ui/dialogs.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;

// The toolkit's dialog behind dialogs::choose_export: the folder (typed, or chosen with
// "Choose…"), the pictures as stored or fitted to a long side, and "Leave out where the
// photos were taken".
class export_dialog : public QDialog {
public:
    export_dialog(QWidget* parent, const QString& title, const QString& folder);
    export_choice choice() const;

private:
    void choose_folder();

    QLineEdit* entry_folder_export = nullptr;
    QComboBox* combo_size_export = nullptr;
    QCheckBox* check_places_export = nullptr;
};

std::optional<export_choice> run_export_dialog(QWidget* parent, const QString& title, const QString& folder);

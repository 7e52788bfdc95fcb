#include "ui/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

void standard_dialogs::information(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::information(parent, title, text);
}

bool standard_dialogs::question(QWidget* parent, const QString& title, const QString& text)
{
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

QString standard_dialogs::open_file(QWidget* parent, const QString& folder, const QString& title,
                                    const QString& filters)
{
    return QFileDialog::getOpenFileName(parent, title, folder, filters);
}

#pragma once

#include <QString>

class QWidget;

// Everything a person answers goes through here, so that tests can script the answers.
class dialogs {
public:
    virtual ~dialogs() = default;
    virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
    // true for "yes".
    virtual bool question(QWidget* parent, const QString& title, const QString& text) = 0;
    // The chosen path, or an empty text when the user cancelled.
    virtual QString open_file(QWidget* parent, const QString& folder, const QString& title,
                              const QString& filters) = 0;
};

// The toolkit's standard modal boxes and file dialog.
class standard_dialogs final : public dialogs {
public:
    void information(QWidget* parent, const QString& title, const QString& text) override;
    bool question(QWidget* parent, const QString& title, const QString& text) override;
    QString open_file(QWidget* parent, const QString& folder, const QString& title,
                      const QString& filters) override;
};

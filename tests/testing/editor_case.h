#pragma once

#include "editor/editor_window.h"
#include "tests/testing/fixture.h"
#include "tests/testing/scripted_dialogs.h"
#include "tests/testing/widgets.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QPlainTextEdit>

// One editor in a fresh working directory, driven through its named widgets, with a folder
// src/ for pictures to import from.
struct editor_case {
    work_dir dir;
    QWidget root;
    scripted_dialogs ask;
    QPointer<editor_window> editor;

    editor_case()
    {
        QDir().mkpath(QStringLiteral("src"));
        root.show();
        editor = new editor_window({&root, &ask});
    }
    ~editor_case() { delete editor.data(); }

    template <class T>
    T* find(const char* name) const { return ::find<T>(editor, name); }
    QLineEdit* entry(const char* name) const { return find<QLineEdit>(name); }
    QString text(const char* name) const { return entry(name)->text(); }
    QString counter() const { return find<QLabel>("label_number_image_admin")->text(); }
    picture_label* picture() const { return settled(find<picture_label>("image_label_admin")); }
    QListView* list() const { return find<QListView>("listbox_list_record_admin"); }
    QStringList rows() const { return list_titles(list()); }

    void click(const char* name) { find<QPushButton>(name)->click(); }
    void type(const char* name, const QString& text)
    {
        entry(name)->clear();
        QTest::keyClicks(entry(name), text);
    }
    void describe(const QString& text) { find<QPlainTextEdit>("textbox_admin")->setPlainText(text); }
    void choose(const QString& title) { click_row(list(), title); }

    // A picture outside the archive, ready to be chosen in the file dialog.
    QString source(const QString& name, QSize size = {640, 480}, QColor colour = QColor(40, 90, 160))
    {
        const QString path = dir.path(QStringLiteral("src/") + name);
        write_test_picture(path, size, colour);
        return path;
    }
    // Chooses the files in the file dialog (none: the dialog is cancelled) and waits until
    // the import has ended.
    void import_all(const QStringList& chosen)
    {
        ask.file_choices.push_back(chosen);
        click("button_add_image_admin");
        wait_for_import();
    }
    void import(const QString& chosen) { import_all(chosen.isEmpty() ? QStringList() : QStringList{chosen}); }
    void wait_for_import() { wait_for_import_in(editor); }
    static void wait_for_import_in(const editor_window* window)
    {
        QTRY_VERIFY_WITH_TIMEOUT(!window->importing(), 120000);
    }
};

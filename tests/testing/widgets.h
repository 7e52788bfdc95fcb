#pragma once

#include <QListView>
#include <QString>
#include <QStringList>
#include <QWidget>

// A named widget of a window; a missing one ends the test program, as no test can go on.
template <class T>
T* find(const QWidget* window, const char* name)
{
    T* widget = window->findChild<T*>(QString::fromLatin1(name));
    if (!widget)
        qFatal("no widget %s", name);
    return widget;
}

class picture_label;

// The label once the picture it was last asked for is on show; pictures are decoded on a
// worker, so a test waits for them as a person does.
picture_label* settled(picture_label* label);

// The titles of the records a record list shows, top to bottom.
QStringList list_titles(const QListView* list);

// Clicks the row of the record with this title, as a person would.
void click_row(QListView* list, const QString& title);
void click_first_row(QListView* list);

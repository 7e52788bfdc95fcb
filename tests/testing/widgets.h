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

// The titles of the records a record list shows, top to bottom.
QStringList list_titles(const QListView* list);

// Clicks the row of the record with this title, as a person would.
void click_row(QListView* list, const QString& title);
void click_first_row(QListView* list);

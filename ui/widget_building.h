#pragma once

#include <Qt>
#include <QString>

class QFrame;
class QGridLayout;
class QListView;
class QWidget;
class record_list_model;

// A frame with its name and, when given, its own background colour.
QFrame* coloured_frame(const char* name, QWidget* parent, const QString& colour = QString());

// A grid with no spacing and pad_x, pad_y of empty space around what it holds.
QGridLayout* tight_grid(QWidget* parent, int pad_x = 0, int pad_y = 0);

// Puts a widget into a grid cell with pad_x and pad_y of empty space on both sides of it,
// the way a cell's padding works in the program's layouts.
void place(QGridLayout* grid, QWidget* widget, int row, int column, int pad_x, int pad_y, int row_span = 1,
           int column_span = 1, Qt::Alignment align = {});

// The record list of the editor and the chooser: one row selected at a time, background #333,
// text #ccc, rows not elided (a row longer than the list shows its beginning), its own
// scroll bars hidden.
QListView* record_list(const char* name, record_list_model* model, QWidget* parent);

// The height at which a record list shows exactly this many rows, measured from the rows the
// list really draws.
int list_height_for_rows(QListView* list, int rows);

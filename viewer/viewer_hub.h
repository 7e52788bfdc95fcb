#pragma once

#include "store/archive_record.h"

#include <QPointer>
#include <QWidget>

class viewer_window;

// What exists once for the whole program between the viewers and the choosers: the viewer
// opened last. A chooser shows its choice in the viewer it was opened from while that one is
// open, else in the viewer opened last; each viewer keeps the record it shows. The pointers
// empty themselves when their viewer is destroyed, so a chooser that outlives its viewer never
// writes into a destroyed widget.
struct viewer_hub {
    QPointer<QWidget> current_viewer;

    viewer_window* viewer() const;
    // A row chosen in a chooser: shown in opened_from if it is still open, else in the viewer
    // opened last, which decodes ahead the pictures named in beside (the first pictures of the
    // rows next to it). Returns whether a viewer showed it.
    bool show_choice(const archive_record& record, QWidget* opened_from, const QStringList& beside = {});
};

#pragma once

#include "store/archive_record.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class viewer_window;

// What exists once for the whole program between the viewers and the choosers: the record
// chosen last in any chooser, and the viewer that choosers show it in, which is the viewer
// opened last. The pointer empties itself when that viewer is destroyed, so a chooser that
// outlives its viewer never writes into a destroyed widget.
struct viewer_hub {
    std::optional<archive_record> selected_item_s;
    QPointer<QWidget> current_viewer;

    viewer_window* viewer() const;
    // A row chosen in a chooser: remembered, and shown in the current viewer if one is open.
    // Returns whether a viewer showed it.
    bool show_choice(const archive_record& record);
};

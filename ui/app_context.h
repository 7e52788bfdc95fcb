#pragma once

class QWidget;
class dialogs;

// What every child window is given: the main window, which it minimises and restores, and
// the seam through which it asks the person.
struct app_context {
    QWidget* root = nullptr;
    dialogs* ask = nullptr;
};

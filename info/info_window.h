#pragma once

#include "ui/app_context.h"

#include <QWidget>

// What the program is. It holds nothing, reads nothing and has no Close button: the window
// manager closes it, and the main window stays minimised.
class info_window : public QWidget {
    Q_OBJECT
public:
    explicit info_window(app_context context);

    static const QString about_text;
};

#pragma once

#include "shell/database_check.h"
#include "ui/app_context.h"
#include "viewer/viewer_hub.h"

#include <QWidget>

class QLabel;
class QPushButton;

// The main window: the wallpaper above the four buttons that open the editor, the viewer and
// Info, and end the program. Start-up builds it in steps (see startup.cpp).
class main_window : public QWidget {
    Q_OBJECT
public:
    // Title, icon, background, fixed size and place.
    main_window(dialogs& ask, const QIcon& icon);

    // The wallpaper scaled to exactly 700 x 467; throws when it cannot be read.
    void show_wallpaper(const QString& path);
    void build_buttons();

    void open_admin();
    void open_window();
    void open_info();

    // Takes the check of the database begun after the first paint, waiting for it when it is
    // under way. False when the damaged file stays: the program then reports it as start-up
    // does and ends.
    bool take_database_check();
    // How long after its first paint the window begins the check of the database.
    static constexpr int check_after_paint_ms = 250;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    app_context context() { return {this, &ask_}; }

    dialogs& ask_;
    database_check check_{ask_};
    bool check_begun_ = false;
    viewer_hub hub_;
    QLabel* my_label = nullptr;
};

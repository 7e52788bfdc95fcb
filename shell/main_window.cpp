/*
 * Builds the main window, a wallpaper above a row of four buttons, and opens the other windows
 * from it. The constructor lays out the grid that show_wallpaper and build_buttons later fill, so
 * both rely on it. The first paint schedules the database check, and its finding is taken when the
 * check ends or when Open or Admin is pressed, whichever is sooner. A failed take ends the program
 * with code 1, while closing the window quits it normally.
 */
#include "shell/main_window.h"

#include "editor/editor_window.h"
#include "info/info_window.h"
#include "ui/accessibility.h"
#include "ui/appearance.h"
#include "ui/centring.h"
#include "ui/handler_guard.h"
#include "pictures/picture_loading.h"
#include "ui/window_rule.h"
#include "shell/startup_error.h"
#include "viewer/viewer_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

#include <stdexcept>

namespace {

// With the padding on both sides the label is 740 by 507, the full width of the window, and leaves
// 59 of its 566 pixels of height for the buttons and the spacing.
constexpr QSize wallpaper_size{700, 467};
constexpr int wallpaper_padding = 20;

}  // namespace

main_window::main_window(dialogs& ask, const QIcon& icon) : ask_(ask)
{
    setObjectName(QStringLiteral("root"));
    setWindowTitle(QStringLiteral("Kestrova"));
    setWindowIcon(icon);
    setStyleSheet(QStringLiteral("main_window { background-color: #222; }"));
    // A plain QWidget subclass does not paint its style sheet's background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    resize_window(this, 740, 566);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(5);
    for (int column = 0; column < 4; ++column)
        grid->setColumnStretch(column, 1);
    // Row 2 stays empty and takes up spare height, so the wallpaper and the buttons keep to the
    // top.
    grid->setRowStretch(2, 1);
    // The signal is emitted on a worker thread; as this window lives on another, the slot is
    // queued and runs there, where it may show a dialog.
    connect(&check_, &database_check::ended, this, &main_window::take_database_check);
}

void main_window::show_wallpaper(const QString& path)
{
    const shown_picture wallpaper = load_stretched(path, wallpaper_size, devicePixelRatioF());
    if (!wallpaper.ok())
        throw std::runtime_error(QStringLiteral("cannot read the wallpaper %1: %2").arg(path, wallpaper.problem).toStdString());
    my_label = new QLabel(this);
    my_label->setObjectName(QStringLiteral("my_label"));
    name_for_readers(my_label, QStringLiteral("Wallpaper"), QStringLiteral("A night sea under the moon"));
    my_label->setContentsMargins(wallpaper_padding, wallpaper_padding, wallpaper_padding, wallpaper_padding);
    my_label->setPixmap(QPixmap::fromImage(wallpaper.image));
    my_label->setFixedSize(wallpaper_size.width() + 2 * wallpaper_padding,
                           wallpaper_size.height() + 2 * wallpaper_padding);
    // Spans all four columns, so each button below stands centred in a quarter of the width.
    static_cast<QGridLayout*>(layout())->addWidget(my_label, 0, 0, 1, 4);
}

void main_window::build_buttons()
{
    struct button_plan {
        const char* name;
        const char* text;
        int column;
        const char* hover;
        void (main_window::*action)();
        const char* handler;
    };
    // Created in this order; Tab follows them left to right (below).
    const button_plan buttons[] = {
        {"button_open_window", "Open", 1, "#333", &main_window::open_window, "open_window"},
        {"button_open_admin", "Admin", 0, "#333", &main_window::open_admin, "open_admin"},
        {"button_open_info", "Info", 2, "#333", &main_window::open_info, "open_info"},
        {"button_close_info", "Close", 3, "green", nullptr, "close"},
    };
    auto* grid = static_cast<QGridLayout*>(layout());
    for (const button_plan& plan : buttons) {
        auto* button = new QPushButton(QString::fromLatin1(plan.text), this);
        button->setObjectName(QString::fromLatin1(plan.name));
        button->setFixedWidth(70);
        button->setFont(helvetica(18));
        button->setStyleSheet(button_style(QStringLiteral("#222"), QString::fromLatin1(plan.hover), QStringLiteral("#ddd")));
        grid->addWidget(button, 1, plan.column, Qt::AlignHCenter | Qt::AlignTop);
        // Close has no action in the table and goes to QWidget::close, which leads to closeEvent;
        // the others run through connect_guarded under their handler name.
        if (plan.action)
            connect_guarded(button, &QPushButton::clicked, this, plan.handler, plan.action);
        else
            connect(button, &QPushButton::clicked, this, &QWidget::close);
    }
    // Tab follows the buttons as they stand, left to right.
    QWidget* previous = nullptr;
    // Needed because the creation order differs from the columns: Open is made first but stands
    // second. These names must match the table above, since findChild gives null for one it does
    // not find.
    for (const char* name : {"button_open_admin", "button_open_window", "button_open_info", "button_close_info"}) {
        auto* button = findChild<QPushButton*>(QString::fromLatin1(name));
        if (previous)
            setTabOrder(previous, button);
        previous = button;
    }
    keyboard_friendly(this);
}

void main_window::open_admin()
{
    // Waits here if the check is still running, so the editor does not open on a database whose
    // damage is not yet settled.
    if (take_database_check())
        new editor_window(context());
}

void main_window::open_window()
{
    if (take_database_check())
        new viewer_window(context(), hub_);
}

bool main_window::take_database_check()
{
    try {
        // Called from the ended signal and from both buttons; once a take has succeeded, further
        // calls cost nothing and give true.
        check_.take(this);
        return true;
    } catch (const startup_error& error) {
        std::fprintf(stderr, "kestrova: %s\n", error.what());
        // exit only asks the event loop to end and then returns, so the false below is what keeps
        // the caller from opening its window.
        QCoreApplication::exit(1);
        return false;
    }
}

bool main_window::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // The check reads the whole file: begun a moment after the first paint, once the X server
    // and the window manager have put the window on the screen, it takes nothing from them.
    if (event->type() == QEvent::Paint && !check_begun_) {
        // Paint events keep coming, and the flag lets just the first start a timer. With check_ as
        // its context, the timer's call is dropped if that object is gone.
        check_begun_ = true;
        QTimer::singleShot(check_after_paint_ms, &check_, &database_check::begin);
    }
    return handled;
}

void main_window::open_info()
{
    // Opens without taking the check's finding, so it neither waits for the check nor fails with
    // it.
    new info_window(context());
}

void main_window::closeEvent(QCloseEvent* event)
{
    // Closing the main window ends the program and takes every other window with it.
    destroy_child_windows(this);
    event->accept();
    // Asks the event loop to end with code 0.
    QCoreApplication::quit();
}

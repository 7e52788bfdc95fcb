/*
 * Places a window in the middle of its screen, using whole-pixel corners.
 */
#include "ui/centring.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

QSize screen_size(const QWidget* window)
{
    QScreen* screen = window ? window->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize();
}

QPoint centred_position(int sw, int sh, int w, int h)
{
    // Halved as doubles, so that only the final result is cut: 1920 and 801 give 559.5, hence 559,
    // where integer halves would give 560.
    const double x = sw / 2.0 - w / 2.0;
    const double y = sh / 2.0 - h / 2.0;
    return {static_cast<int>(x), static_cast<int>(y)};
}

void resize_window(QWidget* window, int w, int h)
{
    const QSize screen = screen_size(window);
    window->setFixedSize(w, h);
    window->move(centred_position(screen.width(), screen.height(), w, h));
}

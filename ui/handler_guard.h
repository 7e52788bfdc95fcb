#pragma once

#include <QObject>
#include <QString>

#include <exception>
#include <functional>

// Writes one diagnostic line to standard error: the program, the handler and the cause.
void report_handler_error(const char* handler, const QString& cause);

// Runs a handler body so that no exception reaches Qt's event loop: an error ends the
// handler at the failing step, is reported on standard error, and the program goes on.
template <class Body>
void guarded(const char* handler, Body&& body) noexcept
{
    try {
        std::forward<Body>(body)();
    } catch (const std::exception& error) {
        report_handler_error(handler, QString::fromUtf8(error.what()));
    } catch (...) {
        report_handler_error(handler, QStringLiteral("unknown error"));
    }
}

// connect() for a handler that takes no arguments: the member function runs inside the guard.
template <class Sender, class Signal, class Window>
QMetaObject::Connection connect_guarded(Sender* sender, Signal signal, Window* window, const char* handler,
                                        void (Window::*member)())
{
    return QObject::connect(sender, signal, window,
                            [window, handler, member] { guarded(handler, [&] { (window->*member)(); }); });
}

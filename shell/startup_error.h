#pragma once

#include <QString>

#include <stdexcept>

// A start-up step that failed: its number, what it does and why it failed.
struct startup_error : std::runtime_error {
    startup_error(int step, const QString& what_it_does, const QString& cause);
    int step;
};

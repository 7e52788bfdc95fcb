#pragma once

#include <QString>

#include <optional>

// Writes the text and a newline to standard output and flushes it. Standard output may be a
// closed pipe: then nothing is thrown, the stream's error is cleared, and the reason returned.
std::optional<QString> print_line(const QString& text);

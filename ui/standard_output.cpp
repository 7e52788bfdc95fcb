/*
 * Sends one line of text out at once and hands a failure back as text.
 */
#include "ui/standard_output.h"

#include <QByteArray>

#include <cerrno>
#include <cstdio>
#include <cstring>

std::optional<QString> print_line(const QString& text)
{
    const QByteArray line = (text + u'\n').toUtf8();
    if (std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout) == static_cast<std::size_t>(line.size()) &&
        std::fflush(stdout) == 0)
        return std::nullopt;
    // errno is read first, before a later call can overwrite it.
    const QString problem = QString::fromLocal8Bit(std::strerror(errno));
    std::clearerr(stdout);
    return problem;
}

/*
 * Writes a handler's error to standard error, with the cause's line breaks folded into blanks, and
 * flushes it at once.
 */
#include "ui/handler_guard.h"

#include <cstdio>

void report_handler_error(const char* handler, const QString& cause)
{
    const QByteArray line = QStringLiteral("kestrova: %1: %2\n")
                                .arg(QString::fromUtf8(handler), cause.simplified())
                                .toUtf8();
    std::fputs(line.constData(), stderr);
    std::fflush(stderr);
}

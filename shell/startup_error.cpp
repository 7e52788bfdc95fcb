/*
 * Joins a failed step's number, description and cause into the exception's what() text.
 */
#include "shell/startup_error.h"

startup_error::startup_error(int step, const QString& what_it_does, const QString& cause)
    : std::runtime_error(QStringLiteral("start-up step %1 (%2) failed: %3").arg(step).arg(what_it_does, cause).toStdString()),
      step(step)
{
}

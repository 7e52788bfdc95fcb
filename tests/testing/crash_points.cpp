/*
 * Kills the process with SIGKILL at the step, and on the pass through it, that an environment
 * variable names. The variable is read once, at the first call, so later changes to it have no
 * effect.
 */
#include "tests/testing/crash_points.h"

#include <QByteArray>

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace {

struct wanted_point {
    QByteArray name;
    int pass = 1;
};

wanted_point read_wanted()
{
    wanted_point wanted;
    wanted.name = qgetenv(crash_point_variable);
    // The text after the last '#' counts only when it is a positive number: "save#3" becomes
    // "save" on pass 3, "save#x" stays whole on pass 1.
    if (const qsizetype hash = wanted.name.lastIndexOf('#'); hash >= 0) {
        bool ok = false;
        const int pass = wanted.name.mid(hash + 1).toInt(&ok);
        if (ok && pass > 0) {
            wanted.pass = pass;
            wanted.name.truncate(hash);
        }
    }
    return wanted;
}

}  // namespace

// Replaces the program's empty seam in every test program linked with this support code.
void kestrova_crash_point(const char* name)
{
    static const wanted_point wanted = read_wanted();
    static std::atomic<int> passes{0};
    if (wanted.name.isEmpty() || wanted.name != name)
        return;
    if (++passes < wanted.pass)
        return;
    const QByteArray line = "kestrova: crash point " + wanted.name + '\n';
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line.constData(), static_cast<size_t>(line.size()));
    ::raise(SIGKILL);
}

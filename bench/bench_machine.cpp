/*
 * Prints one line to standard output, with the model taken from the first "model name" line of
 * /proc/cpuinfo; where there is none, the model is left blank and the line still appears.
 */
#include "bench/bench_machine.h"

#include "bench/bench_load.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QThread>

#include <cstdio>

void print_machine()
{
    QFile cpu(QStringLiteral("/proc/cpuinfo"));
    cpu.open(QIODevice::ReadOnly);
    QString model;
    for (const QByteArray& line : cpu.readAll().split('\n'))
        if (line.startsWith("model name")) {
            model = QString::fromUtf8(line.mid(line.indexOf(':') + 1)).trimmed();
            break;
        }
    std::fflush(stdout);
    std::printf("Load average %s; %s, %d threads\n", qPrintable(load_average()), qPrintable(model),
                QThread::idealThreadCount());
}

/*
 * Measures how far a huge decode holds up the rest of the program: the next picture, the window's
 * event loop, and quitting. bench_huge first times the decode alone, then repeats a step away from
 * the huge picture while a timer records gaps on the window's thread. For quitting it starts this
 * same program as a child, which runs quit_while_decoding_command. The child's printed word is the
 * signal from which the parent measures.
 */
#include "bench/bench_huge.h"

#include "bench/bench_pictures.h"
#include "bench/bench_timing.h"
#include "pictures/worker_registry.h"
#include "pictures/picture_loading.h"
#include "pictures/picture_service.h"
#include "tests/testing/bad_pictures.h"
#include "ui/picture_label.h"

#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

// A step while a 30000 x 30000 PNG is being decoded: how long until the next picture (a
// 24-megapixel JPEG) is on show, and the longest time the window's event loop did not run
// meanwhile, from the first request until the huge decode has ended.
void bench_huge(const QString& data)
{
    std::printf("\n== A step while a 30000 x 30000 PNG is decoded (ms; the window's longest pause is the longest\n"
                "   gap between two ticks of a 1 ms timer on its thread)\n");
    const QString huge = data + QStringLiteral("/huge-30000.png");
    if (!QFileInfo::exists(huge))
        write_flat_png(huge, {30000, 30000}, 3);
    const QString next = data + QStringLiteral("/huge-next.jpg");
    if (!QFileInfo::exists(next))
        write_photo_like(next, {6000, 4000}, 77);
    const QSizeF box(1320, 885);
    // Gives the scale for the figures below: a step that waited for the huge decode to end would
    // take about this long.
    const double alone = elapsed_ms([&] { (void)load_fitted(huge, box); });
    std::printf("the 30000 x 30000 PNG decoded alone          %8.1f\n", alone);

    std::vector<double> shown, pauses;
    for (int round = 0; round < 5; ++round) {
        picture_label label(box.toSize());
        label.show();
        double longest = 0;
        // Set before the first request, so that time show_file spends on this thread shows up in
        // the gap before the next tick.
        auto last = clock_type::now();
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            const auto now = clock_type::now();
            longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
        });
        ticks.start(1);
        label.show_file(huge, box, "bench");
        if (!QTest::qWaitFor([] { return picture_service::decodes_running() > 0; }, 10000))
            std::printf("the huge decode never started\n");
        // Lets the decode get well under way before the step.
        QTest::qWait(200);
        const auto start = clock_type::now();
        label.show_file(next, box, "bench");
        if (!QTest::qWaitFor([&] { return !label.waiting(); }, 120000))
            std::printf("the next picture never came\n");
        shown.push_back(std::chrono::duration<double, std::milli>(clock_type::now() - start).count());
        // The round ends only when no decode is running, so that the pauses cover the whole decode
        // and the next round starts with none left over.
        if (!QTest::qWaitFor([] { return picture_service::decodes_running() == 0; }, 120000))
            std::printf("the huge decode never ended\n");
        pauses.push_back(longest);
    }
    std::printf("the next picture on show after the step      %8.1f\n", median(shown));
    std::printf("the window's longest pause (median, max)     %8.1f %8.1f\n", median(pauses),
                *std::max_element(pauses.begin(), pauses.end()));

    // Quitting while the huge picture is decoded: a child process quits its event loop while
    // the decode runs; timed from its word that it quits until it has ended.
    std::vector<double> quits;
    for (int round = 0; round < 5; ++round) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("quit-while-decoding"), huge});
        // Returns as soon as the child has printed its word, so that its start and the wait for
        // its decode stay out of the time.
        child.waitForReadyRead(30000);
        const auto start = clock_type::now();
        child.waitForFinished(120000);
        quits.push_back(std::chrono::duration<double, std::milli>(clock_type::now() - start).count());
    }
    std::printf("quitting mid-decode until the process ended  %8.1f\n", median(quits));
}

int quit_while_decoding_command(const QStringList& arguments)
{
    // Arguments 0 and 1 are the program and the command's name.
    const QString huge = arguments.value(2);
    picture_label label(QSize(1320, 885));
    label.show_file(huge, QSizeF(1320, 885), "bench");
    if (!QTest::qWaitFor([] { return picture_service::decodes_running() > 0; }, 10000))
        return 1;
    QTest::qWait(500);
    std::puts("quitting");
    // Standard output is buffered in full when it goes to a pipe. Without the flush the parent
    // would not see the word until the process ended.
    std::fflush(stdout);
    // A quit called before exec would have no effect, so it is queued to run as the loop's first
    // work.
    QTimer::singleShot(0, qApp, &QApplication::quit);
    return leave_workers(QApplication::exec());
}

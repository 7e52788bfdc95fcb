#include "tests/testing/bad_pictures.h"
#include "tests/testing/fixture.h"
#include "pictures/picture_loading.h"
#include "pictures/picture_service.h"
#include "pictures/worker_registry.h"

#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>

namespace {

const QSizeF box(1320, 885);

// Run as a child of the test: starts a decode that never stops when asked, quits the event
// loop while it runs, and leaves as the program does.
int quit_while_a_decode_runs(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    static std::atomic<bool> entered{false};
    picture_service service;
    service.decode_with([](const QString&, QSizeF, qreal, const still_wanted&) -> std::optional<shown_picture> {
        entered.store(true);
        for (;;)
            QThread::sleep(1);
    });
    service.request(QStringLiteral("a.png"), box, 1.0);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&app] {
        if (!entered.load() || picture_service::decodes_running() != 1)
            return;
        std::puts("quitting while decoding");
        std::fflush(stdout);
        app.quit();
    });
    poll.start(5);
    return leave_workers(app.exec());
}

}  // namespace

class test_picture_service : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { configure_picture_reading(); }

    void a_step_during_a_long_decode_shows_the_next_picture_without_waiting_for_it()
    {
        work_dir dir(work_dir::setup::empty);
        write_test_picture(QStringLiteral("long.png"), {400, 300});
        write_test_picture(QStringLiteral("next.jpg"), {4000, 3000});
        picture_service service;
        // The first picture's decode goes on, as a huge one does band after band, until it is
        // told it is no longer wanted; however fast the machine, it is still running when the
        // next request comes.
        std::atomic<bool> long_entered{false};
        service.decode_with([&long_entered](const QString& path, QSizeF fit, qreal ratio,
                                            const still_wanted& wanted) -> std::optional<shown_picture> {
            if (path != QStringLiteral("long.png"))
                return load_fitted_unless_stopped(path, fit, ratio, wanted);
            long_entered.store(true);
            while (wanted())
                QThread::msleep(1);
            return std::nullopt;
        });
        QSignalSpy delivered(&service, &picture_service::delivered);
        const int stopped_before = picture_service::decodes_stopped();

        service.request(QStringLiteral("long.png"), box, 1.0);
        QTRY_VERIFY(long_entered.load());
        QCOMPARE(picture_service::decodes_running(), 1);
        service.request(QStringLiteral("next.jpg"), box, 1.0);
        QTRY_COMPARE(delivered.count(), 1);
        QCOMPARE(delivered.at(0).at(0).toString(), QStringLiteral("next.jpg"));
        QCOMPARE(delivered.at(0).at(1).value<shown_picture>().image.size(), QSize(1180, 885));
        // The long picture was not decoded to its end behind the next one: its decode stopped.
        QTRY_COMPARE(picture_service::decodes_running(), 0);
        QCOMPARE(picture_service::decodes_stopped(), stopped_before + 1);
        QCOMPARE(delivered.count(), 1);
    }

    void a_decode_that_cannot_stop_lets_the_next_request_pass()
    {
        work_dir dir(work_dir::setup::empty);
        write_test_picture(QStringLiteral("first.png"), {400, 300});
        write_test_picture(QStringLiteral("next.png"), {300, 400});
        std::atomic<bool> release{false};
        picture_service service;
        service.decode_with([&release](const QString& path, QSizeF fit, qreal ratio, const still_wanted&) {
            // The first picture's decode ignores being superseded until the test releases it.
            while (path == QStringLiteral("first.png") && !release.load())
                QThread::msleep(1);
            return std::optional<shown_picture>(load_fitted(path, fit, ratio));
        });
        QSignalSpy delivered(&service, &picture_service::delivered);
        service.request(QStringLiteral("first.png"), box, 1.0);
        QTRY_COMPARE(picture_service::decodes_running(), 1);
        service.request(QStringLiteral("next.png"), box, 1.0);
        QTRY_COMPARE(delivered.count(), 1);
        QCOMPARE(delivered.at(0).at(0).toString(), QStringLiteral("next.png"));
        QCOMPARE(picture_service::decodes_running(), 1);  // the first one is still held up
        release.store(true);
        QTRY_COMPARE(picture_service::decodes_running(), 0);
        QCOMPARE(delivered.count(), 1);

        // Released, it ends without being shown; asked for again, it is decoded anew.
        service.request(QStringLiteral("first.png"), box, 1.0);
        QTRY_COMPARE(delivered.count(), 2);
        QCOMPARE(delivered.at(1).at(0).toString(), QStringLiteral("first.png"));
    }

    void quitting_ends_the_process_while_a_decode_still_runs()
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KESTROVA_TEST_CHILD"), QStringLiteral("quit"));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        // A bound for a hung child only: the child ends as soon as its event loop has quit.
        QVERIFY2(child.waitForFinished(60000), "the process waited for a decode that never ends");
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(child.readAllStandardOutput(), QByteArray("quitting while decoding\n"));
    }
};

int main(int argc, char** argv)
{
    if (qEnvironmentVariable("KESTROVA_TEST_CHILD") == QStringLiteral("quit"))
        return quit_while_a_decode_runs(argc, argv);
    QGuiApplication app(argc, argv);
    test_picture_service test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_picture_service.moc"

#include "shell/startup.h"

#include "archive/backup_on_close.h"
#include "archive/damaged_database.h"
#include "archive/file_modes.h"
#include "archive/trash.h"
#include "pictures/picture_loading.h"
#include "archive/picture_import.h"
#include "shell/main_window.h"
#include "store/archive_store.h"
#include "ui/appearance.h"
#include "ui/dialogs.h"
#include "pictures/picture_service.h"
#include "pictures/worker_registry.h"
#include "shell/database_check.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QPointer>
#include <QSettings>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

const QString folder_path_data = QStringLiteral("./data");
const QString folder_path = QStringLiteral("./images");
const QString icon_path = QStringLiteral("./image/obraz.ico");
const QString wallpaper_path = QStringLiteral("./image/tapeta_przyciety.jpg");

template <class Body>
auto step(int number, const char* what_it_does, Body&& body)
{
    try {
        return body();
    } catch (const startup_error&) {
        throw;
    } catch (const std::exception& error) {
        throw startup_error(number, QString::fromLatin1(what_it_does), QString::fromUtf8(error.what()));
    }
}

[[noreturn]] void fail(const QString& cause)
{
    throw std::runtime_error(cause.toStdString());
}

// Creates the folder with its parents when no folder of that path exists.
void create_folder_if_not_exists(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return;
    if (info.exists() || info.isSymLink())
        fail(QStringLiteral("%1 exists and is not a folder").arg(path));
    if (!QDir().mkpath(path))
        fail(QStringLiteral("cannot create the folder %1").arg(path));
}

QIcon read_icon(const QString& path)
{
    QImageReader reader(path);
    if (!reader.canRead())
        fail(QStringLiteral("cannot read the icon %1: %2").arg(path, reader.errorString()));
    QIcon icon(path);
    if (icon.availableSizes().isEmpty())
        fail(QStringLiteral("%1 holds no usable icon").arg(path));
    return icon;
}

bool display_expected(const QByteArray& platform)
{
    return platform.isEmpty() || platform.startsWith("xcb");
}

const char* const no_display_hint =
    "kestrova: no display could be reached; to run without a screen, start a virtual one with a window manager "
    "and run kestrova there: Xvfb :9 -screen 0 1920x1080x24 & sleep 1; DISPLAY=:9 openbox & export DISPLAY=:9\n";

// Qt ends the process with a fatal message when it cannot reach a display; say it in one line.
void report_missing_display(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg) {
        std::fputs(no_display_hint, stderr);
        std::_Exit(2);
    }
    // Warnings while the display is being reached only precede the fatal message.
    Q_UNUSED(message);
}

// Qt's file dialog keeps its last folder and history in the user's settings; keep that file
// (QtProject.conf) in the data folder, beside everything else the program writes.
void keep_settings_in_working_folder()
{
    const QString folder = QDir(folder_path_data).absolutePath();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}

// The trash may hold thousands of files; what has lain there too long is deleted on a worker
// so that the main window does not wait for it. The folder is fixed now: the working directory
// is the program's own, but a test may leave it while the worker runs.
void empty_old_trash_later(const QString& images)
{
    workers(work_kind::background).start([folder = QDir(images).absolutePath()] {
        try {
            empty_old_trash(QDateTime::currentDateTime(), trash_days, folder);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "kestrova: emptying the trash: %s\n", error.what());
        }
    });
}

}  // namespace

startup_error::startup_error(int step, const QString& what_it_does, const QString& cause)
    : std::runtime_error(QStringLiteral("start-up step %1 (%2) failed: %3").arg(step).arg(what_it_does, cause).toStdString()),
      step(step)
{
}

std::unique_ptr<main_window> start_kestrova(QApplication& app, dialogs& ask)
{
    step(1, "create the data folder", [] {
        create_folder_if_not_exists(folder_path_data);
        keep_settings_in_working_folder();
    });
    step(2, "open the database", [&] {
        // A file damaged where SQLite opens it is checked at once; damage deeper in the file
        // is for the main window's check, which reads every page once the window is painted.
        try {
            store::connect();
        } catch (const std::exception&) {
            const std::optional<QString> damage = backups::damage_of();
            if (!damage)
                throw;
            offer_sound_copy(ask, nullptr, damage);
            store::connect();
        }
    });
    step(3, "set the dark appearance", [&] {
        apply_dark_appearance(app);
        configure_picture_reading();
    });
    const QIcon icon = step(4, "create the main window", [] { return read_icon(icon_path); });
    QApplication::setWindowIcon(icon);
    auto root = step(5, "size and centre the main window", [&] { return std::make_unique<main_window>(ask, icon); });
    step(6, "create the images folder", [] {
        create_folder_if_not_exists(folder_path);
        remove_interrupted_imports(folder_path);
        empty_old_trash_later(folder_path);
    });
    step(7, "read the wallpaper", [&] { root->show_wallpaper(wallpaper_path); });
    step(9, "create the buttons", [&] { root->build_buttons(); });
    return root;
}

int run_kestrova(int argc, char** argv)
{
    remember_umask();
    const bool needs_display = display_expected(qgetenv("QT_QPA_PLATFORM"));
    if (needs_display && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fputs(no_display_hint, stderr);
        return 2;
    }
    QtMessageHandler previous = needs_display ? qInstallMessageHandler(report_missing_display) : nullptr;
    QApplication app(argc, argv);
    if (needs_display)
        qInstallMessageHandler(previous);
    app.setQuitOnLastWindowClosed(false);
    // A move prints a line; with standard output a closed pipe that must fail, not end us.
    std::signal(SIGPIPE, SIG_IGN);

    standard_dialogs ask;
    std::unique_ptr<main_window> root;
    try {
        root = start_kestrova(app, ask);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kestrova: %s\n", error.what());
        return 1;
    }
    // A session that changed the database leaves a copy of it behind as it closes.
    backups::backup_on_close backup;
    root->show();
    const int code = app.exec();
    // The windows close first, each ending its own work: an import under way ends at its safe
    // point as its editor goes. Only then may a display decode be left behind.
    const QWidgetList windows = QApplication::topLevelWidgets();
    const QList<QPointer<QWidget>> open(windows.begin(), windows.end());
    for (const QPointer<QWidget>& window : open)
        if (window && !window->parentWidget() && window != root.get())
            delete window.data();
    root.reset();
    // Only now is every write of the session done. A copy that takes longer than a person
    // would wait for a closing program is given up, and the previous copies stay.
    if (backup.start() && backup.finish_within(backups::backup_on_close::close_limit).result == backups::copy_result::abandoned) {
        // Its thread is held up in a write and its file is gone already: nothing of it needs to
        // outlive the process, which ends at once, before it could tear down what the thread uses.
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return leave_workers(code);
}

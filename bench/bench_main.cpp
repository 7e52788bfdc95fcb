// Kestrova's benchmark: how fast a picture reaches the screen, how a search scales with the
// archive, and how the windows behave with a large archive. Every figure is a median of
// repeated runs measured side by side in one run of this program.
//
//   kestrova_bench <section>...            the sections named, in the table's order
//   kestrova_bench all                     every section
//   kestrova_bench <command> <argument>... one helper command, which the sections and the
//                                          on-screen measurements run in a fresh process
//   kestrova_bench [--help]                the table

#include "bench/bench_backup.h"
#include "bench/bench_export.h"
#include "bench/bench_fit.h"
#include "bench/bench_formats.h"
#include "bench/bench_history.h"
#include "bench/bench_huge.h"
#include "bench/bench_import.h"
#include "bench/bench_limits.h"
#include "bench/bench_load.h"
#include "bench/bench_quality.h"
#include "bench/bench_scale.h"
#include "bench/bench_screen.h"
#include "bench/bench_search.h"
#include "bench/bench_startup.h"
#include "bench/bench_viewer.h"
#include "pictures/picture_loading.h"
#include "ui/appearance.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <variant>

namespace {

// A section measures and prints one table; it is given the folder where generated pictures
// are kept between runs.
using section = void (*)(const QString& data);
// A command runs alone in its process and is given the program's arguments whole.
using command = int (*)(const QStringList& arguments);

// One row of the table. Which alternative run holds decides whether the row is a section or a
// command, and with it how it is called and where it is listed. A section leaves arguments empty.
struct entry {
    const char* name;
    const char* arguments;
    const char* description;
    std::variant<section, command> run;
};

// The order here is the order in which sections run and are listed. Names have to be unique, as
// find stops at the first match. The lambdas wrap sections that need no data folder; having no
// capture, they convert to the plain function pointer that section is.
const entry table[] = {
    {"fit", "", "open, decode and fit one picture, beside a full decode and libjpeg-turbo", bench_fit},
    {"formats", "", "a 12-megapixel HEIC and a RAW's preview fitted, beside libheif and libjpeg-turbo", bench_formats},
    {"search", "", "a key release in the search over 10 000 and 100 000 records", [](const QString&) { bench_search(); }},
    {"scale", "", "100 000 records and 1 000 pictures: first windows, search, 500 steps", [](const QString&) { bench_scale(); }},
    {"quality", "", "a camera JPEG re-encoded by an import, at several qualities", bench_quality},
    {"limits", "", "records whose texts are megabytes long, chosen in the editor and the chooser",
     [](const QString&) { bench_limits(); }},
    {"import", "", "50 camera photos imported in one go, and a huge PNG imported and cancelled", bench_import},
    {"huge", "", "a step while a 30000 x 30000 PNG is decoded, and quitting meanwhile", bench_huge},
    {"history", "", "the history of changes: a write with its undo entry, an undo", [](const QString&) { bench_history(); }},
    {"backup", "", "the database copy made at close, and the close's wait for it", [](const QString&) { bench_backup(); }},
    {"viewer", "", "the picture information panel and the thumbnails of the grid", bench_viewer},
    {"export", "", "a record of 200 24-megapixel photos exported fitted and as stored, a photo book of 50, the window meanwhile",
     bench_export},
    {"peak", "kestrova|full <picture> <box width> <box height>", "one fit's added peak memory (for fit)", peak_command},
    {"first-open", "read|editor", "the first read or editor of a process, in an archive's folder (for scale)",
     first_open_command},
    {"import-run", "<how> <picture>...", "one import run in a fresh process (for import)", import_run_command},
    {"quit-while-decoding", "<picture>", "quits while the picture is decoded (for huge)", quit_while_decoding_command},
    {"screen-archive", "<folder>", "the archive of the steps on screen", screen_archive_command},
    {"screen-overlays-archive", "<screen folder> <folder> grid|grid-imported|eight", "the archives of the overlays on screen",
     screen_overlays_archive_command},
    {"region", "<picture>", "the zoom's region decode beside libjpeg-turbo (for the steps on screen)", region_command},
    {"turbo-fit", "<picture>...", "a fit not decoded ahead beside libjpeg-turbo (for the steps on screen)",
     turbo_fit_command},
    {"startup-archive", "<folder>", "the archive of start-up on screen", startup_archive_command},
};

// Compares the whole name, upper and lower case apart, and returns null for an unknown one. The
// pointer leads into the static table, so it stays good until the program ends.
const entry* find(const QString& name)
{
    for (const entry& e : table)
        if (name == QLatin1String(e.name))
            return &e;
    return nullptr;
}

// Goes through the table twice, once for each kind. The caller picks the stream: standard output
// when help was asked for, standard error after a wrong name.
void print_table(std::FILE* to)
{
    std::fputs("kestrova_bench <section>... | all | <command> <argument>...\n\nSections:\n", to);
    for (const entry& e : table)
        if (std::holds_alternative<section>(e.run))
            std::fprintf(to, "  %-24s %s\n", e.name, e.description);
    std::fputs("\nCommands, each alone in a fresh process:\n", to);
    for (const entry& e : table)
        if (std::holds_alternative<command>(e.run))
            std::fprintf(to, "  %s %s\n  %-24s %s\n", e.name, e.arguments, "", e.description);
    std::fputs("\nscripts/bench runs these sections and two on a virtual screen, startup and screen.\n", to);
}

// Works in two passes. All names are checked before anything is measured, so a misspelt last name
// is reported at once and not after a long run; the result is then 2.
int run_sections(const QStringList& names)
{
    for (const QString& name : names) {
        if (name == QLatin1String("all"))
            continue;
        const entry* e = find(name);
        // A command among the sections is refused like an unknown name: "fit peak" measures
        // nothing and reports that there is no section peak.
        if (!e || !std::holds_alternative<section>(e->run)) {
            std::fprintf(stderr, "kestrova_bench: no section %s\n\n", qPrintable(name));
            print_table(stderr);
            return 2;
        }
    }
    // Made absolute at the start, so that it still means the same folder if a section changes the
    // current one. mkpath is content with a folder that already exists.
    const QString data = QDir::current().absoluteFilePath(QStringLiteral("bench-data"));
    QDir().mkpath(data);
    std::printf("Kestrova benchmark; Qt %s\n", qVersion());
    // Walks the table and not the names given, so "search fit fit" runs fit once and then search.
    for (const entry& e : table) {
        if (!std::holds_alternative<section>(e.run) ||
            !(names.contains(QLatin1String(e.name)) || names.contains(QStringLiteral("all"))))
            continue;
        // Read before the section starts, since the section's own work raises the load.
        const QString before = load_average();
        std::get<section>(e.run)(data);
        std::printf("(load average %s as the table began, %s as it ended)\n", qPrintable(before),
                    qPrintable(load_average()));
        // Puts a finished table out even when standard output is a pipe or a file, where it would
        // otherwise wait in the buffer and be lost if a later section crashed.
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // QApplication picks its platform while it is constructed, so this has to come first. It
    // replaces a value set in the environment, and no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // value gives an empty string when there is no argument, so a bare call falls into the branch
    // that prints the table.
    const QString first = arguments.value(1);
    if (first.isEmpty() || first == QLatin1String("--help") || first == QLatin1String("-h")) {
        print_table(stdout);
        return 0;
    }
    // Done ahead of the choice below, so that sections and commands run under the same appearance
    // and reading settings.
    apply_dark_appearance(app);
    configure_picture_reading();
    // A command is recognised as the first argument alone. It gets the list with the program and
    // its own name still in it, so its arguments begin at index 2.
    if (const entry* e = find(first); e && std::holds_alternative<command>(e->run))
        return std::get<command>(e->run)(arguments);
    // Anything that is not a command comes here without the program's name, unknown words
    // included; run_sections turns those down.
    return run_sections(arguments.mid(1));
}

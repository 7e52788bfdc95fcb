#include "pictures/exiv2_module.h"

#include <QFile>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include <dlfcn.h>

namespace {

struct loading {
    const exiv2_bridge* bridge = nullptr;
    QString problem;
};

QString dl_problem()
{
    const char* error = dlerror();
    return error ? QString::fromLocal8Bit(error) : QStringLiteral("no reason given");
}

// Only the folder of the program itself, resolved: never the working folder, the archive or
// a folder above, where anyone who can write a file could put code that would run in here.
std::optional<QString> module_path()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !program.is_absolute())
        return std::nullopt;
    return QFile::decodeName((program.parent_path() / exiv2_module_file).c_str());
}

loading load()
{
    const std::optional<QString> path = module_path();
    const auto fail = [&path](const QString& why) {
        loading failed;
        failed.problem = path ? QStringLiteral("Exiv2 cannot be loaded from %1: %2").arg(*path, why)
                              : QStringLiteral("Exiv2 cannot be loaded: %1").arg(why);
        std::fprintf(stderr, "kestrova: %s\n", failed.problem.toLocal8Bit().constData());
        return failed;
    };
    if (!path)
        return fail(QStringLiteral("the program's own folder cannot be read from /proc/self/exe"));
    // Never closed: what it hands out is used until the program ends.
    void* module = dlopen(QFile::encodeName(*path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return fail(dl_problem());
    const auto entry = reinterpret_cast<exiv2_bridge_entry_function>(dlsym(module, exiv2_bridge_entry));
    if (!entry)
        return fail(dl_problem());
    const exiv2_bridge* bridge = entry();
    if (!bridge || bridge->version != exiv2_bridge_version)
        return fail(QStringLiteral("it was built for another version of the program"));
    return {bridge, {}};
}

const loading& loaded()
{
    static const loading once = load();
    return once;
}

}  // namespace

const exiv2_bridge* loaded_exiv2()
{
    return loaded().bridge;
}

QString exiv2_module_problem()
{
    return loaded().problem;
}

#include "pictures/exiv2_module.h"

#include <QFile>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include <dlfcn.h>

namespace {

QString chosen_module;

struct loading {
    const exiv2_bridge* bridge = nullptr;
    QString problem;
};

QString dl_problem()
{
    const char* error = dlerror();
    return error ? QString::fromLocal8Bit(error) : QStringLiteral("no reason given");
}

QString module_path()
{
    if (!chosen_module.isEmpty())
        return chosen_module;
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path folder = error ? std::filesystem::current_path(error) : program.parent_path();
    const std::filesystem::path beside = folder / exiv2_module_file;
    const std::filesystem::path above = folder.parent_path() / exiv2_module_file;
    return QFile::decodeName(std::filesystem::exists(beside, error) || !std::filesystem::exists(above, error)
                                 ? beside.c_str()
                                 : above.c_str());
}

loading load()
{
    const QString path = module_path();
    const auto fail = [&path](const QString& why) {
        loading failed;
        failed.problem = QStringLiteral("Exiv2 cannot be loaded from %1: %2").arg(path, why);
        std::fprintf(stderr, "kestrova: %s\n", failed.problem.toLocal8Bit().constData());
        return failed;
    };
    // Never closed: what it hands out is used until the program ends.
    void* module = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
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

void use_exiv2_module(const QString& path)
{
    chosen_module = path;
}

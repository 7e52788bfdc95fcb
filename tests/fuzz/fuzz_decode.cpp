// The decode choice fed any bytes: the file is read by whichever decoder its first bytes name,
// fitted into a box, decoded upright as an import decodes it, and its header read. Nothing may
// crash, hang or take more than the decoders' memory limit.
//
// Built two ways: with clang's libFuzzer (KESTROVA_FUZZ=ON) to search for new inputs, and
// otherwise as a plain program that replays the kept corpus, one file after another, as a
// unit test.
#include "pictures/picture_loading.h"
#include "pictures/upright_decode.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <memory>

namespace {

struct fuzz_setup {
    int argc = 1;
    char name[16] = "fuzz_decode";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
    QTemporaryDir folder;
    QString path;

    fuzz_setup()
    {
        // The image-format plugins are found through the application's library paths.
        app = std::make_unique<QCoreApplication>(argc, argv);
        configure_picture_reading();
        path = folder.filePath(QStringLiteral("input"));
    }
};

fuzz_setup& setup()
{
    static fuzz_setup s;
    return s;
}

void decode_every_way(const QByteArray& bytes)
{
    const QString& path = setup().path;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return;
    file.close();
    (void)load_fitted(path, QSizeF(200, 150));
    (void)decode_upright(path, [] { return true; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    decode_every_way(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    return 0;
}

#ifndef KESTROVA_LIBFUZZER
// Replays every file in the folders or files named: fuzz_decode <corpus>...
int main(int argc, char** argv)
{
    setup();
    int replayed = 0;
    for (int i = 1; i < argc; ++i) {
        const QString named = QString::fromLocal8Bit(argv[i]);
        QStringList files;
        if (QFileInfo(named).isDir()) {
            for (const QString& entry : QDir(named).entryList(QDir::Files, QDir::Name))
                files << QDir(named).filePath(entry);
        } else {
            files << named;
        }
        for (const QString& each : files) {
            QFile input(each);
            if (!input.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "fuzz_decode: cannot read %s\n", qPrintable(each));
                return 1;
            }
            decode_every_way(input.readAll());
            ++replayed;
        }
    }
    std::printf("%d passed, 0 failed\n", replayed);
    return replayed > 0 ? 0 : 1;
}
#endif

// Any bytes chosen as a portrait: the reader either gives an image or refuses it with a
// sentence, never both, never neither, and never crashes.
#include <cstdint>
#include <cstdlib>

#include <QCoreApplication>
#include <QTemporaryFile>

#include "views/widgets/PortraitFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_portrait_file";
    static char* argv[] = { name, nullptr };
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;

    QTemporaryFile file;
    if (!file.open()) {
        return 0;
    }
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.close();
    const PortraitFile::Read read = PortraitFile::read(file.fileName(), 256);
    if (read.image.isNull() == !read.refusal.has_value()) {
        std::abort();
    }
    return 0;
}

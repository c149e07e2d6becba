// Builds (or finds in the cache) the benchmark school at the scales given and prints
// each file's path: `bench-school 1 2 4`. Handy before a long benchmark run, and for
// opening the large school in the application by hand.
#include <cstdio>

#include <QCoreApplication>
#include <QStringList>

#include "support/LargeSchool.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList scales = app.arguments().mid(1);
    if (scales.isEmpty()) {
        scales.append(QStringLiteral("1"));
    }
    for (const QString& text : scales) {
        bool ok = false;
        const double scale = text.toDouble(&ok);
        if (!ok || scale <= 0.0) {
            std::fprintf(stderr, "not a scale: %s\n", qPrintable(text));
            return 2;
        }
        std::printf("%s\n", qPrintable(LargeSchool::largeFile({ scale })));
    }
    return 0;
}

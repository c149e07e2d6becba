// Class lists read from every form a scan reaches the secretariat in. Lists of 3, 8, 40
// and 120 students (accents, hyphens, apostrophes, particles as in "VAN DER BERG" and
// "N'DIAYE", codes where O and 0, I and 1, A and 4, S and 5 stand side by side, one
// code printed with a letter for a digit), with the option's code at the end of each
// row or without an option column, each rendered as a PNG scan at 300 dpi, a JPEG scan
// at 300 dpi turned 1.5°, a JPEG scan at 200 dpi turned -1.2°, the 300 and 200 dpi
// scans as PDFs without text, and a photo taken at an angle under uneven light; 120
// students take three pages (three pictures, or a PDF of three pages).
//
// Per rendering: the rows proposed of the students on the page, the share of fields
// (code, last name, first name) read exactly, the rows that are no student, the first
// names that keep the option's code, and the longest page. Goals: every student
// proposed from every rendering; 99 % of the fields at 300 dpi and from the scanned
// PDFs, 97 % at 200 dpi and from the photo; no row that is no student; each page under
// 10 s.
//
// The quick run (QB_BENCH_SCALES=1) reads the lists of 8 and 40 students with their
// option column only.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>

#include "models/classlists/SecretariatList.h"
#include "platform/MemoryTuning.h"
#include "services/classlists/ListReading.h"
#include "services/classlists/ListTextRecognizer.h"
#include "support/BenchRun.h"
#include "support/ClassListPages.h"

namespace {

constexpr int kRowsPerPage = 40;

enum Rendering {
    Png300,
    Jpeg300Turned,
    Jpeg200Turned,
    Pdf300,
    Pdf200,
    Photo,
    RenderingCount,
};

const char* nameOf(int rendering)
{
    static const char* names[] = { "png 300 dpi",
        "jpeg 300 dpi 1.5°",
        "jpeg 200 dpi -1.2°",
        "pdf without text 300 dpi",
        "pdf without text 200 dpi",
        "photo" };
    return names[rendering];
}

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

QList<ClassListPages::Page> pagesOf(const QList<ClassListPages::Student>& students, bool option)
{
    QList<ClassListPages::Page> pages;
    for (qsizetype first = 0; first < students.size(); first += kRowsPerPage) {
        pages.append(ClassListPages::graphismePage(students.mid(first, kRowsPerPage), option));
    }
    return pages;
}

// The files of one rendering: one a page, or one PDF.
QStringList filesOf(int count, bool option, int rendering)
{
    const QList<ClassListPages::Page> pages = pagesOf(ClassListPages::mixedStudents(count), option);
    const QString stem = QStringLiteral("list-%1-%2-%3").arg(count).arg(option).arg(rendering);
    const auto written = [](const QString& name, const QByteArray& bytes) {
        const QString path = folder().filePath(name);
        ClassListPages::write(path, bytes);
        return path;
    };
    QStringList files;
    QList<QByteArray> jpegs;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const ClassListPages::Page& page = pages.at(i);
        const QString name = stem + QStringLiteral("-%1").arg(i);
        switch (rendering) {
        case Png300: {
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            ClassListPages::scanned(page, 0, 12, 300).save(&buffer, "PNG");
            files.append(written(name + QStringLiteral(".png"), png));
            break;
        }
        case Jpeg300Turned:
        case Pdf300:
            jpegs.append(ClassListPages::jpeg(ClassListPages::scanned(page, 1.5, 18, 300)));
            break;
        case Jpeg200Turned:
        case Pdf200:
            jpegs.append(ClassListPages::jpeg(ClassListPages::scanned(page, -1.2, 18, 200)));
            break;
        case Photo:
            files.append(written(name + QStringLiteral(".jpg"), ClassListPages::photo(page)));
            break;
        }
    }
    if (rendering == Jpeg300Turned || rendering == Jpeg200Turned) {
        for (qsizetype i = 0; i < jpegs.size(); ++i) {
            files.append(written(stem + QStringLiteral("-%1.jpg").arg(i), jpegs.at(i)));
        }
    } else if (rendering == Pdf300 || rendering == Pdf200) {
        files.append(
            written(stem + QStringLiteral(".pdf"), ClassListPages::scannedPdf(jpegs, rendering == Pdf300 ? 300 : 200)));
    }
    return files;
}

void BM_ClassListScans(benchmark::State& state)
{
    const int count = int(state.range(0));
    const bool option = state.range(1) != 0;
    const int rendering = int(state.range(2));
    state.SetLabel(QStringLiteral("%1 students, %2, %3")
                       .arg(count)
                       .arg(option ? QStringLiteral("option") : QStringLiteral("no option"))
                       .arg(QString::fromUtf8(nameOf(rendering)))
                       .toStdString());
    const QStringList files = filesOf(count, option, rendering);
    SecretariatList list;
    double longestPage = 0;
    for (auto _ : state) {
        QStringList lines;
        bool recognised = false;
        for (const QString& file : files) {
            ListReading reading;
            QElapsedTimer clock;
            clock.start();
            lines += ListTextRecognizer::readLines(file, &reading);
            // A PDF's pages are read one after another: its time is shared among them.
            const int pages
                = file.endsWith(QStringLiteral(".pdf")) ? int((count + kRowsPerPage - 1) / kRowsPerPage) : 1;
            longestPage = std::max(longestPage, clock.nsecsElapsed() / 1e9 / pages);
            recognised = recognised || reading.wasRecognised();
        }
        list = SecretariatList::parse(
            lines, recognised ? SecretariatList::Source::Recognised : SecretariatList::Source::Text);
        benchmark::DoNotOptimize(list);
    }
    const QList<ClassListPages::Student> expected = ClassListPages::mixedStudents(count);
    QHash<QString, qsizetype> byCode;
    QHash<QString, qsizetype> byLastName;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        byCode.insert(expected.at(i).code, i);
        byLastName.insert(SecretariatList::titleCasedSurname(expected.at(i).lastName), i);
    }
    int exact = 0;
    int notStudents = 0;
    int optionInFirstName = 0;
    QSet<qsizetype> proposed;
    for (qsizetype r = 0; r < list.rows.size(); ++r) {
        const SecretariatList::Row& row = list.rows.at(r);
        // The student of the row: by its code, else by its number, else by its last name.
        qsizetype i = byCode.value(row.code, -1);
        if (i < 0 && row.index >= 1 && row.index <= expected.size() && !proposed.contains(row.index - 1)) {
            i = row.index - 1;
        }
        if (i < 0) {
            i = byLastName.value(row.lastName, -1);
        }
        if (i < 0 || proposed.contains(i)) {
            ++notStudents;
            continue;
        }
        proposed.insert(i);
        const ClassListPages::Student& s = expected.at(i);
        exact += (row.code == s.code) + (row.lastName == SecretariatList::titleCasedSurname(s.lastName))
            + (row.firstName == s.firstName);
        const QStringList words = row.firstName.split(u' ');
        optionInFirstName += words.last().startsWith(u'G') && words.last().size() <= 3 && words.size() > 1;
    }
    state.counters["proposed"] = double(proposed.size());
    state.counters["students"] = double(expected.size());
    state.counters["exactFieldsPct"] = 100.0 * exact / (3.0 * double(expected.size()));
    state.counters["notStudents"] = double(notStudents);
    state.counters["optionInFirstName"] = double(optionInFirstName);
    state.counters["longestPageS"] = longestPage;
    state.counters["headingBAC1A"] = double(list.levelDigit == 1 && list.groupLetter == QChar(u'A'));
}

void renderings(benchmark::internal::Benchmark* bench)
{
    const bool quick = qgetenv("QB_BENCH_SCALES") == "1";
    for (const int count : { 3, 8, 40, 120 }) {
        if (quick && count != 8 && count != 40) {
            continue;
        }
        for (const int option : { 1, 0 }) {
            if (quick && option == 0) {
                continue;
            }
            for (int rendering = 0; rendering < RenderingCount; ++rendering) {
                bench->Args({ count, option, rendering });
            }
        }
    }
}
BENCHMARK(BM_ClassListScans)->Apply(renderings)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    MemoryTuning::keepHeapForLargeReads();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    BenchRun::useBenchFolders();
    return BenchRun::runAll(argc, argv);
}

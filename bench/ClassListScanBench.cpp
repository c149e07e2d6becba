// Class lists read from the forms a list reaches the secretariat in: the printed lists
// of 3, 8, 40 and 120 students kept under tests/data/classlists (accents, apostrophes,
// particles, codes where the letter O stands beside the digit 0), each as a 300 dpi
// scan straight and turned, a 200 dpi JPEG with noise, a PDF without text and a phone
// photo stored sideways with its orientation in its EXIF data; and the same lists as
// text (pasted, and a PDF's text layer).
//
// Per rendering: the students proposed, those whose missing row the review names, the
// share of surnames and first names read as printed, the surnames that carry more than
// the printed one, the codes of a text list that differ from the printed ones, and the
// longest page. Goals: every student proposed or named as missing; 99 % of the names
// from the 300 dpi scans and the PDFs, 97 % from the 200 dpi scans and the photos; no
// doubled surname; no code of a text list changed; each page under 10 s.
//
// The quick run (QB_BENCH_SCALES=1) reads the lists of 8 and 40 students. With
// QB_BENCH_VERBOSE=1 every row not read as printed is written out.
#include <benchmark/benchmark.h>

#include <cstdio>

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
#include "support/ClassListScans.h"

namespace {

using ClassListScans::Rendering;

// Renderings after the scans: the list as text.
constexpr int kPastedText = 5;
constexpr int kTextPdf = 6;

const char* nameOf(int rendering)
{
    static const char* names[] = { "300 dpi straight",
        "300 dpi turned",
        "200 dpi noisy jpeg",
        "pdf without text",
        "photo",
        "pasted text",
        "pdf text layer" };
    return names[rendering];
}

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

const ClassListScans::List& listOf(int count)
{
    static const QList<ClassListScans::List> lists = ClassListScans::lists();
    for (const ClassListScans::List& list : lists) {
        if (list.students.size() == count) {
            return list;
        }
    }
    return lists.constFirst();
}

QString printedLine(const ClassListPages::Student& s)
{
    return QString::number(s.number) + QLatin1Char(' ') + s.printed() + QStringLiteral(" - ") + s.lastName
        + QLatin1Char(' ') + s.firstName;
}

// The lines of one rendering, and how many pages it has.
QStringList linesOf(const ClassListScans::List& list, int rendering, double& longestPage, bool& recognised)
{
    const qsizetype pages = (list.students.size() + ClassListScans::kRowsPerPage - 1) / ClassListScans::kRowsPerPage;
    if (rendering == kPastedText) {
        QStringList lines { list.heading, QStringLiteral("Année académique 2024 - 2025") };
        for (const ClassListPages::Student& s : list.students) {
            lines.append(printedLine(s));
        }
        return lines;
    }
    QStringList files;
    if (rendering == kTextPdf) {
        const QString path = folder().filePath(list.stem + QStringLiteral("-text.pdf"));
        ClassListPages::write(path, ClassListPages::textPdf(ClassListScans::pagesOf(list)));
        files.append(path);
    } else {
        for (const QString& file : ClassListScans::filesOf(list, Rendering(rendering))) {
            files.append(QStringLiteral(QB_SOURCE_DIR "/tests/data/classlists/") + file);
        }
    }
    QStringList lines;
    for (const QString& file : files) {
        ListReading reading;
        QElapsedTimer clock;
        clock.start();
        lines += ListTextRecognizer::readLines(file, &reading);
        const qsizetype filePages = file.endsWith(QStringLiteral(".pdf")) ? pages : 1;
        longestPage = std::max(longestPage, clock.nsecsElapsed() / 1e9 / double(filePages));
        recognised = recognised || reading.wasRecognised();
    }
    return lines;
}

QString letters(const QString& text)
{
    QString out;
    for (const QChar c : text.normalized(QString::NormalizationForm_D).toUpper()) {
        if (c >= u'A' && c <= u'Z') {
            out += c;
        }
    }
    return out;
}

void BM_ClassListScans(benchmark::State& state)
{
    const ClassListScans::List& list = listOf(int(state.range(0)));
    const int rendering = int(state.range(1));
    state.SetLabel(QStringLiteral("%1 students, %2")
                       .arg(list.students.size())
                       .arg(QString::fromUtf8(nameOf(rendering)))
                       .toStdString());
    SecretariatList parsed;
    double longestPage = 0;
    for (auto _ : state) {
        bool recognised = false;
        const QStringList lines = linesOf(list, rendering, longestPage, recognised);
        if (qgetenv("QB_BENCH_VERBOSE") == "2") {
            for (const QString& line : lines) {
                std::printf("  line: %s\n", qPrintable(line));
            }
        }
        parsed = SecretariatList::parse(
            lines, recognised ? SecretariatList::Source::Recognised : SecretariatList::Source::Text);
        benchmark::DoNotOptimize(parsed);
    }
    const bool verbose = !qgetenv("QB_BENCH_VERBOSE").isEmpty();
    const QList<ClassListPages::Student>& expected = list.students;
    QHash<int, qsizetype> byNumber;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        byNumber.insert(expected.at(i).number, i);
    }
    const QSet<int> named(parsed.missingNumbers.begin(), parsed.missingNumbers.end());
    int names = 0;
    int doubled = 0;
    int codesChanged = 0;
    int notStudents = 0;
    QSet<qsizetype> proposed;
    for (const SecretariatList::Row& row : parsed.rows) {
        const qsizetype i = byNumber.value(row.index, -1);
        if (i < 0 || proposed.contains(i)) {
            ++notStudents;
            if (verbose) {
                std::printf("  not a student: %d %s - %s %s\n",
                    row.index,
                    qPrintable(row.code),
                    qPrintable(row.lastName),
                    qPrintable(row.firstName));
            }
            continue;
        }
        proposed.insert(i);
        const ClassListPages::Student& s = expected.at(i);
        const QString lastName = SecretariatList::titleCasedSurname(s.lastName);
        names += (row.lastName == lastName) + (row.firstName == s.firstName);
        // A surname that holds the printed one and more, or the printed one's letters twice.
        const QString read = letters(row.lastName);
        const QString printed = letters(s.lastName);
        doubled += row.lastName != lastName && read.size() > printed.size() + 1
            && (read.contains(printed) || read.count(printed.left(3)) > 1);
        codesChanged += row.code != s.printed();
        if (verbose && (row.lastName != lastName || row.firstName != s.firstName || row.code != s.code)) {
            std::printf("  read: %d %s - %s %s   printed: %s\n",
                row.index,
                qPrintable(row.code),
                qPrintable(row.lastName),
                qPrintable(row.firstName),
                qPrintable(printedLine(s)));
        }
    }
    int missingNamed = 0;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        if (!proposed.contains(i)) {
            missingNamed += named.contains(expected.at(i).number);
            if (verbose) {
                std::printf("  missing%s: %s\n",
                    named.contains(expected.at(i).number) ? " (named)" : "",
                    qPrintable(printedLine(expected.at(i))));
            }
        }
    }
    if (verbose) {
        for (const QString& line : parsed.leftOut) {
            std::printf("  left out: %s\n", qPrintable(line));
        }
    }
    state.counters["students"] = double(expected.size());
    state.counters["proposed"] = double(proposed.size());
    state.counters["missingNamed"] = double(missingNamed);
    state.counters["namesPct"] = 100.0 * names / (2.0 * double(expected.size()));
    state.counters["doubledSurnames"] = double(doubled);
    state.counters["notStudents"] = double(notStudents);
    state.counters["longestPageS"] = longestPage;
    state.counters["heading"] = double(parsed.heading.has_value());
    if (rendering >= kPastedText) {
        state.counters["codesChanged"] = double(codesChanged);
    }
}

void renderings(benchmark::internal::Benchmark* bench)
{
    const bool quick = qgetenv("QB_BENCH_SCALES") == "1";
    for (const int count : { 3, 8, 40, 120 }) {
        if (quick && count != 8 && count != 40) {
            continue;
        }
        for (int rendering = 0; rendering <= kTextPdf; ++rendering) {
            bench->Args({ count, rendering });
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

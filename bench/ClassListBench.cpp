// The class-list import: a scanned page of 30 students read by text recognition and
// parsed, a ten-page PDF read from its text layer and parsed, and 300 rows matched
// against 3,400 stored students. Goals: under 5 s, 1 s and 100 ms.
//
// A list of 40 students whose codes mix look-alike letters and digits, read from each
// form: its text layer (every field exact), its scan at 300 dpi and the PDF of that
// scan (99 % of the fields exact, every code right), its scan at 200 dpi (97 %), and a
// photo stored sideways. Goals: a scanned page read in under 10 s; a reading cancelled
// in the middle of recognition returns within 1 s.
//
// The same list as the secretariat prints it for one option (column headings
// "MATRICULE - NOM Prénom" and "Opt.", each row ending with the option's code), read
// from its text layer, its scan at 300 dpi, the PDF of that scan, its scan at 200 dpi
// and a photo taken at an angle under uneven light: the share of fields read exactly
// and the rows that are no student. Goals: at 300 dpi and from the scanned PDF 99 %
// and none, at 200 dpi and from the photo 97 % and none, each page under 10 s, the
// heading found on every rendering.
//
// A text list of 2,000, 5,000 and 10,000 rows read, parsed, matched against an empty
// school and laid out in the review: linear, 10,000 rows in a few seconds.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "models/classlists/ClassListMatching.h"
#include "models/classlists/ListImportLine.h"
#include "models/classlists/SecretariatList.h"
#include "platform/MemoryTuning.h"
#include "services/classlists/ListReading.h"
#include "services/classlists/ListTextRecognizer.h"
#include "support/BenchRun.h"
#include "support/ClassListPages.h"
#include "views/classlists/ListImportReviewList.h"

namespace {

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

const QString& scannedFile()
{
    static const QString path = [] {
        ClassListPages::Page page;
        page.students = ClassListPages::students(30);
        const QString p = folder().filePath(QStringLiteral("scan.jpg"));
        ClassListPages::write(p, ClassListPages::jpeg(ClassListPages::scanned(page)));
        return p;
    }();
    return path;
}

const QString& tenPageFile()
{
    static const QString path = [] {
        QList<ClassListPages::Page> pages;
        for (int i = 0; i < 10; ++i) {
            ClassListPages::Page page;
            page.students = ClassListPages::students(30, 1 + 30 * i);
            pages.append(page);
        }
        const QString p = folder().filePath(QStringLiteral("liste.pdf"));
        ClassListPages::write(p, ClassListPages::textPdf(pages));
        return p;
    }();
    return path;
}

void BM_ClassListScannedPage(benchmark::State& state)
{
    const QString& path = scannedFile();
    SecretariatList list;
    for (auto _ : state) {
        list = SecretariatList::parse(ListTextRecognizer::readLines(path));
        benchmark::DoNotOptimize(list);
    }
    // The fields read exactly, of the 90 printed.
    int exact = 0;
    for (const ClassListPages::Student& s : ClassListPages::students(30)) {
        for (const SecretariatList::Row& row : list.rows) {
            if (row.index == s.number) {
                exact += (row.code == s.code) + (row.lastName == SecretariatList::titleCasedSurname(s.lastName))
                    + (row.firstName == s.firstName);
                break;
            }
        }
    }
    state.counters["rows"] = double(list.rows.size());
    state.counters["exactFields"] = double(exact);
}
BENCHMARK(BM_ClassListScannedPage)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ClassListTextPdf10Pages(benchmark::State& state)
{
    const QString& path = tenPageFile();
    qsizetype rows = 0;
    for (auto _ : state) {
        const SecretariatList list = SecretariatList::parse(ListTextRecognizer::readLines(path));
        rows = list.rows.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_ClassListTextPdf10Pages)->Unit(benchmark::kMillisecond);

ClassListPages::Page codedPage()
{
    ClassListPages::Page page;
    page.students = ClassListPages::codedStudents(40);
    page.rowStep = 16;
    return page;
}

struct Form
{
    const char* name;
    QString path;
};

const QList<Form>& forms()
{
    static const QList<Form> all = [] {
        const ClassListPages::Page page = codedPage();
        const QByteArray scan300 = ClassListPages::jpeg(ClassListPages::scanned(page, 1.3, 18, 300));
        const QByteArray scan200 = ClassListPages::jpeg(ClassListPages::scanned(page, -1.6, 18, 200));
        const auto written = [](const QString& name, const QByteArray& bytes) {
            const QString p = folder().filePath(name);
            ClassListPages::write(p, bytes);
            return p;
        };
        return QList<Form> { { "text-layer pdf",
                                 written(QStringLiteral("coded.pdf"), ClassListPages::textPdf({ page })) },
            { "scan 300 dpi jpeg", written(QStringLiteral("coded-300.jpg"), scan300) },
            { "scan 300 dpi pdf", written(QStringLiteral("coded-300.pdf"), ClassListPages::scannedPdf(scan300, 300)) },
            { "scan 200 dpi jpeg", written(QStringLiteral("coded-200.jpg"), scan200) },
            { "photo exif-rotated", written(QStringLiteral("coded-photo.jpg"), ClassListPages::sidewaysPhoto(page)) } };
    }();
    return all;
}

void BM_ClassListCodedForms(benchmark::State& state)
{
    const Form& form = forms().at(state.range(0));
    state.SetLabel(form.name);
    SecretariatList list;
    for (auto _ : state) {
        list = SecretariatList::parse(ListTextRecognizer::readLines(form.path));
        benchmark::DoNotOptimize(list);
    }
    const QList<ClassListPages::Student> expected = codedPage().students;
    int exact = 0;
    int codes = 0;
    for (qsizetype i = 0; i < expected.size() && i < list.rows.size(); ++i) {
        const SecretariatList::Row& row = list.rows.at(i);
        const ClassListPages::Student& s = expected.at(i);
        codes += row.code == s.code;
        exact += (row.code == s.code) + (row.lastName == SecretariatList::titleCasedSurname(s.lastName))
            + (row.firstName == s.firstName);
    }
    state.counters["rows"] = double(list.rows.size());
    state.counters["exactFieldsPct"] = 100.0 * exact / (3.0 * double(expected.size()));
    state.counters["codesRight"] = double(codes);
}
BENCHMARK(BM_ClassListCodedForms)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(2);

// The scanned PDF's reading cancelled 1.5 s in; the time from the request to the return.
void BM_ClassListCancelledReading(benchmark::State& state)
{
    const QString& path = forms().at(2).path;
    for (auto _ : state) {
        auto reading = std::make_shared<ListReading>();
        std::atomic<qint64> returnedAt { 0 };
        QElapsedTimer clock;
        clock.start();
        std::thread reader([&]() {
            try {
                ListTextRecognizer::readLines(path, reading.get());
            } catch (const std::exception&) {
            }
            returnedAt = clock.nsecsElapsed();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const qint64 cancelledAt = clock.nsecsElapsed();
        reading->cancel();
        reader.join();
        state.SetIterationTime(double(returnedAt - cancelledAt) / 1e9);
    }
}
BENCHMARK(BM_ClassListCancelledReading)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ClassListMatching(benchmark::State& state)
{
    ClassListMatching::Snapshot snapshot;
    const QList<ClassListPages::Student> people = ClassListPages::students(3400);
    for (const ClassListPages::Student& p : people) {
        Student s;
        s.id = QStringLiteral("s%1").arg(p.number);
        s.internalCode = QStringLiteral("Q%1").arg(p.number, 5, 10, QLatin1Char('0'));
        s.lastName = SecretariatList::titleCasedSurname(p.lastName) + QString::number(p.number % 97);
        s.firstName = p.firstName;
        snapshot.students.append(s);
        if (p.number % 3 == 0) {
            snapshot.groupsThisYear.insert(s.id, QStringLiteral("BAC1A"));
        }
        snapshot.latest.insert(
            s.id, { QStringLiteral("2023-2024"), QStringLiteral("BAC1A"), QStringLiteral("passed") });
    }
    // A hundred rows matched by code, a hundred namesakes, a hundred new students.
    QList<SecretariatList::Row> rows;
    for (int i = 0; i < 300; ++i) {
        const Student& s = snapshot.students.at((i * 11) % snapshot.students.size());
        const QString code = i < 100 ? s.internalCode : QStringLiteral("N%1").arg(i, 5, 10, QLatin1Char('0'));
        const QString last = i < 200 ? s.lastName.toUpper() : QStringLiteral("NOUVEAU%1").arg(i);
        rows.append(SecretariatList::Row { i + 1, code, last, s.firstName, code, std::nullopt });
    }
    ClassListMatching::Target target;
    target.classGroup = ClassGroup::bac1A();
    target.displayName = [](const QString& first, const QString& last) { return first + QLatin1Char(' ') + last; };
    int missing = 0;
    for (auto _ : state) {
        const ListImportMatch m = ClassListMatching::match(rows, snapshot, target);
        missing = m.missing;
        benchmark::DoNotOptimize(missing);
    }
    state.counters["missing"] = double(missing);
}
BENCHMARK(BM_ClassListMatching)->Unit(benchmark::kMillisecond);

const QList<Form>& secretariatForms()
{
    static const QList<Form> all = [] {
        const ClassListPages::Page page = ClassListPages::secretariatPage(ClassListPages::codedStudents(40));
        const QByteArray scan300 = ClassListPages::jpeg(ClassListPages::scanned(page, 1.3, 18, 300));
        const QByteArray scan200 = ClassListPages::jpeg(ClassListPages::scanned(page, -1.6, 18, 200));
        const auto written = [](const QString& name, const QByteArray& bytes) {
            const QString p = folder().filePath(name);
            ClassListPages::write(p, bytes);
            return p;
        };
        return QList<Form> { { "text-layer pdf",
                                 written(QStringLiteral("option.pdf"), ClassListPages::textPdf({ page })) },
            { "scan 300 dpi jpeg", written(QStringLiteral("option-300.jpg"), scan300) },
            { "scan 300 dpi pdf", written(QStringLiteral("option-300.pdf"), ClassListPages::scannedPdf(scan300, 300)) },
            { "scan 200 dpi jpeg", written(QStringLiteral("option-200.jpg"), scan200) },
            { "photo, angle and light", written(QStringLiteral("option-photo.jpg"), ClassListPages::photo(page)) } };
    }();
    return all;
}

SecretariatList readList(const QString& path)
{
    ListReading reading;
    const QStringList lines = ListTextRecognizer::readLines(path, &reading);
    return SecretariatList::parse(
        lines, reading.wasRecognised() ? SecretariatList::Source::Recognised : SecretariatList::Source::Text);
}

void BM_ClassListSecretariatForms(benchmark::State& state)
{
    const Form& form = secretariatForms().at(state.range(0));
    state.SetLabel(form.name);
    SecretariatList list;
    for (auto _ : state) {
        list = readList(form.path);
        benchmark::DoNotOptimize(list);
    }
    const QList<ClassListPages::Student> expected = ClassListPages::codedStudents(40);
    QHash<QString, qsizetype> byCode;
    QHash<QString, qsizetype> byLastName;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        byCode.insert(expected.at(i).code, i);
        byLastName.insert(SecretariatList::titleCasedSurname(expected.at(i).lastName), i);
    }
    int exact = 0;
    int notStudents = 0;
    int optionInFirstName = 0;
    for (qsizetype r = 0; r < list.rows.size(); ++r) {
        const SecretariatList::Row& row = list.rows.at(r);
        // The student of the row: by its code, else its last name, else its place.
        qsizetype i = byCode.value(row.code, byLastName.value(row.lastName, -1));
        if (i < 0 && list.rows.size() == expected.size()) {
            i = r;
        }
        if (i < 0) {
            ++notStudents;
            continue;
        }
        const ClassListPages::Student& s = expected.at(i);
        exact += (row.code == s.code) + (row.lastName == SecretariatList::titleCasedSurname(s.lastName))
            + (row.firstName == s.firstName);
        optionInFirstName
            += row.firstName.endsWith(QStringLiteral(" AI")) || row.firstName.endsWith(QStringLiteral(" Al"));
    }
    state.counters["rows"] = double(list.rows.size());
    state.counters["exactFieldsPct"] = 100.0 * exact / (3.0 * double(expected.size()));
    state.counters["notStudents"] = double(notStudents);
    state.counters["optionInFirstName"] = double(optionInFirstName);
    state.counters["leftOut"] = double(list.leftOut.size());
    state.counters["headingBAC1A"] = double(list.levelDigit == 1 && list.groupLetter == QChar(u'A'));
}
BENCHMARK(BM_ClassListSecretariatForms)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(1);

// A text list of `rows` students read from its file, parsed, matched against a school
// without students and laid out in the review list, every row shown.
void BM_ClassListTextRows(benchmark::State& state)
{
    const int count = int(state.range(0));
    const QString path = folder().filePath(QStringLiteral("rows-%1.txt").arg(count));
    {
        QByteArray text = "BAC1A - Création d'Intérieurs\nAnnée académique 2024 - 2025\nMATRICULE - NOM Prénom Opt.\n";
        for (int i = 1; i <= count; ++i) {
            const ClassListPages::Student s = ClassListPages::students(1, i).constFirst();
            // Numbered as printed, whatever the number's width.
            text += QStringLiteral("%1 Q%2 - %3 %4 AI\n")
                        .arg(i)
                        .arg(i, 5, 10, QLatin1Char('0'))
                        .arg(s.lastName, s.firstName)
                        .toUtf8();
        }
        ClassListPages::write(path, text);
    }
    ClassListMatching::Target target;
    target.classGroup = ClassGroup::bac1A();
    target.displayName = [](const QString& first, const QString& last) { return first + QLatin1Char(' ') + last; };
    ListImportReviewList review;
    review.resize(800, 600);
    review.show();
    qsizetype shown = 0;
    for (auto _ : state) {
        const SecretariatList list = readList(path);
        const ListImportMatch matched = ClassListMatching::match(list.rows, {}, target);
        review.setLines(matched.lines);
        // A long list makes its rows over a few turns of the event loop.
        while (!review.isComplete()) {
            QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
        shown = review.rows().size();
        benchmark::DoNotOptimize(shown);
    }
    state.counters["rows"] = double(shown);
}
BENCHMARK(BM_ClassListTextRows)->Arg(2000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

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

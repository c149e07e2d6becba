/*
 * Drives StudentListImportSheet through its own widgets while a scripted set of services plays the
 * reader, the matching and the write. A test sets the answers it wants in FakeImport, opens the
 * sheet, then pastes, drops or reads a list, and follows the phases Source, Reading, Review and
 * Done. Gates hold an answer back so that the states in between can be looked at, and the fake
 * records what it was asked in order. The answers are coroutines resumed by the Qt event loop, so
 * a test waits for a state before it checks what depends on it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include <qcoro/qcorotimer.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "services/classlists/ClassListError.h"
#include "services/classlists/ListReading.h"
#include "services/classlists/ListTextRecognizer.h"
#include "support/TestSupport.h"
#include "views/classlists/ListImportLineRow.h"
#include "views/classlists/StudentListImportSheet.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/SegmentedPicker.h"

using TestSupport::waitUntil;
using Kind = ListImportLine::Kind;
using Decision = ListImportLine::Decision;
using Phase = StudentListImportSheet::Phase;

namespace {

// The heading lines propose the year, the option and the group. The rows become ids 0, 1 and 2,
// and the last has no first name, so it ends up in error. The closing line break lets a test
// append further rows directly.
const QString kList = QStringLiteral("Année académique 2025 - 2026\n"
                                     "BAC1A - Graphisme\n"
                                     "1 AB1001 - DUPONT Jean\n"
                                     "2 AB1002 - MARTIN Léa\n"
                                     "3 AB1003 - DURAND\n");

// A gate that a fake task waits on: the test opens it when the task may finish.
using Gate = std::shared_ptr<bool>;

// A null gate lets the caller through without suspending. Otherwise the flag is polled every 5 ms
// from the event loop, so the window keeps handling events. The gate is held by value, which keeps
// the flag alive even if the test drops its own pointer.
QCoro::Task<> waitFor(Gate gate)
{
    while (gate && !*gate) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    }
}

// The parameters are values because the coroutine outlives the call that started it; references to
// the caller's temporaries would dangle after the first suspension.
QCoro::Task<QStringList> gatedLines(Gate gate, QStringList lines, std::exception_ptr failure)
{
    // The gate comes before the failure, so a scripted error also arrives at the moment the test
    // chooses.
    co_await waitFor(gate);
    if (failure) {
        // Thrown inside the coroutine, the exception reaches whoever awaits the task, not the code
        // that merely created it.
        std::rethrow_exception(failure);
    }
    co_return lines;
}

// The match is already computed when it gets here; the gate delays its delivery alone. That is how
// an older matching can be made to answer after a newer one.
QCoro::Task<ListImportMatch> gatedMatch(Gate gate, ListImportMatch match)
{
    co_await waitFor(gate);
    co_return match;
}

QCoro::Task<ListImportResult> gatedApply(Gate gate, ListImportResult result, std::exception_ptr failure)
{
    co_await waitFor(gate);
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return result;
}

// The reader, the matching and the import of the sheet, played by the test: the
// matching gives each row the status its code names in `statuses` (new otherwise).
struct FakeImport
{
    // Returned for whatever path is read, so the files named by the tests need not hold these
    // lines, or even exist.
    QStringList fileLines;
    // The reader says its lines came from text recognition.
    bool recognised = false;
    // Null for a reading that succeeds; when set, it is thrown and fileLines is not delivered.
    std::exception_ptr readFailure;
    // Each reading takes a copy of the pointer when it starts. Writing true through it releases
    // the readings that share it, while resetting it affects later readings alone.
    Gate readGate;
    QStringList readPaths;
    // The object the sheet handed over for its latest reading, kept so that a test can report
    // pages on it and see whether it was cancelled.
    std::shared_ptr<ListReading> reading;

    // Keyed by the code as the parsed row carries it. The map is looked up at each matching, so a
    // change takes effect at the next one.
    QHash<QString, ListImportLine::Status> statuses;
    // A code with an entry here also gets the outcome Passed, so its row has both to show.
    QHash<QString, std::optional<QString>> lastEnrolments;
    // The stored student a code's line designates.
    QHash<QString, Student> existing;
    int missing = 0;
    QList<Gate> matchGates; // taken in order by the matchings, none: at once
    struct Matching
    {
        QString yearId;
        std::optional<ClassGroup> group;
        std::optional<Branch> branch;
    };
    // Filled when a matching is asked for, before its gate, so the count includes matchings still
    // waiting for their answer.
    QList<Matching> matchings;

    Gate applyGate;
    std::exception_ptr applyFailure;
    // One entry per call, added before the gate and the failure: an import that fails is recorded
    // too.
    QList<QList<ListImportLine>> applied;

    QList<AcademicYear> years { { QStringLiteral("y2526"), QStringLiteral("2025-2026"), true },
        { QStringLiteral("y2425"), QStringLiteral("2024-2025"), false } };
    // Group counts per year id; others take the defaults (BAC1 in two groups).
    QHash<QString, LevelCounts> counts;

    // Turns each parsed row into one line, in the same order. With AB1002 scripted as SameName,
    // kList gives id 0 New, id 1 SameName and id 2 Error.
    ListImportMatch matchOf(const QList<SecretariatList::Row>& rows) const
    {
        ListImportMatch match;
        for (int i = 0; i < rows.size(); ++i) {
            const SecretariatList::Row& row = rows.at(i);
            ListImportLine line;
            // The id is the position, not the printed number: with printed rows 1, 2 and 4, the
            // row numbered 4 has id 2. The object names of a row's widgets end in this id.
            line.id = i;
            line.number = row.index;
            line.code = row.code;
            line.lastName = row.lastName;
            line.firstName = row.firstName;
            // A row the parser could not read stays an error whatever status is scripted for its
            // code.
            line.status = row.error ? ListImportLine::Status::error(*row.error)
                                    : statuses.value(row.code, ListImportLine::Status::make(Kind::New));
            // A namesake starts included although it is still undecided; the decision is what
            // holds the import back, not the check box.
            line.included = line.status.kind != Kind::Error && line.status.kind != Kind::AlreadyEnrolled;
            // Without this test, value() would hand back a default Student for an unknown code and
            // the line would seem to designate someone.
            if (existing.contains(row.code)) {
                line.existing = existing.value(row.code);
            }
            // An unknown code gives an empty optional here, and the outcome is then left unset as
            // well.
            line.lastEnrolment = lastEnrolments.value(row.code);
            if (line.lastEnrolment) {
                line.lastOutcome = EnrollmentOutcome::Passed;
            }
            match.lines.append(line);
        }
        match.missing = missing;
        return match;
    }

    // The lambdas keep a pointer to this object, so it must outlive the sheet and must not move.
    // They read the fields when called, so a test may change its script after the sheet is open.
    ListImportServices services()
    {
        ListImportServices s;
        s.readLines = [this](QString path, std::shared_ptr<ListReading> given) {
            readPaths.append(path);
            if (recognised) {
                // Marked before the task is created, so the mark is already there when the lines
                // arrive.
                given->markRecognised();
            }
            reading = std::move(given);
            // Gate, lines and failure are copied here: changing the fields later does not touch a
            // reading already under way.
            return gatedLines(readGate, fileLines, readFailure);
        };
        s.branchForHeading = [](std::optional<QString> heading) {
            // An absent heading compares unequal to the text and so gives no option.
            return heading == QStringLiteral("Graphisme") ? std::optional<Branch>(Branch { 3 }) : std::nullopt;
        };
        s.match = [this](QList<SecretariatList::Row> rows,
                      QString yearId,
                      std::optional<ClassGroup> group,
                      std::optional<Branch> branch) {
            matchings.append({ yearId, group, branch });
            // Each matching uses up one gate; once the list is empty a null gate is passed and the
            // answer comes at once.
            return gatedMatch(matchGates.isEmpty() ? Gate() : matchGates.takeFirst(), matchOf(rows));
        };
        s.apply = [this](QList<ListImportLine> lines, QString, std::optional<ClassGroup>, std::optional<Branch>) {
            applied.append(lines);
            ListImportResult result;
            for (const ListImportLine& line : lines) {
                // For kList the two new lines count and the unreadable one does not, giving 2. The
                // other counters keep their initial values.
                result.created += line.isActionable() && line.createsStudent() ? 1 : 0;
            }
            return gatedApply(applyGate, result, applyFailure);
        };
        s.years = [this]() { return years; };
        s.groupCounts = [this](std::optional<QString> yearId, std::optional<Branch>) {
            // A missing year is looked up under the empty id, which has no entry in these tests
            // and so gets the default counts.
            return counts.value(yearId.value_or(QString()),
                { { StudyLevel::Bac1, 2 }, { StudyLevel::Bac2, 1 }, { StudyLevel::Bac3, 1 } });
        };
        s.offeredOptions = [](std::optional<Branch>) { return QList<Branch> { Branch { 3 }, Branch { 5 } }; };
        s.optionLabel = [](int number) { return number == 3 ? QStringLiteral("Graphisme") : QStringLiteral("Photo"); };
        // Answers as a file dialog closed without a choice; the tests give their files through
        // read() or a drop instead.
        s.chooseFile = [](QWidget*) { return std::optional<QString>(); };
        return s;
    }
};

} // namespace

// Holds the sheet and its fake services, and finds widgets by object name. Those names are
// therefore part of what the tests rely on: renaming one in the sheet breaks the lookups here.
class StudentListImportSheetTest : public ::testing::Test
{
protected:
    void open()
    {
        m_sheet = std::make_unique<StudentListImportSheet>(m_fake.services());
        m_sheet->show();
        // Keyboard focus goes to widgets of the active window, and the key events of the tests are
        // sent to the focused widget.
        QApplication::setActiveWindow(m_sheet.get());
    }

    // Finds hidden widgets too, and gives null when no child has both this name and this type.
    // text() goes through the pointer directly, so its label has to exist.
    template <typename T> T* child(const QString& name) const { return m_sheet->findChild<T*>(name); }
    QString text(const QString& name) const { return child<QLabel>(name)->text(); }
    bool shown(const QString& name) const
    {
        auto* widget = child<QWidget>(name);
        // Asks whether the widget would be seen with the sheet on screen, which takes its hidden
        // parents into account. A widget that was never created counts as not shown.
        return widget && widget->isVisibleTo(m_sheet.get());
    }

    // Replaces whatever the field held, then clicks the read button as a user would. The button
    // has to be enabled, which blank text does not achieve.
    void paste(const QString& text)
    {
        child<QPlainTextEdit>(QStringLiteral("students.import.paste"))->setPlainText(text);
        QTest::mouseClick(child<QPushButton>(QStringLiteral("students.import.read")), Qt::LeftButton);
    }
    void reviewed()
    {
        // The phase alone is not enough: the review can be on screen while its lines are still
        // being matched again. On a timeout the assertion ends this helper, not the test that
        // called it.
        ASSERT_TRUE(waitUntil([this]() { return m_sheet->phase() == Phase::Review && !m_sheet->isMatching(); }));
    }
    ListImportLineRow* row(int id) const
    {
        return child<ListImportLineRow>(QStringLiteral("students.import.line.") + QString::number(id));
    }
    // The effect may stay installed on a row that is no longer dimmed, so its enabled state and
    // its opacity are checked as well as its presence.
    bool dimmed(int id) const
    {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(row(id)->graphicsEffect());
        return effect && effect->isEnabled() && effect->opacity() < 1.0;
    }

    // The objectNames Tab walks through from the focused widget, once around.
    QStringList tabWalk()
    {
        QStringList names;
        QWidget* start = QApplication::focusWidget();
        // The bound ends the walk if Tab never comes back to the start, for instance when the
        // focus is trapped in a cycle that leaves it out.
        for (int i = 0; i < 80; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* now = QApplication::focusWidget();
            // The starting widget is not added to the names, so a test should not look for it in
            // the result.
            if (!now || now == start) {
                break;
            }
            names << now->objectName();
        }
        return names;
    }

    QTemporaryDir m_dir;
    // Declared before the sheet and so destroyed after it: the services the sheet holds point into
    // this object.
    FakeImport m_fake;
    std::unique_ptr<StudentListImportSheet> m_sheet;
};

// Follows a pasted list the whole way: the settings its heading proposes, the review, one gated
// import, the result, and closing as accepted.
TEST_F(StudentListImportSheetTest, PastedListIsReviewedWithItsYearOptionAndGroupThenImported)
{
    open();
    auto* read = child<QPushButton>(QStringLiteral("students.import.read"));
    child<QPlainTextEdit>(QStringLiteral("students.import.paste"))->setPlainText(QStringLiteral("  \n \n"));
    EXPECT_FALSE(read->isEnabled()) << "blanks only";

    paste(kList);
    reviewed();
    EXPECT_EQ(m_sheet->yearId(), QStringLiteral("y2526"));
    EXPECT_EQ(m_sheet->branch(), Branch { 3 });
    // The assertion stops the test before the next line looks into an empty optional.
    ASSERT_TRUE(m_sheet->classGroup());
    EXPECT_EQ(m_sheet->classGroup()->rawValue(), QStringLiteral("BAC1A"));
    // The proposed year, option and group must be set before the matching is asked for; settings
    // applied one by one afterwards would cost further matchings.
    ASSERT_EQ(m_fake.matchings.size(), 1) << "one matching for the settings the list proposed";
    EXPECT_EQ(m_fake.matchings[0].group->rawValue(), QStringLiteral("BAC1A"));
    EXPECT_EQ(text(QStringLiteral("students.import.headline")), QStringLiteral("Liste « BAC1A - Graphisme »"));
    EXPECT_EQ(child<QComboBox>(QStringLiteral("students.import.year"))->currentText(), QStringLiteral("2025-2026"));
    EXPECT_EQ(child<QComboBox>(QStringLiteral("students.import.branch"))->currentText(), QStringLiteral("Graphisme"));
    EXPECT_EQ(child<QComboBox>(QStringLiteral("students.import.group"))->currentText(), QStringLiteral("BAC 1A"));
    EXPECT_FALSE(shown(QStringLiteral("students.import.warning")));
    // Three lines were read, but the one in error is not counted as a new student.
    EXPECT_EQ(text(QStringLiteral("students.import.summary")), QStringLiteral("2 nouveaux étudiants"));
    ASSERT_EQ(m_sheet->lines().size(), 3);
    EXPECT_EQ(m_sheet->lines()[2].status.kind, Kind::Error) << "the unreadable row stays in the list";

    // Applying: the button is off until the write answers, then the counts show.
    m_fake.applyGate = std::make_shared<bool>(false);
    auto* run = child<QPushButton>(QStringLiteral("students.import.run"));
    ASSERT_TRUE(run->isEnabled());
    QTest::mouseClick(run, Qt::LeftButton);
    EXPECT_TRUE(m_sheet->isImporting());
    EXPECT_FALSE(run->isEnabled());
    // The second click comes while the write is held by its gate, which is what the count of one
    // call below relies on.
    QTest::mouseClick(run, Qt::LeftButton);
    *m_fake.applyGate = true;
    ASSERT_TRUE(waitUntil([this]() { return m_sheet->phase() == Phase::Done; }));
    EXPECT_EQ(m_fake.applied.size(), 1) << "an import cannot start twice";
    EXPECT_EQ(m_fake.applied[0].size(), 3) << "every line goes to the store, which applies the actionable ones";
    // The 2 comes from the fake's own count of the lines it received, so it also shows that the
    // sheet passes the result on unchanged.
    EXPECT_EQ(m_sheet->importResult(), (ListImportResult { 2, 0, 0, 0 }));
    EXPECT_EQ(text(QStringLiteral("students.import.result")), QStringLiteral("2 étudiants créés"));
    QTest::mouseClick(child<QPushButton>(QStringLiteral("students.import.close")), Qt::LeftButton);
    EXPECT_EQ(m_sheet->result(), QDialog::Accepted);
}

TEST_F(StudentListImportSheetTest, AFileIsReadWhileTheWindowStaysResponsiveAndAFailureIsSaidInFrench)
{
    // A photo of a list: the reading shows its progress, the events keep flowing,
    // and the review shows the picture beside the lines.
    const QString photo = m_dir.filePath(QStringLiteral("liste.png"));
    QImage picture(800, 1100, QImage::Format_RGB32);
    picture.fill(Qt::white);
    ASSERT_TRUE(picture.save(photo));
    m_fake.fileLines = kList.split(QLatin1Char('\n'));
    // Closed before read() is called, since the gate is copied when the reading starts. The
    // Reading phase then lasts until the test opens it.
    m_fake.readGate = std::make_shared<bool>(false);
    open();
    m_sheet->read(photo);
    EXPECT_EQ(m_sheet->phase(), Phase::Reading);
    EXPECT_TRUE(shown(QStringLiteral("students.import.reading")));
    bool ticked = false;
    // The timer can fire only if the event loop turns. The phase is checked again afterwards to
    // show that the reading was still pending at that time.
    QTimer::singleShot(20, [&ticked]() { ticked = true; });
    EXPECT_TRUE(waitUntil([&ticked]() { return ticked; })) << "the event loop runs during the reading";
    EXPECT_EQ(m_sheet->phase(), Phase::Reading);
    *m_fake.readGate = true;
    reviewed();
    EXPECT_EQ(m_fake.readPaths, QStringList { photo });
    EXPECT_TRUE(shown(QStringLiteral("students.import.preview")));
    // As wide as the picture and the lines need, within the screen.
    EXPECT_GE(m_sheet->minimumWidth(), std::min(980, m_sheet->screen()->availableSize().width()));

    // "Autre liste…" goes back with the pasted text and no picture.
    QTest::mouseClick(child<QPushButton>(QStringLiteral("students.import.back")), Qt::LeftButton);
    EXPECT_EQ(m_sheet->phase(), Phase::Source);
    // Going back must drop the picture and the lines, or the next list would be reviewed beside
    // the wrong photo.
    EXPECT_TRUE(m_sheet->sourceImage().isNull());
    EXPECT_TRUE(m_sheet->lines().isEmpty());

    // A null failure means that the reading succeeds and hands over `lines`.
    struct Case
    {
        std::exception_ptr failure;
        QStringList lines;
        QString message;
    };
    // Three failures, among them an exception that is not a ClassListError, share one message. The
    // fourth case reads well but holds no student, and has a message of its own.
    const QList<Case> cases {
        { std::make_exception_ptr(ClassListError::encryptedPdf()),
            {},
            QStringLiteral("Ce fichier n'a pas pu être lu.") },
        { std::make_exception_ptr(ClassListError::unreadable()), {}, QStringLiteral("Ce fichier n'a pas pu être lu.") },
        { std::make_exception_ptr(std::runtime_error("boom")), {}, QStringLiteral("Ce fichier n'a pas pu être lu.") },
        { nullptr,
            { QStringLiteral("Rapport annuel 2025"), QStringLiteral("Bonjour à tous") },
            QStringLiteral("Aucun étudiant reconnu dans ce document.") },
    };
    // Without a gate each reading of the loop answers at once.
    m_fake.readGate.reset();
    // This text must still be in the field after each failure, so that the user does not lose what
    // was typed.
    child<QPlainTextEdit>(QStringLiteral("students.import.paste"))->setPlainText(QStringLiteral("gardé"));
    for (const Case& c : cases) {
        m_fake.readFailure = c.failure;
        m_fake.fileLines = c.lines;
        m_sheet->read(photo);
        ASSERT_TRUE(waitUntil([this]() { return m_sheet->phase() == Phase::Source; }));
        EXPECT_EQ(m_sheet->message(), c.message);
        EXPECT_EQ(text(QStringLiteral("students.import.message")), c.message);
        EXPECT_TRUE(shown(QStringLiteral("students.import.message")));
        EXPECT_TRUE(m_sheet->sourceImage().isNull());
        EXPECT_EQ(
            child<QPlainTextEdit>(QStringLiteral("students.import.paste"))->toPlainText(), QStringLiteral("gardé"));
    }
    EXPECT_TRUE(m_fake.applied.isEmpty());
}

// An empty text file read by the reader itself is a list without a student, said as
// such, not a file that could not be read.
TEST_F(StudentListImportSheetTest, AnEmptyTextFileSaysThatNoStudentIsInIt)
{
    const QString empty = m_dir.filePath(QStringLiteral("liste.txt"));
    QFile file(empty);
    // Opening the file for writing and closing it leaves a file of zero bytes on the disk.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ListImportServices services = m_fake.services();
    // The real reader replaces the fake one, while the other services stay scripted. The sheet is
    // built here because open() would take the fake's full set.
    services.readLines = &ListTextRecognizer::lines;
    m_sheet = std::make_unique<StudentListImportSheet>(services);
    m_sheet->show();
    m_sheet->read(empty);
    ASSERT_TRUE(waitUntil([this]() { return m_sheet->phase() == Phase::Source; }));
    EXPECT_EQ(m_sheet->message(), QStringLiteral("Aucun étudiant reconnu dans ce document."));
    EXPECT_TRUE(shown(QStringLiteral("students.import.message")));
}

// A scan's lines are read as recognition gives them: the heading's level and group as
// codes, the footer left out and said above the lines. The same lines pasted are read
// as written.
TEST_F(StudentListImportSheetTest, AScansLinesAreReadAsRecognisedAndTheLinesLeftOutAreSaid)
{
    // Seven lines hold three students. BACIA stands for BAC1A, the trailing AI or Al is not part
    // of a name, and the last line has the shape of a row, with a code, a dash and words, without
    // being one.
    const QStringList lines { QStringLiteral("BACIA - Graphisme"),
        QStringLiteral("Année académique 2025 - 2026"),
        QStringLiteral("MATRICULE - NOM Prénom Opt."),
        QStringLiteral("1 AB1001 - DUPONT Jean AI"),
        QStringLiteral("2 AB1002 - MARTIN Léa Al"),
        QStringLiteral("3 AB1003 - DURAND Paul AI"),
        QStringLiteral("TOTAL4 - ETUDIANTS Inscrits AI") };
    const QString scan = m_dir.filePath(QStringLiteral("scan.png"));
    QImage picture(400, 500, QImage::Format_RGB32);
    picture.fill(Qt::white);
    ASSERT_TRUE(picture.save(scan));
    m_fake.fileLines = lines;
    // This mark is what tells the sheet to read the lines as recognised text; the same lines
    // pasted further down go without it.
    m_fake.recognised = true;
    open();
    m_sheet->read(scan);
    reviewed();
    ASSERT_EQ(m_sheet->lines().size(), 3);
    // The line ends in "Léa Al": the option column must not stick to the first name.
    EXPECT_EQ(m_sheet->lines()[1].firstName, QStringLiteral("Léa"));
    EXPECT_EQ(text(QStringLiteral("students.import.headline")), QStringLiteral("Liste « BAC1A - Graphisme »"));
    ASSERT_TRUE(m_sheet->classGroup());
    EXPECT_EQ(m_sheet->classGroup()->rawValue(), QStringLiteral("BAC1A"));
    EXPECT_EQ(m_sheet->branch(), Branch { 3 });
    ASSERT_TRUE(shown(QStringLiteral("students.import.left-out")));
    EXPECT_EQ(text(QStringLiteral("students.import.left-out")),
        QStringLiteral("1 ligne laissée de côté (sans code d'étudiant de cette liste) :\n"
                       "« TOTAL4 - ETUDIANTS Inscrits AI »"));

    QTest::mouseClick(child<QPushButton>(QStringLiteral("students.import.back")), Qt::LeftButton);
    paste(lines.join(u'\n'));
    reviewed();
    // The three students and the TOTAL4 line, which as written text passes for a row. BACIA is not
    // corrected either, so the headline falls back to its general wording.
    EXPECT_EQ(m_sheet->lines().size(), 4) << "written text keeps its rows";
    EXPECT_EQ(text(QStringLiteral("students.import.headline")), QStringLiteral("Liste du secrétariat"));
    EXPECT_FALSE(shown(QStringLiteral("students.import.left-out")));
}

// Over a window smaller than the review would take, with a picture beside the lines,
// the sheet stays inside the window and its lines scroll.
TEST_F(StudentListImportSheetTest, TheReviewStaysInsideItsWindowAndScrollsItsLines)
{
    QWidget host;
    host.setGeometry(40, 30, 900, 600);
    host.show();
    // The sizes compared below mean something only once the window system has really shown the
    // window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    const QString photo = m_dir.filePath(QStringLiteral("scan.png"));
    QImage picture(800, 1100, QImage::Format_RGB32);
    picture.fill(Qt::white);
    ASSERT_TRUE(picture.save(photo));
    QStringList lines { QStringLiteral("BAC1A - Graphisme") };
    // Forty rows, AB1001 to AB1040, need more height than the 600 pixels of the window.
    for (int i = 1; i <= 40; ++i) {
        lines.append(QStringLiteral("%1 AB%2 - VAN DER BERG Jean-Baptiste").arg(i).arg(1000 + i));
    }
    m_fake.fileLines = lines;
    auto* sheet = StudentListImportSheet::open(m_fake.services(), &host);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    sheet->read(photo);
    // reviewed() looks at m_sheet, which this test does not create, so the same condition is
    // written out for the local sheet.
    ASSERT_TRUE(waitUntil([sheet]() { return sheet->phase() == Phase::Review && !sheet->isMatching(); }));
    // Lets the layout and resize events left by the change of phase run before anything is
    // measured.
    QCoreApplication::processEvents();
    EXPECT_LE(sheet->width(), host.width());
    EXPECT_LE(sheet->height(), host.height());
    EXPECT_LE(sheet->minimumWidth(), host.width());
    // Both frames are in screen coordinates, so this checks the position as well as the size.
    EXPECT_TRUE(host.frameGeometry().contains(sheet->frameGeometry()))
        << sheet->frameGeometry().x() << "," << sheet->frameGeometry().y() << " " << sheet->frameGeometry().width()
        << "x" << sheet->frameGeometry().height();
    auto* list = sheet->findChild<QScrollArea*>(QStringLiteral("students.import.lines"));
    ASSERT_NE(list, nullptr);
    // A scroll bar has a range above zero when its content is taller than the visible area.
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0) << "the lines scroll";
    sheet->close();
}

TEST_F(StudentListImportSheetTest, AFailedImportKeepsTheReviewOpenAndSaysWhy)
{
    // The fake still records the lines and then throws, as a store that refuses the write would.
    m_fake.applyFailure = std::make_exception_ptr(ClassListError::adminOnly());
    open();
    paste(kList);
    reviewed();
    const QList<ListImportLine> before = m_sheet->lines();
    QTest::mouseClick(child<QPushButton>(QStringLiteral("students.import.run")), Qt::LeftButton);
    // The message is empty until the failure has come back through the awaited task, so it also
    // serves as the signal to go on.
    ASSERT_TRUE(waitUntil([this]() { return m_sheet->failure()->message().has_value(); }));
    EXPECT_EQ(*m_sheet->failure()->message(),
        QStringLiteral("Import non effectué : Modification réservée à l'administration — rien n'a été enregistré."));
    EXPECT_EQ(FailureAlert::title(), QStringLiteral("Action impossible"));
    EXPECT_EQ(m_sheet->phase(), Phase::Review);
    EXPECT_TRUE(m_sheet->isVisible());
    EXPECT_FALSE(m_sheet->isImporting());
    EXPECT_EQ(m_sheet->lines().size(), before.size());
    EXPECT_TRUE(child<QPushButton>(QStringLiteral("students.import.run"))->isEnabled()) << "the user may try again";
}

// Gives six lines one status each and checks what their rows show, then follows a check box and a
// namesake's decision down to the summary and the import button.
TEST_F(StudentListImportSheetTest, TheRowsSayWhatEachLineWouldDoAndTheirChoicesReachTheFooter)
{
    // AB1002 is id 1, AB1004 id 3, AB1005 id 4 and AB1006 id 5. AB1001 has no entry and is new,
    // and AB1003 is in error from the parsing.
    m_fake.statuses.insert(QStringLiteral("AB1002"), ListImportLine::Status::make(Kind::SameName));
    m_fake.statuses.insert(QStringLiteral("AB1004"), ListImportLine::Status::make(Kind::AlreadyEnrolled));
    m_fake.statuses.insert(QStringLiteral("AB1005"), ListImportLine::Status::otherGroup(std::nullopt));
    m_fake.statuses.insert(QStringLiteral("AB1006"), ListImportLine::Status::make(Kind::Returning));
    m_fake.lastEnrolments.insert(QStringLiteral("AB1006"), QStringLiteral("BAC 1A — 2024-2025"));
    m_fake.missing = 2;
    open();
    paste(kList + QStringLiteral("4 AB1004 - PETIT Marc\n5 AB1005 - ROUX Anne\n6 AB1006 - LEROY Paul\n"));
    reviewed();

    struct Expected
    {
        int id;
        QString badge;
        bool checkable;
        bool dimmed;
    };
    // Being uncheckable and being dimmed are separate: an enrolled student's row cannot be checked
    // but stays at full strength, while a row in error is both.
    const QList<Expected> expected {
        { 0, QStringLiteral("Nouveau"), true, false },
        { 1, QStringLiteral("Même nom, autre code"), true, false },
        { 2, QStringLiteral("Erreur"), false, true },
        { 3, QStringLiteral("Déjà inscrit·e"), false, false },
        { 4, QStringLiteral("Promotion différente"), true, false },
        { 5, QStringLiteral("Réinscription"), true, false },
    };
    for (const Expected& e : expected) {
        const QString id = QString::number(e.id);
        EXPECT_EQ(text(QStringLiteral("students.import.status.") + id), e.badge);
        EXPECT_EQ(child<QCheckBox>(QStringLiteral("students.import.include.") + id)->isEnabled(), e.checkable) << e.id;
        EXPECT_EQ(dimmed(e.id), e.dimmed) << e.id;
    }
    // The details are looked for among all the labels of the row, so the test does not depend on
    // which label carries them.
    QStringList rowTexts;
    for (QLabel* label : row(4)->findChildren<QLabel*>()) {
        rowTexts << label->text();
    }
    EXPECT_TRUE(rowTexts.contains(QStringLiteral("inscrit·e en sans promotion")));
    rowTexts.clear();
    for (QLabel* label : row(2)->findChildren<QLabel*>()) {
        rowTexts << label->text();
    }
    EXPECT_TRUE(rowTexts.contains(QStringLiteral("Prénom illisible")));
    EXPECT_TRUE(child<QLabel>(QStringLiteral("students.import.outcome.5")));
    EXPECT_EQ(child<QLabel>(QStringLiteral("students.import.outcome.5"))->text(), QStringLiteral("Réussi"));
    EXPECT_FALSE(child<QLabel>(QStringLiteral("students.import.outcome.0")));

    auto* run = child<QPushButton>(QStringLiteral("students.import.run"));
    EXPECT_EQ(text(QStringLiteral("students.import.undecided")),
        QStringLiteral("1 ligne « Même nom, autre code » à décider"));
    EXPECT_EQ(text(QStringLiteral("students.import.missing")),
        QStringLiteral("2 étudiants inscrits dans Quillbrook ne figurent pas (encore) sur cette liste."));
    EXPECT_FALSE(run->isEnabled()) << "an undecided namesake blocks the import";

    // Unchecking a new line dims it and takes it out of the summary.
    child<QCheckBox>(QStringLiteral("students.import.include.0"))->click();
    EXPECT_TRUE(dimmed(0));
    EXPECT_FALSE(m_sheet->lines()[0].included);
    // With id 0 unchecked, id 5 is the re-enrolment, id 4 the change of group and id 3 the one
    // already enrolled. The undecided namesake and the line in error are not counted.
    EXPECT_EQ(text(QStringLiteral("students.import.summary")),
        QStringLiteral("1 réinscription · 1 changement de promotion · 1 déjà inscrit·e"));
    child<QCheckBox>(QStringLiteral("students.import.include.0"))->click();
    EXPECT_FALSE(dimmed(0));

    // The namesake: "Autre personne" offers its names, typed in lower case; "Même
    // personne" shows them as text, in capitals; choosing it again undoes the choice.
    auto* lastName = child<QLineEdit>(QStringLiteral("students.import.last-name.1"));
    EXPECT_FALSE(lastName->isVisibleTo(m_sheet.get()));
    // In these names the first number is the line's id and the second the segment: 0 for the same
    // person, 1 for another person.
    child<QToolButton>(QStringLiteral("students.import.decision.1.1"))->click();
    EXPECT_EQ(m_sheet->lines()[1].decision, Decision::OtherPerson);
    ASSERT_TRUE(lastName->isVisibleTo(m_sheet.get()));
    lastName->selectAll();
    QTest::keyClicks(lastName, QStringLiteral("martin-roy"));
    // The typed name is in the line at once, with its case kept and without Return being pressed.
    EXPECT_EQ(m_sheet->lines()[1].lastName, QStringLiteral("martin-roy"));
    EXPECT_FALSE(shown(QStringLiteral("students.import.undecided")));
    EXPECT_TRUE(run->isEnabled());
    // The two new students are id 0, checked again, and id 1, now decided to be another person.
    EXPECT_EQ(text(QStringLiteral("students.import.summary")),
        QStringLiteral("2 nouveaux étudiants · 1 réinscription · 1 changement de promotion · 1 déjà inscrit·e"));
    // The footer shows the whole summary, on two lines where one is too narrow.
    auto* summary = child<QLabel>(QStringLiteral("students.import.summary"));
    // Applies pending layout changes now, so that the label's width and height below are those of
    // the new text.
    m_sheet->layout()->activate();
    // Measures the text wrapped at the label's real width with height to spare; if the result were
    // taller than the label, its last line would be cut.
    const QRect needed
        = summary->fontMetrics().boundingRect(QRect(0, 0, summary->width(), 10000), Qt::TextWordWrap, summary->text());
    EXPECT_LE(needed.width(), summary->width());
    EXPECT_LE(needed.height(), summary->height());
    child<QToolButton>(QStringLiteral("students.import.decision.1.0"))->click();
    EXPECT_FALSE(lastName->isVisibleTo(m_sheet.get()));
    // The capitals are a matter of display: the name was typed as martin-roy and stored that way.
    EXPECT_EQ(text(QStringLiteral("students.import.names.1")), QStringLiteral("MARTIN-ROY Léa"));
    // A second click on the chosen segment clears it, and the line blocks the import again.
    child<QToolButton>(QStringLiteral("students.import.decision.1.0"))->click();
    EXPECT_EQ(m_sheet->lines()[1].decision, Decision::Undecided);
    EXPECT_FALSE(row(1)->findChild<SegmentedPicker*>()->selection().has_value());
    EXPECT_FALSE(run->isEnabled());
}

// Checks that a change of year asks for a new matching, that typed names survive it, and that an
// answer overtaken by a newer request has no effect.
TEST_F(StudentListImportSheetTest, AnotherYearRematchesKeepsTypedNamesAndOnlyTheLastMatchingShows)
{
    m_fake.counts.insert(
        QStringLiteral("y2425"), { { StudyLevel::Bac1, 3 }, { StudyLevel::Bac2, 1 }, { StudyLevel::Bac3, 1 } });
    open();
    paste(kList);
    reviewed();
    auto* lastName = child<QLineEdit>(QStringLiteral("students.import.last-name.0"));
    lastName->selectAll();
    // The fake builds its lines afresh from the parsed rows at each matching, so the sheet itself
    // has to carry this correction over.
    QTest::keyClicks(lastName, QStringLiteral("Dupont-Durand"));

    // Two changes of year from the keyboard; the first matching answers last and is dropped.
    Gate first = std::make_shared<bool>(false);
    Gate second = std::make_shared<bool>(false);
    // The matching made on opening the review took no gate. The Down key's matching gets `first`
    // and the Up key's gets `second`.
    m_fake.matchGates = { first, second };
    auto* year = child<QComboBox>(QStringLiteral("students.import.year"));
    year->setFocus();
    QTest::keyClick(year, Qt::Key_Down);
    QTest::keyClick(year, Qt::Key_Up);
    // One matching for the pasted list and one per key; both new ones are already recorded
    // although neither has answered.
    ASSERT_EQ(m_fake.matchings.size(), 3);
    EXPECT_EQ(m_fake.matchings[1].yearId, QStringLiteral("y2425"));
    EXPECT_EQ(m_fake.matchings[1].group->rawValue(), QStringLiteral("BAC1A")) << "the suggestion for that year";
    EXPECT_EQ(m_fake.matchings[2].yearId, QStringLiteral("y2526"));
    EXPECT_FALSE(child<QPushButton>(QStringLiteral("students.import.run"))->isEnabled()) << "lines not yet matched";
    *second = true;
    // The matching of the last request is enough to end the wait, even though the older one is
    // still held.
    reviewed();
    *first = true;
    // Leaves the 5 ms polling time to resume the older matching and deliver its answer before the
    // checks, which would otherwise prove nothing.
    QTest::qWait(30);
    EXPECT_EQ(m_sheet->lines()[0].lastName, QStringLiteral("Dupont-Durand"));
    EXPECT_EQ(m_sheet->yearId(), QStringLiteral("y2526"));
    EXPECT_TRUE(child<QPushButton>(QStringLiteral("students.import.run"))->isEnabled());

    // No year: the group goes, the warning asks for the year, and nothing can be imported.
    year->setCurrentIndex(0);
    // Setting the index from code does not emit activated(), which Qt keeps for a choice made by
    // the user, so the signal is sent by hand.
    Q_EMIT year->activated(0);
    reviewed();
    EXPECT_FALSE(m_sheet->classGroup());
    EXPECT_EQ(text(QStringLiteral("students.import.warning")), QStringLiteral("Choisissez l'année de cette liste."));
    // The absence of a year reaches the matching as an empty id.
    EXPECT_EQ(m_fake.matchings.last().yearId, QString());
    EXPECT_FALSE(child<QPushButton>(QStringLiteral("students.import.run"))->isEnabled());
}

TEST_F(StudentListImportSheetTest, EveryControlIsReachedFromTheKeyboard)
{
    open();
    // The focus arrives with the activation of the window, which may take some turns of the event
    // loop.
    ASSERT_TRUE(waitUntil([]() { return QApplication::focusWidget() != nullptr; }));
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("students.import.paste"));
    // The text enables the read button; Tab passes over disabled widgets, so the walk would miss
    // it otherwise.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1 AB1001 - DUPONT Jean"));
    // Starts in the text field, so it also requires that Tab leaves the field instead of typing a
    // tab into it.
    QStringList walk = tabWalk();
    for (const QString& name : { QStringLiteral("students.import.choose"),
             QStringLiteral("students.import.cancel"),
             QStringLiteral("students.import.read") }) {
        EXPECT_TRUE(walk.contains(name)) << name.toStdString();
    }
    // Return reads the text once the keyboard left the text field.
    child<QPushButton>(QStringLiteral("students.import.choose"))->setFocus();
    // The focus is on the button that chooses a file, but the fake's dialog returns no path: the
    // review can only come from the text being read.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    reviewed();

    // The review on screen keeps its old status; the list has to be read again for the new one to
    // show.
    m_fake.statuses.insert(QStringLiteral("AB1001"), ListImportLine::Status::make(Kind::SameName));
    QTest::mouseClick(child<QPushButton>(QStringLiteral("students.import.back")), Qt::LeftButton);
    paste(kList);
    reviewed();
    ASSERT_TRUE(QApplication::focusWidget());
    walk = tabWalk();
    for (const QString& name : { QStringLiteral("students.import.branch"),
             QStringLiteral("students.import.group"),
             QStringLiteral("students.import.include.0"),
             QStringLiteral("students.import.decision.0.0"),
             QStringLiteral("students.import.decision.0.1"),
             QStringLiteral("students.import.last-name.1"),
             QStringLiteral("students.import.first-name.1"),
             QStringLiteral("students.import.back"),
             QStringLiteral("students.import.cancel-review") }) {
        EXPECT_TRUE(walk.contains(name)) << name.toStdString();
    }
    // Space on the namesake's second segment decides it; Return then imports.
    child<QToolButton>(QStringLiteral("students.import.decision.0.1"))->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(m_sheet->lines()[0].decision, Decision::OtherPerson);
    child<QPushButton>(QStringLiteral("students.import.back"))->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // The import button is the second stop after the back button, and Tab reaches it now that the
    // decision has enabled it.
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("students.import.run"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([this]() { return m_sheet->phase() == Phase::Done; }));
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("students.import.close"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(m_sheet->isVisible());
}

TEST_F(StudentListImportSheetTest, ADropReadsItsFirstFileOnlyAndAnEmptyDropIsRefused)
{
    m_fake.fileLines = kList.split(QLatin1Char('\n'));
    open();
    auto* source = child<QWidget>(QStringLiteral("students.import.source"));
    QMimeData empty;
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &empty, Qt::LeftButton, Qt::NoModifier);
    // sendEvent() delivers the event before it returns, so the accepted state can be read on the
    // next line.
    QApplication::sendEvent(source, &refused);
    EXPECT_FALSE(refused.isAccepted());
    EXPECT_FALSE(m_sheet->isDropTargeted());

    QMimeData files;
    // None of these files exists on the disk; the fake reader just records the path it is given.
    files.setUrls({ QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("a.pdf"))),
        QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("b.pdf"))),
        QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("c.txt"))) });
    // A drag enters before it drops. The entry turns the target mark on, and the drop has to turn
    // it off again.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(source, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(m_sheet->isDropTargeted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(source, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_FALSE(m_sheet->isDropTargeted());
    reviewed();
    EXPECT_EQ(m_fake.readPaths, QStringList { m_dir.filePath(QStringLiteral("a.pdf")) });
    EXPECT_FALSE(shown(QStringLiteral("students.import.preview"))) << "a PDF shows no picture";
}

// Stops one reading by Escape and one by the button, then lets both answer late to show that their
// lines are ignored.
TEST_F(StudentListImportSheetTest, AReadingShowsItsPageAndAnnulerOrEscapeStopsItWithNothingApplied)
{
    const QString pdf = m_dir.filePath(QStringLiteral("liste.pdf"));
    m_fake.fileLines = kList.split(QLatin1Char('\n'));
    // Both rounds share this gate, so neither reading can finish until it is opened after the
    // loop.
    m_fake.readGate = std::make_shared<bool>(false);
    open();
    auto* annuler = child<QPushButton>(QStringLiteral("students.import.cancel-reading"));
    for (const bool byEscape : { true, false }) {
        m_sheet->read(pdf);
        ASSERT_EQ(m_sheet->phase(), Phase::Reading);
        ASSERT_TRUE(m_fake.reading);
        // On the second round this also checks that the page text of the stopped reading has been
        // cleared.
        EXPECT_TRUE(m_sheet->readingProgress().isEmpty());
        // The reading reports its page from its own thread.
        std::thread([reading = m_fake.reading]() { reading->pageStarted(2, 3); }).join();
        // join() ensures that the page was reported, not that the sheet has taken it in; the text
        // appears once the event loop has run.
        ASSERT_TRUE(waitUntil([this]() { return m_sheet->readingProgress() == QStringLiteral("Page 2 sur 3"); }));
        EXPECT_TRUE(shown(QStringLiteral("students.import.cancel-reading")));
        if (byEscape) {
            // Falls back on the sheet itself when no widget has the focus, since a key event needs
            // a receiver.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : m_sheet.get(), Qt::Key_Escape);
        } else {
            QTest::mouseClick(annuler, Qt::LeftButton);
        }
        EXPECT_EQ(m_sheet->phase(), Phase::Source) << byEscape;
        // Leaving the Reading phase is not enough: the reader has to be told, or it would go on
        // working for nobody.
        EXPECT_TRUE(m_fake.reading->isCancelled()) << byEscape;
        EXPECT_TRUE(m_sheet->isVisible()) << "the sheet stays open: only the reading stops";
        // Stopping is the user's choice, not a failure, so no message is due.
        EXPECT_EQ(m_sheet->message(), std::nullopt);
    }
    // What the stopped readings send back afterwards is not looked at.
    *m_fake.readGate = true;
    bool ticked = false;
    // 50 ms covers several polls of the gate, enough for both stopped readings to resume and send
    // back their lines.
    QTimer::singleShot(50, [&ticked]() { ticked = true; });
    ASSERT_TRUE(waitUntil([&ticked]() { return ticked; }));
    EXPECT_EQ(m_sheet->phase(), Phase::Source);
    EXPECT_TRUE(m_fake.matchings.isEmpty());
    EXPECT_TRUE(m_fake.applied.isEmpty());
    // Out of a reading, Escape closes the sheet.
    QTest::keyClick(m_sheet.get(), Qt::Key_Escape);
    EXPECT_EQ(m_sheet->result(), QDialog::Rejected);
    EXPECT_FALSE(m_sheet->isVisible());
}

// Corrects a code and a missing first name in the review, then checks that both corrections are
// matched again and reach the write.
TEST_F(StudentListImportSheetTest, AMisreadCodeCorrectedInTheReviewIsMatchedAgainAndApplied)
{
    // Read as AB1001, the code of a namesake; the user corrects it to AB1009, a stored
    // student's, confirms the same person, and imports.
    m_fake.statuses.insert(QStringLiteral("AB1001"), ListImportLine::Status::make(Kind::SameName));
    m_fake.statuses.insert(QStringLiteral("AB1009"), ListImportLine::Status::make(Kind::SameName));
    // Unlike AB1001 and AB1009, this namesake also gets a stored student, which is what makes its
    // row show a stored code.
    m_fake.statuses.insert(QStringLiteral("AB1002"), ListImportLine::Status::make(Kind::SameName));
    Student stored;
    stored.id = QStringLiteral("s2");
    // Differs from the list's AB1002 on purpose, so that the two codes can be told apart in the
    // row.
    stored.internalCode = QStringLiteral("GR2605");
    m_fake.existing.insert(QStringLiteral("AB1002"), stored);
    open();
    paste(kList);
    reviewed();
    ASSERT_EQ(m_fake.matchings.size(), 1);
    // The namesake's stored code stands before the list's, which it is to take.
    ASSERT_TRUE(shown(QStringLiteral("students.import.stored-code.1")));
    EXPECT_EQ(text(QStringLiteral("students.import.stored-code.1")), QStringLiteral("GR2605 →"));
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("students.import.code.1"))->text(), QStringLiteral("AB1002"));
    EXPECT_FALSE(shown(QStringLiteral("students.import.stored-code.0"))) << "no stored student given";
    auto* code = child<QLineEdit>(QStringLiteral("students.import.code.0"));
    ASSERT_TRUE(code);
    EXPECT_EQ(code->text(), QStringLiteral("AB1001"));
    code->setFocus();
    code->selectAll();
    // The leading space and the small letters are there to be normalised: " ab1009" has to become
    // "AB1009".
    QTest::keyClicks(code, QStringLiteral(" ab1009"));
    QTest::keyClick(code, Qt::Key_Return);
    EXPECT_FALSE(child<QPushButton>(QStringLiteral("students.import.run"))->isEnabled()) << "matched again first";
    reviewed();
    // Return brought one more matching for the whole correction; the seven characters typed before
    // it brought none.
    ASSERT_EQ(m_fake.matchings.size(), 2);
    EXPECT_EQ(m_sheet->parsed().rows[0].code, QStringLiteral("AB1009")) << "normalised as a read code is";
    // The row's names corrected for the unreadable row (no first name read).
    auto* first = child<QLineEdit>(QStringLiteral("students.import.first-name.2"));
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->isVisibleTo(m_sheet.get()));
    first->setFocus();
    QTest::keyClicks(first, QStringLiteral("Anne"));
    QTest::keyClick(first, Qt::Key_Return);
    reviewed();
    // With a first name the row has no parsing error left, and AB1003 has no scripted status, so
    // the fake makes it New.
    EXPECT_EQ(m_sheet->lines()[2].status.kind, Kind::New) << "no longer an error";
    EXPECT_EQ(m_sheet->lines()[2].firstName, QStringLiteral("Anne"));

    for (const int id : { 0, 1 }) {
        auto* same = row(id)->findChild<SegmentedPicker*>();
        ASSERT_TRUE(same);
        QTest::mouseClick(same->segment(0), Qt::LeftButton);
    }
    auto* run = child<QPushButton>(QStringLiteral("students.import.run"));
    ASSERT_TRUE(run->isEnabled());
    QTest::mouseClick(run, Qt::LeftButton);
    // The call is recorded as soon as it is made, so the test need not wait for the Done phase.
    ASSERT_TRUE(waitUntil([this]() { return !m_fake.applied.isEmpty(); }));
    const QList<ListImportLine>& applied = m_fake.applied.constFirst();
    ASSERT_EQ(applied.size(), 3);
    EXPECT_EQ(applied[0].code, QStringLiteral("AB1009"));
    EXPECT_EQ(applied[0].decision, Decision::SamePerson);
    EXPECT_EQ(applied[1].code, QStringLiteral("AB1002"));
    EXPECT_EQ(applied[2].firstName, QStringLiteral("Anne"));
}

namespace {

// Whether the middle of the character drawn alone in the field is inked: the dot or
// slash of a marked zero, the hole of a letter O.
bool inkedAtItsMiddle(QLineEdit* field)
{
    // grab() paints the field into an image even though it is not on the screen.
    const QImage image = field->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor base = field->palette().color(QPalette::Base);
    // Compares lightness on a scale of 0 to 255, so dark text on light and light text on dark both
    // count. On the dark base, lightness 45, text of 235 differs by 190 and passes, while the
    // faint pixels of a smoothed edge do not.
    const auto inked = [&](int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return std::abs(c.lightness() - base.lightness()) > 120;
    };
    // The glyph's box, inside the frame.
    QRect box;
    // Leaves out a border of 3 pixels, where a frame would widen the box and shift its middle.
    for (int y = 3; y < image.height() - 3; ++y) {
        for (int x = 3; x < image.width() - 3; ++x) {
            if (inked(x, y)) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    // A failure is recorded here because returning false alone would look like a letter O with its
    // hole.
    if (box.width() < 3 || box.height() < 5) {
        ADD_FAILURE() << "no glyph drawn";
        return false;
    }
    const QPoint middle = box.center();
    // Looks at 3 by 3 pixels, since the centre is rounded to whole pixels and a thin slash or
    // small dot may lie one pixel beside it.
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (inked(middle.x() + dx, middle.y() + dy)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

// The review's code fields draw their zero marked, apart from the letter O, in the light
// and the dark theme; the printed rows the reading skipped are named over the lines.
TEST_F(StudentListImportSheetTest, TheReviewTellsZeroFromOAndNamesTheRowsTheReadingSkipped)
{
    // The printed numbers go 1, 2, 4, so row 3 is the one to be named. The codes mix the letter O
    // and the digit 0, as in BIOO01.
    m_fake.fileLines = { QStringLiteral("BAC1A - Graphisme"),
        QStringLiteral("1 BIOO01 - BIOUL Océane"),
        QStringLiteral("2 ALBO02 - ALBOUY Adèle"),
        QStringLiteral("4 DASO04 - DA SILVA Victor") };
    m_fake.recognised = true;
    const QString scan = m_dir.filePath(QStringLiteral("photo.png"));
    QImage picture(200, 300, QImage::Format_RGB32);
    picture.fill(Qt::white);
    ASSERT_TRUE(picture.save(scan));
    open();
    m_sheet->read(scan);
    reviewed();
    ASSERT_TRUE(shown(QStringLiteral("students.import.missing-rows")));
    EXPECT_EQ(text(QStringLiteral("students.import.missing-rows")),
        QStringLiteral("Ligne 3 absente de la lecture : vérifiez la liste"));
    ASSERT_EQ(m_sheet->lines().size(), 3);
    // The line keeps its printed number although it is third in the list, with id 2.
    EXPECT_EQ(m_sheet->lines()[2].number, 4);

    auto* code = child<QLineEdit>(QStringLiteral("students.import.code.") + QString::number(m_sheet->lines()[0].id));
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->text(), QStringLiteral("BIOO01"));
    // QFontInfo gives the font really used, so a machine that substitutes another family fails
    // here and not in the drawing checks below.
    EXPECT_EQ(QFontInfo(code->font()).family(), QStringLiteral("DejaVu Sans Mono"));
    // A copy of the field's palette with the two colours the drawing depends on replaced, which
    // stands for the dark theme without switching the application to it.
    QPalette dark = code->palette();
    dark.setColor(QPalette::Base, QColor(44, 44, 46));
    dark.setColor(QPalette::Text, QColor(235, 235, 235));
    for (const QPalette& palette : { code->palette(), dark }) {
        QLineEdit alone;
        alone.setPalette(palette);
        alone.setFont(code->font());
        // Without a frame and with height to spare, the single character is all the ink there is
        // in the field.
        alone.setFrame(false);
        alone.resize(60, code->sizeHint().height() * 2);
        alone.setText(QStringLiteral("0"));
        EXPECT_TRUE(inkedAtItsMiddle(&alone)) << "zero, base " << palette.color(QPalette::Base).name().toStdString();
        alone.setText(QStringLiteral("O"));
        EXPECT_FALSE(inkedAtItsMiddle(&alone))
            << "letter O, base " << palette.color(QPalette::Base).name().toStdString();
    }

    // Read as text, nothing is said missing.
    QTest::mouseClick(child<QPushButton>(QStringLiteral("students.import.back")), Qt::LeftButton);
    // The same lines with the same gap, but pasted: the note about missing rows is tied to
    // recognised text.
    paste(m_fake.fileLines.join(u'\n'));
    reviewed();
    EXPECT_FALSE(shown(QStringLiteral("students.import.missing-rows")));
}

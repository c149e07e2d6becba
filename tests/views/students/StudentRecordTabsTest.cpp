/*
 * Drives the tabs of a student's record (attendance, grades, documents, observations, information)
 * over a small test database and checks what their widgets and accessors show. A test writes its
 * rows first, then builds a tab from m_context and, where the tab loads asynchronously, waits
 * before reading it. Widgets are mostly found by object names, many of which end in a record's id.
 * The context set with publish() and the shared settings decide which courses pass as the
 * teacher's own, and write failures are provoked with the SQL triggers of refuse().
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>

#include "StudentRecordFixture.h"
#include "services/core/ApplicationFolder.h"
#include "services/students/StudentRecordsStore.h"
#include "views/students/NoteCard.h"
#include "views/students/NoteEditSheet.h"
#include "views/students/StudentAttendanceListModel.h"
#include "views/students/StudentAttendanceTab.h"
#include "views/students/StudentDocumentsTab.h"
#include "views/students/StudentGradesTab.h"
#include "views/students/StudentInfoTab.h"
#include "views/students/StudentNotesTab.h"
#include "views/style/Colours.h"
#include "views/widgets/GradeCommentLine.h"
#include "views/widgets/MyCoursesSwitch.h"

using TestSupport::waitUntil;

namespace {

// Returns null when nothing matches, which some tests use to check that a widget does not exist. A
// null QString() matches whatever name a widget has, so named<MyCoursesSwitch>(tab, QString())
// finds the switch by type alone.
template <typename T> T* named(QWidget& root, const QString& name)
{
    return root.findChild<T*>(name);
}

// Gives an empty string for a label that is missing or hidden within root, so one comparison with
// the expected text checks both its presence and its visibility.
QString labelText(QWidget& root, const QString& name)
{
    QLabel* label = named<QLabel>(root, name);
    return label && label->isVisibleTo(&root) ? label->text() : QString();
}

} // namespace

class StudentRecordTabsTest : public StudentRecordFixture
{
protected:
    // The base SetUp() comes first because it prepares the database and the context used here.
    // load() comes last so that the store reads the student, the enrolment and the two courses
    // just written.
    void SetUp() override
    {
        StudentRecordFixture::SetUp();
        // The gender matters: the attendance test expects the feminine label "Excusée" as long as
        // this student is in the roster.
        m_student = addCodedStudent(
            QStringLiteral("LD01"), QStringLiteral("Dubois"), QStringLiteral("Léa"), QStringLiteral("female"));
        enrol(m_student, m_year, QStringLiteral("BAC1A"));
        m_drawing = addCourse(m_year, QStringLiteral("Dessin"), QStringLiteral("DES"));
        m_chemistry = addCourse(m_year, QStringLiteral("Chimie"), QStringLiteral("CHI"));
        load();
    }

    // ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper: the
    // calling test is marked as failed but carries on with a tab that is still loading.
    template <typename Tab> void waitLoaded(Tab& tab)
    {
        ASSERT_TRUE(waitUntil([&]() { return !tab.isLoading(); }));
    }

    QString m_student;
    QString m_drawing;
    QString m_chemistry;
};

// --- attendance ---

TEST_F(StudentRecordTabsTest, AttendanceRateCountsAndTheOwnCoursesFilter)
{
    // The eight marks make a rate of 71 %: four present and one late count as 5, over 7 marks,
    // because the excused one is left out of the divisor (5 / 7 = 0.714).
    for (int i = 0; i < 4; ++i) {
        addMark(m_student, m_drawing, QStringLiteral("2025-10-0%1").arg(i + 1), QStringLiteral("present"));
    }
    addMark(m_student, m_drawing, QStringLiteral("2025-10-08"), QStringLiteral("late"));
    addMark(m_student, m_chemistry, QStringLiteral("2025-11-01"), QStringLiteral("absent"));
    addMark(m_student, m_chemistry, QStringLiteral("2025-11-02"), QStringLiteral("absent"));
    const QString excused = addMark(m_student, m_chemistry, QStringLiteral("2025-11-03"), QStringLiteral("excused"));
    const QString teacher = addTeacher(QStringLiteral("Ada"), QStringLiteral("Lovelace"));
    // Makes Dessin the teacher's only course: its five marks are the own ones, the three in Chimie
    // are not.
    publish(false, teacher, { m_drawing });

    StudentAttendanceTab tab(m_context, m_student, m_year);
    tab.show();
    // Watches the model through the filter and roster changes below, and aborts the run at the
    // first breach of the item model rules.
    QAbstractItemModelTester tester(&tab.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The constructor starts the load and returns before it ends, so the rows can be relied on
    // only after the wait.
    EXPECT_TRUE(tab.isLoading());
    waitLoaded(tab);

    ASSERT_EQ(tab.model().rowCount(), 8);
    const QModelIndex first = tab.model().index(0);
    EXPECT_EQ(first.data(StudentAttendanceListModel::IdRole).toString(), excused) << "newest first";
    EXPECT_EQ(first.data(StudentAttendanceListModel::StatusLabelRole).toString(), QStringLiteral("Excusée"));
    EXPECT_EQ(first.data(StudentAttendanceListModel::TestIdRole).toString(),
        QStringLiteral("students.attendance.row.") + excused);
    // A narrow no-break space, U+202F, stands before the percent sign; an ordinary space would
    // make the comparison fail.
    EXPECT_EQ(labelText(tab, QStringLiteral("students.attendance.rate")), QStringLiteral("71\u202F%"));
    EXPECT_EQ(labelText(tab, QStringLiteral("students.attendance.breakdown")),
        QStringLiteral("4 présences · 1 retard · 2 absences · 1 excusé"));
    EXPECT_TRUE(named<MyCoursesSwitch>(tab, QString())->isVisibleTo(&tab));

    // "Mes cours" filters what is loaded, rate and counts included.
    m_settings.setBool(MyCoursesSwitch::settingsKey(), true);
    // There is no wait here: the tab must filter again as soon as the setting changes. The five
    // Dessin marks remain, so the rate becomes 5 / 5 = 100 %.
    ASSERT_EQ(tab.model().rowCount(), 5);
    EXPECT_EQ(
        tab.model().index(0).data(StudentAttendanceListModel::OwnerTextRole).toString(), QStringLiteral("Mon cours"));
    EXPECT_EQ(labelText(tab, QStringLiteral("students.attendance.rate")), QStringLiteral("100\u202F%"));
    EXPECT_EQ(
        labelText(tab, QStringLiteral("students.attendance.breakdown")), QStringLiteral("4 présences · 1 retard"));

    // No teacher known: the choice stays stored but every line shows.
    publish(false, std::nullopt, {});
    EXPECT_EQ(tab.model().rowCount(), 8);
    EXPECT_FALSE(named<MyCoursesSwitch>(tab, QString())->isVisibleTo(&tab));

    // A student missing from the roster gets the fixed labels.
    exec(QStringLiteral("DELETE FROM student_enrollments WHERE student_id = ?"), { m_student });
    load();
    // The masculine form is the fixed label. Nothing is called on the tab after load(), so it has
    // to follow the roster by itself.
    EXPECT_EQ(
        tab.model().index(0).data(StudentAttendanceListModel::StatusLabelRole).toString(), QStringLiteral("Excusé"));
}

// Goes through three ways to an empty list: own courses only, no year, and no mark at all. When
// the filter is the cause the switch has to stay visible, or the user could not turn it off again.
TEST_F(StudentRecordTabsTest, AttendanceEmptyStatesAndReloadByKey)
{
    addMark(m_student, m_chemistry, QStringLiteral("2025-11-01"), QStringLiteral("excused"));
    const QString teacher = addTeacher(QStringLiteral("Ada"), QStringLiteral("Lovelace"));
    publish(false, teacher, { m_drawing });

    StudentAttendanceTab tab(m_context, m_student, m_year);
    tab.show();
    waitLoaded(tab);
    EXPECT_EQ(tab.model().rowCount(), 1);
    EXPECT_FALSE(named<QWidget>(tab, QStringLiteral("students.attendance.rate"))->isVisibleTo(&tab))
        << "only excused marks: no rate";

    // The only mark is in Chimie while the teacher has Dessin, so the filter leaves nothing.
    m_settings.setBool(MyCoursesSwitch::settingsKey(), true);
    EXPECT_TRUE(tab.records().isEmpty());
    EXPECT_TRUE(named<MyCoursesSwitch>(tab, QString())->isVisibleTo(&tab)) << "filtered away: the switch stays";

    // Without a year, "Mes cours" keeps nothing; another student loads again.
    tab.setInputs(m_student, std::nullopt);
    waitLoaded(tab);
    // sheet() holds what was loaded and records() what passes the filter, which is why one line
    // and no record can stand together.
    EXPECT_EQ(tab.sheet().lines.size(), 1);
    EXPECT_TRUE(tab.records().isEmpty());
    const QString other = addStudent(QStringLiteral("Autre"), QStringLiteral("Tom"), QVariant());
    tab.setInputs(other, m_year);
    // A change of student starts a load at once, so isLoading() is already true before the event
    // loop runs again.
    EXPECT_TRUE(tab.isLoading());
    waitLoaded(tab);
    EXPECT_TRUE(tab.sheet().lines.isEmpty());
    EXPECT_FALSE(named<MyCoursesSwitch>(tab, QString())->isVisibleTo(&tab)) << "no mark at all: no switch";
    // The key joins the student, the year and a last part, here "[]", with hyphens, so a change of
    // student or year gives another key.
    EXPECT_EQ(tab.loadKey(), other + QStringLiteral("-") + m_year + QStringLiteral("-[]"));
}

// --- grades ---

TEST_F(StudentRecordTabsTest, GradesAverageLeavesOutLinesWithoutAMaximum)
{
    // An empty average means that none can be given, which is different from an average of 0.
    struct Case
    {
        const char* name;
        QList<std::array<double, 3>> lines; // score, max, coefficient
        std::optional<double> average;
    };
    // In the first case 15/20 stays 15 and 8/10 becomes 16 on 20, so the average is (15 × 2 + 16 ×
    // 1) / 3 = 46 / 3, about 15.33. The second adds a line with maximum 0 and coefficient 2 and
    // expects the same result: its coefficient must stay out of the divisor too, or the average
    // would fall to 46 / 5 = 9.2.
    const QList<Case> cases = {
        { "weighted on 20", { { 15, 20, 2 }, { 8, 10, 1 } }, 46.0 / 3.0 },
        { "maximum 0 left out", { { 15, 20, 2 }, { 8, 10, 1 }, { 5, 0, 2 } }, 46.0 / 3.0 },
        { "negative maximum left out", { { 10, 20, 1 }, { 3, -5, 1 } }, 10.0 },
        { "only lines without maximum", { { 5, 0, 1 } }, std::nullopt },
        { "coefficients add up to 0", { { 15, 20, 0 }, { 8, 10, 0 } }, std::nullopt },
        { "no line", {}, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<StudentGradeSheet::Line> lines;
        for (const auto& [score, max, coefficient] : c.lines) {
            StudentGradeSheet::Line line;
            line.score = score;
            line.max = max;
            line.coefficient = coefficient;
            lines.append(line);
        }
        const std::optional<double> average = StudentGradesTab::weightedAverage(lines);
        // Asserted before the values are compared, because c.average is dereferenced below and may
        // be empty.
        ASSERT_EQ(average.has_value(), c.average.has_value());
        if (average) {
            EXPECT_NEAR(*average, *c.average, 1e-9);
        }
    }
}

TEST_F(StudentRecordTabsTest, GradesGroupByCourseWithJuriesAndComments)
{
    const QString course10 = addCourse(m_year, QStringLiteral("Cours 10"), QStringLiteral("C10"));
    const QString course2 = addCourse(m_year, QStringLiteral("Cours 2"), QStringLiteral("C2"));
    // The last two arguments are the maximum and the coefficient: 20 and 2, 10 and 1, then 0 and
    // 2. The third evaluation therefore cannot count towards the average.
    const QString e1 = addEvaluation(course10, QStringLiteral("Test A"), QStringLiteral("2025-10-01"), 20, 2);
    const QString e2 = addEvaluation(course2, QStringLiteral("Test B"), QStringLiteral("2025-10-02"), 10, 1);
    const QString e3 = addEvaluation(m_drawing, QStringLiteral("Bonus"), QStringLiteral("2025-10-03"), 0, 2);
    const QString g1 = addGrade(e1, m_student, 15, QStringLiteral("Bien"), QStringLiteral("À revoir"));
    const QString g2 = addGrade(e2, m_student, 8);
    // This grade of 5 out of 0 is still displayed, as "5.0 / 0", but in the neutral colour because
    // there is no ratio to judge it by.
    const QString g3 = addGrade(e3, m_student, 5);
    // The jury's 12 gets a row of its own but does not enter the average, which stays at (15 × 2 +
    // 16) / 3 = 15.33.
    const QString jury
        = addJuryGrade(m_student, m_year, QStringLiteral("Jury de juin"), QStringLiteral("2026-06-20"), 12);
    const QString teacher = addTeacher(QStringLiteral("Ada"), QStringLiteral("Lovelace"));
    publish(false, teacher, { m_drawing });

    StudentGradesTab tab(m_context, m_student, m_year);
    tab.show();
    waitLoaded(tab);

    QStringList order;
    for (const auto& group : tab.gradesByCourse()) {
        order.append(group.courseName);
    }
    // Compared as plain text, "Cours 10" would come before "Cours 2". Dessin would come last by
    // name and leads only because publish() made it the teacher's course. Chimie has no grade and
    // so no group.
    EXPECT_EQ(order, (QStringList { QStringLiteral("Dessin"), QStringLiteral("Cours 2"), QStringLiteral("Cours 10") }))
        << "own courses first, then names with numbers by value";
    EXPECT_EQ(labelText(tab, QStringLiteral("students.grades.average")), QStringLiteral("15.33 / 20"));
    EXPECT_EQ(named<QLabel>(tab, QStringLiteral("students.grades.average"))->palette().color(QPalette::WindowText),
        Colours::named(Colours::Named::Green, tab.palette()));
    EXPECT_EQ(labelText(tab, QStringLiteral("students.grades.score.") + g3), QStringLiteral("5.0 / 0"));
    QLabel* noMax = named<QLabel>(tab, QStringLiteral("students.grades.score.") + g3);
    EXPECT_EQ(noMax->palette().color(QPalette::WindowText), Colours::secondary(tab.palette())) << "neutral colour";
    EXPECT_TRUE(named<QWidget>(tab, QStringLiteral("students.grades.jury-row.") + jury));
    ASSERT_TRUE(named<QWidget>(tab, QStringLiteral("students.grades.comment-line.") + g1));
    GradeCommentLine* line = nullptr;
    // The line is picked by the grade id in its inputs, which also hold the text and the editable
    // state checked below.
    for (GradeCommentLine* each : tab.findChildren<GradeCommentLine*>()) {
        if (each->inputs().idKey == g1) {
            line = each;
        }
    }
    ASSERT_TRUE(line);
    // The last argument of addGrade() is shown ahead of the one before it, with a bar between the
    // two.
    EXPECT_EQ(line->inputs().text, QStringLiteral("À revoir | Bien"));
    EXPECT_FALSE(line->inputs().isEditable);
    EXPECT_TRUE(named<QWidget>(tab, QStringLiteral("students.grades.comment-lock.") + g1));
    EXPECT_FALSE(named<QWidget>(tab, QStringLiteral("students.grades.comment-line.") + g2)) << "no comment, no line";

    m_settings.setBool(MyCoursesSwitch::settingsKey(), true);
    // Only the Dessin grade is left, 5 out of 0, so there is nothing to compute an average from
    // and its label must hide.
    ASSERT_EQ(tab.shownGrades().size(), 1);
    EXPECT_FALSE(named<QWidget>(tab, QStringLiteral("students.grades.average"))->isVisibleTo(&tab))
        << "the one line left has no maximum";
    EXPECT_TRUE(named<QWidget>(tab, QStringLiteral("students.grades.jury-row.") + jury)) << "juries are not filtered";
}

TEST_F(StudentRecordTabsTest, GradesEmptyState)
{
    StudentGradesTab tab(m_context, m_student, m_year);
    tab.show();
    waitLoaded(tab);
    EXPECT_TRUE(tab.grades().isEmpty());
    EXPECT_TRUE(tab.juryGrades().isEmpty());
    QLabel* subtitle = nullptr;
    // The subtitle is recognised by its text and its visibility together: a hidden label with the
    // same words does not count.
    for (QLabel* label : tab.findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("Les notes apparaîtront ici.") && label->isVisibleTo(&tab)) {
            subtitle = label;
        }
    }
    EXPECT_TRUE(subtitle);
}

// A year without periods holds no line: both tabs say why, not that nothing was recorded.
TEST_F(StudentRecordTabsTest, AYearWithoutPeriodsSaysWhyItsTabsAreEmpty)
{
    const QString bare = addYear(QStringLiteral("2026-2027"), false);
    enrol(m_student, bare, QStringLiteral("BAC2A"));
    // A grade and a mark are really recorded in this year, so the empty tabs below come from the
    // absent periods and not from absent rows.
    const QString course = addCourse(bare, QStringLiteral("Gravure"), QStringLiteral("GRA"));
    addGrade(addEvaluation(course, QStringLiteral("Projet"), QStringLiteral("2026-10-05")), m_student, 14);
    addMark(m_student, course, QStringLiteral("2026-10-05"), QStringLiteral("present"));
    // Gives the texts of the page joined by bars, or an empty string when the page is missing or
    // hidden. The same helper thus serves both to check the message and to check that the page is
    // gone.
    const auto emptyPage = [](QWidget& tab) -> QString {
        auto* page = tab.findChild<QWidget*>(QStringLiteral("students.record.no-periods"));
        if (!page || !page->isVisibleTo(&tab)) {
            return {};
        }
        QStringList texts;
        for (QLabel* label : page->findChildren<QLabel*>()) {
            texts << label->text();
        }
        return texts.join(QLatin1Char('|'));
    };

    StudentGradesTab grades(m_context, m_student, bare);
    grades.show();
    waitLoaded(grades);
    EXPECT_TRUE(grades.grades().isEmpty());
    EXPECT_TRUE(emptyPage(grades).contains(QStringLiteral("Cette année n'a pas encore de période : les notes")))
        << emptyPage(grades).toStdString();
    StudentAttendanceTab attendance(m_context, m_student, bare);
    attendance.show();
    waitLoaded(attendance);
    EXPECT_TRUE(emptyPage(attendance).contains(QStringLiteral("Cette année n'a pas encore de période : les séances")))
        << emptyPage(attendance).toStdString();

    // A year with periods and nothing in them keeps the usual empty state.
    grades.setInputs(m_student, m_year);
    waitLoaded(grades);
    // The tab is the one that showed the page a moment ago, so this also checks that the page goes
    // away when the inputs change.
    EXPECT_EQ(emptyPage(grades), QString());
    attendance.setInputs(m_student, m_year);
    waitLoaded(attendance);
    EXPECT_EQ(emptyPage(attendance), QString());
}

// --- documents ---

TEST_F(StudentRecordTabsTest, DocumentsStayInsideTheStudentFolder)
{
    // A row from elsewhere (a backup, the server) with a name that leaves the folder.
    const QString hostile = Uuid::generate();
    // SQL lets the test choose the stored filename and the displayed name separately; the list
    // must show original_name, whatever filename holds.
    exec(QStringLiteral("INSERT INTO student_attachments (id, student_id, filename, original_name, created_at) VALUES "
                        "(?, ?, '../../../outside.txt', '<b>rapport</b>.PDF', '2025-09-01T08:00:00Z')"),
        { hostile, m_student });
    writeDataFile(QStringLiteral("outside.txt"));

    StudentDocumentsTab tab(m_context, m_student);
    tab.show();
    waitLoaded(tab);
    ASSERT_EQ(tab.attachments().size(), 1);
    EXPECT_EQ(
        labelText(tab, QStringLiteral("students.documents.name.") + hostile), QStringLiteral("<b>rapport</b>.PDF"));
    // By default a QLabel detects rich text, which would turn the tags into bold type; plain text
    // keeps the name as it was written.
    EXPECT_EQ(named<QLabel>(tab, QStringLiteral("students.documents.name.") + hostile)->textFormat(), Qt::PlainText);
    EXPECT_EQ(named<QLabel>(tab, QStringLiteral("students.documents.icon.") + hostile)->property("symbol").toString(),
        QStringLiteral("doc.richtext.fill"));
    // The openFile hook records each path it is given in m_opened, so an empty list after the
    // click means that the hook was not called.
    named<QToolButton>(tab, QStringLiteral("students.documents.open.") + hostile)->click();
    EXPECT_TRUE(m_opened.isEmpty()) << "a stored name outside the folder is never handed to the desktop";

    // A chosen file is copied under a new name and opened from the student's folder.
    const QString source = m_dir.filePath(QStringLiteral("Certificat.PDF"));
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("pdf");
    file.close();
    // The fixture's chooseFile hook returns m_nextFile when the button asks for a file, so it has
    // to be set before the click.
    m_nextFile = source;
    named<QPushButton>(tab, QStringLiteral("students.documents.add"))->click();
    // The addition ends after the click has returned, hence the wait. The new document is then
    // expected first, ahead of the row dated 2025-09-01.
    ASSERT_TRUE(waitUntil([&]() { return tab.attachments().size() == 2; }));
    const StudentAttachment added = tab.attachments().first();
    EXPECT_EQ(added.originalName, QStringLiteral("Certificat.PDF"));
    // The extension is kept in lower case: "Certificat.PDF" is stored under a name ending in
    // ".pdf", while originalName keeps its capitals.
    EXPECT_TRUE(added.filename.endsWith(QStringLiteral(".pdf")));
    named<QToolButton>(tab, QStringLiteral("students.documents.open.") + added.id)->click();
    ASSERT_EQ(m_opened.size(), 1);
    EXPECT_EQ(m_opened.first(),
        ApplicationFolder::fileFor(QStringLiteral("attachments/") + m_student + QLatin1Char('/') + added.filename));
}

TEST_F(StudentRecordTabsTest, DocumentFailuresAreShown)
{
    const QString source = m_dir.filePath(QStringLiteral("note.txt"));
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    StudentDocumentsTab tab(m_context, m_student);
    tab.show();
    waitLoaded(tab);

    // From here a trigger aborts each insert into this table, so the tab has to report the failure
    // and leave its list empty.
    refuse(QStringLiteral("BEFORE INSERT"), QStringLiteral("student_attachments"));
    tab.addFile(source);
    ASSERT_TRUE(waitUntil([&]() { return tab.failure().message().has_value(); }));
    EXPECT_TRUE(tab.failure().message()->startsWith(QStringLiteral("Document non ajouté : ")));
    EXPECT_TRUE(tab.attachments().isEmpty());
    // Cleared so that the wait for the failed deletion further down cannot be satisfied by this
    // earlier message.
    tab.failure().setMessage(std::nullopt);

    // refuse() builds the trigger's name from the event and the table: "BEFORE INSERT" on
    // student_attachments gives refuse_insert_student_attachments. A change to that scheme would
    // break this statement.
    exec(QStringLiteral("DROP TRIGGER refuse_insert_student_attachments"));
    tab.addFile(source);
    ASSERT_TRUE(waitUntil([&]() { return tab.attachments().size() == 1; }));
    refuse(QStringLiteral("BEFORE DELETE"), QStringLiteral("student_attachments"));
    MessageBoxes::ScopedAnswers answers;
    // The answer to the confirmation is queued first, because requestDelete() asks before it
    // deletes.
    MessageBoxes::pushNextAnswer(QMessageBox::DestructiveRole);
    tab.requestDelete(tab.attachments().first());
    ASSERT_TRUE(waitUntil([&]() { return tab.failure().message().has_value(); }));
    EXPECT_TRUE(tab.failure().message()->startsWith(QStringLiteral("Document non supprimé : ")));
    EXPECT_EQ(tab.attachments().size(), 1) << "the row stays in the list";
}

// --- observations ---

class StudentNotesTabTest : public StudentRecordTabsTest
{
protected:
    // Writes a neutral note for m_student straight into the table and returns its id; author may
    // be null. The tests call it before they build their tab, so that the first load finds the
    // notes.
    QString note(const QString& content, const QVariant& author, bool isPrivate, const QString& created)
    {
        const QString id = Uuid::generate();
        exec(QStringLiteral("INSERT INTO student_notes (id, student_id, content, type, created_at, author_teacher_id, "
                            "is_private) VALUES (?, ?, ?, 'neutral', ?, ?, ?)"),
            { id, m_student, content, created, author, isPrivate ? 1 : 0 });
        return id;
    }

    // Searches only the cards that exist at this moment, so null can mean that the note is hidden
    // or just that its card has not been built yet.
    NoteCard* card(StudentNotesTab& tab, const QString& id)
    {
        for (NoteCard* c : tab.cards()) {
            if (c->note().id == id) {
                return c;
            }
        }
        return nullptr;
    }
};

TEST_F(StudentNotesTabTest, OthersPrivateNotesStayHiddenAndOnlyMineOfferActions)
{
    const QString me = addTeacher(QStringLiteral("Ada"), QStringLiteral("Lovelace"));
    const QString other = addTeacher(QStringLiteral("Bob"), QStringLiteral("Martin"));
    // The current teacher is set here and not through publish(), and before the tab is built,
    // since it decides which notes are shown and which are "mine".
    m_teacher = me;
    const QString shared = note(QStringLiteral("Partagée"), other, false, QStringLiteral("2025-10-01T08:00:00Z"));
    note(QStringLiteral("Secrète"), other, true, QStringLiteral("2025-10-02T08:00:00Z"));
    const QString mine = note(QStringLiteral("La mienne"), me, true, QStringLiteral("2025-10-03T08:00:00Z"));

    StudentNotesTab tab(m_context, m_student);
    tab.show();
    // Three notes are stored but two cards are awaited: Bob's private note must not get one, while
    // Ada's own private note does.
    ASSERT_TRUE(waitUntil([&]() { return tab.cards().size() == 2; }));
    EXPECT_FALSE(card(tab, shared)->isMine());
    EXPECT_EQ(labelText(*card(tab, shared), QStringLiteral("students.notes.stamp.") + shared),
        QStringLiteral("par Bob Martin"));
    // Someone else's note has no menu at all, and hovering over its card must not bring up the
    // delete button either.
    EXPECT_EQ(card(tab, shared)->contextMenu(), nullptr);
    card(tab, shared)->setHovering(true);
    EXPECT_FALSE(card(tab, shared)->deleteButton()->isVisibleTo(&tab));

    NoteCard* own = card(tab, mine);
    EXPECT_EQ(labelText(*own, QStringLiteral("students.notes.stamp.") + mine), QStringLiteral("par vous"));
    EXPECT_TRUE(named<QLabel>(*own, QStringLiteral("students.notes.lock.") + mine));
    const std::unique_ptr<QMenu> menu = own->contextMenu();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->findChild<QAction*>(QStringLiteral("students.notes.make-shared.") + mine));
    own->setHovering(true);
    EXPECT_TRUE(own->deleteButton()->isVisibleTo(&tab));
    // Leaving, the button fades out before it goes.
    own->setHovering(false);
    EXPECT_TRUE(own->deleteButton()->isVisibleTo(&tab));
    EXPECT_TRUE(waitUntil([&]() { return !own->deleteButton()->isVisibleTo(&tab); }));

    // Sharing it does not mark it as modified.
    own->togglePrivateRequested();
    // The card is looked up on every pass and tested for null, because the feed may replace its
    // cards after the write. For the same reason the pointer own is not used again.
    ASSERT_TRUE(waitUntil([&]() { return card(tab, mine) && !card(tab, mine)->note().isPrivate; }));
    EXPECT_EQ(labelText(*card(tab, mine), QStringLiteral("students.notes.stamp.") + mine), QStringLiteral("par vous"));
}

// A long record builds the cards near the view only; scrolling down builds the rest.
TEST_F(StudentNotesTabTest, TheFeedBuildsItsCardsAsItIsScrolled)
{
    const QString me = addTeacher(QStringLiteral("Ada"), QStringLiteral("Lovelace"));
    m_teacher = me;
    // The minute is padded to two digits, so that 7 gives 08:07 and the fifty dates sort as text
    // in the order of i.
    for (int i = 0; i < 50; ++i) {
        note(QStringLiteral("Note ") + QString::number(i),
            me,
            false,
            QStringLiteral("2025-10-01T08:%1:00Z").arg(i, 2, 10, QLatin1Char('0')));
    }
    StudentNotesTab tab(m_context, m_student);
    // The view is kept small so that fifty cards cannot fit in it; otherwise building them all at
    // once would be right and the check below would mean nothing.
    tab.resize(600, 500);
    tab.show();
    ASSERT_TRUE(waitUntil([&]() { return !tab.cards().isEmpty(); }));
    const qsizetype first = tab.cards().size();
    EXPECT_LT(first, 50);
    auto* feed = tab.findChild<QScrollArea*>(QStringLiteral("students.notes.feed"));
    ASSERT_TRUE(feed);
    // The scroll bar is sent to its end on every pass because its maximum grows as cards are
    // added. A single jump would stop at the bottom of the first cards.
    ASSERT_TRUE(waitUntil([&]() {
        feed->verticalScrollBar()->setValue(feed->verticalScrollBar()->maximum());
        return tab.cards().size() == 50;
    }));
}

// The record's tab, out of sight behind another, turns to a student whose first cards
// are shorter than its tall view: once the tab is chosen again it builds what its view
// needs, and every note can be reached.
TEST_F(StudentNotesTabTest, AFeedBuiltOutOfSightReachesEveryNoteOnceShown)
{
    const QString other = addCodedStudent(QStringLiteral("C2"), QStringLiteral("Autre"), QStringLiteral("Élève"));
    // The student shown first gets 60 notes and m_student 30, so the two totals cannot be
    // confused. Sixty is the most this date pattern can take, since i is the minute, from 00 to
    // 59.
    for (int i = 0; i < 60; ++i) {
        const QString created = QStringLiteral("2025-10-01T08:%1:00Z").arg(i, 2, 10, QChar('0'));
        exec(QStringLiteral("INSERT INTO student_notes (id, student_id, content, type, created_at, is_private) "
                            "VALUES (?, ?, ?, 'neutral', ?, 0)"),
            { Uuid::generate(), other, QString::number(i), created });
        if (i < 30) {
            note(QString::number(i), QVariant(), false, created);
        }
    }
    QTabWidget window;
    // addTab() makes the window the owner of the tab, which is therefore never deleted here.
    auto* tab = new StudentNotesTab(m_context, other);
    window.addTab(tab, QStringLiteral("Observations"));
    window.addTab(new QWidget, QStringLiteral("Infos"));
    window.resize(600, 2600);
    window.show();
    auto* feed = tab->findChild<QScrollArea*>(QStringLiteral("students.notes.feed"));
    // The first student's cards must already overflow the view, so that the change of student
    // starts from a feed that has been filled and laid out.
    ASSERT_TRUE(waitUntil([&]() { return feed->verticalScrollBar()->maximum() > 0; }));

    // The tab is hidden before its student changes; the other way round, the cards could be built
    // in a visible tab and the case would be missed.
    window.setCurrentIndex(1);
    tab->setStudentId(m_student);
    // The student of the first card is checked because cards of the previous student may still be
    // there.
    ASSERT_TRUE(
        waitUntil([&]() { return !tab->cards().isEmpty() && tab->cards().first()->note().studentId == m_student; }));
    window.setCurrentIndex(0);
    // Scrolling is repeated as new cards lengthen the feed. Thirty is the full number of
    // m_student's notes.
    EXPECT_TRUE(waitUntil([&]() {
        feed->verticalScrollBar()->setValue(feed->verticalScrollBar()->maximum());
        return tab->cards().size() == 30;
    })) << tab->cards().size();
}

TEST_F(StudentNotesTabTest, SendingTrimsResetsAndAFailureGivesTheDraftBack)
{
    StudentNotesTab tab(m_context, m_student);
    tab.show();
    // White space alone, line breaks included, does not make a note.
    tab.composeText()->setPlainText(QStringLiteral("  \n "));
    EXPECT_FALSE(tab.sendButton()->isEnabled());

    tab.composeText()->setPlainText(QStringLiteral("  Première ligne\nseconde  \n"));
    tab.setSelectedType(NoteType::Concerning);
    tab.privateBox()->setChecked(true);
    // sendNote() takes the draft and puts text, type and private box back to their defaults at
    // once, which is why the next three checks come before any wait.
    tab.sendNote();
    EXPECT_TRUE(tab.composeText()->toPlainText().isEmpty()) << "cleared before the write ends";
    EXPECT_EQ(tab.selectedType(), NoteType::Neutral);
    EXPECT_FALSE(tab.privateBox()->isChecked());
    ASSERT_TRUE(waitUntil([&]() { return tab.cards().size() == 1; }));
    // Only the ends are trimmed: the line break in the middle belongs to the note.
    EXPECT_EQ(tab.cards().first()->note().content, QStringLiteral("Première ligne\nseconde"));
    EXPECT_EQ(tab.cards().first()->note().type, NoteType::Concerning);
    EXPECT_TRUE(tab.cards().first()->note().isPrivate);

    // The insert now fails after the form has been cleared, so the tab must have kept the text and
    // the type to be able to put them back.
    refuse(QStringLiteral("BEFORE INSERT"), QStringLiteral("student_notes"));
    tab.composeText()->setPlainText(QStringLiteral("Perdue ?"));
    tab.setSelectedType(NoteType::Positive);
    tab.sendNote();
    ASSERT_TRUE(waitUntil([&]() { return tab.failure().message().has_value(); }));
    EXPECT_TRUE(tab.failure().message()->startsWith(QStringLiteral("Note non enregistrée : ")));
    EXPECT_EQ(tab.composeText()->toPlainText(), QStringLiteral("Perdue ?"));
    EXPECT_EQ(tab.selectedType(), NoteType::Positive);
}

TEST_F(StudentNotesTabTest, EditorSaveRules)
{
    StudentNote note;
    note.id = QStringLiteral("n1");
    note.content = QStringLiteral("Texte");
    note.type = NoteType::Neutral;
    struct Case
    {
        const char* name;
        QString text;
        NoteType type;
        bool enabled;
    };
    // The text is compared once trimmed, so added spaces are no change. In the last case the kind
    // has changed, but a blank text still forbids saving.
    const QList<Case> cases = {
        { "unchanged", QStringLiteral("Texte"), NoteType::Neutral, false },
        { "only spaces added", QStringLiteral("  Texte\n"), NoteType::Neutral, false },
        { "kind changed", QStringLiteral("Texte"), NoteType::Positive, true },
        { "text changed", QStringLiteral("Texte modifié"), NoteType::Neutral, true },
        { "emptied", QStringLiteral(" \n "), NoteType::Positive, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoteEditSheet sheet(note);
        sheet.textEdit()->setPlainText(c.text);
        // findData() turns the type into the picker's own index, so the test does not depend on
        // the order of its entries.
        sheet.typePicker()->setCurrentIndex(sheet.typePicker()->findData(int(c.type)));
        EXPECT_EQ(sheet.saveButton()->isEnabled(), c.enabled);
    }
    NoteEditSheet sheet(note);
    QString saved;
    // The signal must carry the trimmed text: the outer spaces and the last line break go, the
    // inner one stays.
    QObject::connect(&sheet, &NoteEditSheet::saved, [&](const QString& text, NoteType) { saved = text; });
    sheet.textEdit()->setPlainText(QStringLiteral("  Un\ndeux \n"));
    sheet.saveButton()->click();
    EXPECT_EQ(saved, QStringLiteral("Un\ndeux"));
}

// --- information ---

TEST_F(StudentRecordTabsTest, InformationSectionsFollowTheRecord)
{
    // edit works on a fresh copy of the base student, so the cases do not affect one another;
    // sections lists the expected group boxes in order.
    struct Case
    {
        const char* name;
        std::function<void(Student&)> edit;
        QStringList sections;
    };
    const QList<Case> cases = {
        { "nothing optional",
            [](Student&) {},
            { QStringLiteral("inscriptions-par-annee"), QStringLiteral("informations-systeme") } },
        { "erasmus and a city",
            [](Student& s) {
                s.isErasmus = true;
                s.city = QStringLiteral("Liège");
            },
            { QStringLiteral("profil"),
                QStringLiteral("adresse"),
                QStringLiteral("inscriptions-par-annee"),
                QStringLiteral("informations-systeme") } },
        { "phone only, spaces as pronouns",
            [](Student& s) {
                // The phone brings the contact section. The profile section is expected with
                // pronouns that hold just a space, so such a value is not treated as empty.
                s.phone = QStringLiteral("0470");
                s.pronouns = QStringLiteral(" ");
            },
            { QStringLiteral("profil"),
                QStringLiteral("contact"),
                QStringLiteral("inscriptions-par-annee"),
                QStringLiteral("informations-systeme") } },
    };
    Student base = *rosterStudent(m_student);
    // The student was created with a gender, which is optional data too; it is cleared so that the
    // first case really has none.
    base.gender.reset();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Student s = base;
        c.edit(s);
        StudentInfoTab tab(m_context, s);
        QStringList shown;
        // findChildren() follows the order of the widget tree, so the comparison covers the order
        // of the boxes as well as their presence. A section's name is what comes after the third
        // dot of the object name.
        for (QGroupBox* box : tab.findChildren<QGroupBox*>()) {
            shown.append(box->objectName().section(QLatin1Char('.'), 3));
        }
        EXPECT_EQ(shown, c.sections);
    }

    // Enrolments of every year, with the outcome chip and the group or "Sans promotion".
    enrol(m_student, m_lastYear, QVariant(), QStringLiteral("passed"));
    load();
    StudentInfoTab tab(m_context, base);
    // The history is loaded separately from the student passed in, hence the wait. The two entries
    // are last year and this one, the older first.
    ASSERT_TRUE(waitUntil([&]() { return tab.enrollmentHistory().size() == 2; }));
    EXPECT_EQ(tab.enrollmentHistory().first().yearLabel, QStringLiteral("2024-2025"));
    EXPECT_TRUE(named<QWidget>(tab, QStringLiteral("students.info.enrollment-outcome.") + m_lastYear));
    EXPECT_FALSE(named<QWidget>(tab, QStringLiteral("students.info.enrollment-outcome.") + m_year))
        << "pending: no chip";

    // A write on the enrolments (here another group, as an annual path's activation
    // makes) shows in the record that stays on screen.
    QCoro::waitFor(
        m_store->recordStore().upsertEnrollment(m_student, m_year, ClassGroup::parse(QStringLiteral("BAC2"))));
    // Nothing is called on the tab after the write, so it must reload by itself. classGroup is
    // tested before it is read because an enrolment can have no group, as last year's does.
    EXPECT_TRUE(waitUntil([&]() {
        for (const EnrollmentHistoryItem& item : tab.enrollmentHistory()) {
            if (item.yearId == m_year) {
                return item.classGroup && item.classGroup->rawValue() == QStringLiteral("BAC2");
            }
        }
        return false;
    }));
}

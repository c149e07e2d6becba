/*
 * Drives the team editor and the teacher picker of a course with real key presses and clicks, and
 * checks their rules as plain functions. The editor tests work in memory with a fixed "today",
 * while the picker tests read and write teachers through the view model of CoursesFixture. Widgets
 * are found by their test names, so renaming one breaks these tests. Loading and creating teachers
 * finish later, hence the waits before their results are read.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

#include "services/courses/CoursesFixture.h"
#include "support/TestSupport.h"
#include "views/courses/CourseTeamEditor.h"
#include "views/courses/TeacherPickerDialog.h"
#include "views/widgets/FailureAlert.h"

using TestSupport::await;
using TestSupport::waitUntil;

namespace {

// Leaving out the last argument gives a teacher with no inactive day; an empty text is a different
// stored value that the tests below also treat as active.
Teacher teacher(const QString& id, const QString& first, const QString& last, std::optional<QString> inactive = {})
{
    Teacher t;
    t.id = id;
    t.firstName = first;
    t.lastName = last;
    t.inactiveSince = inactive;
    return t;
}

} // namespace

TEST(CourseTeamEditorRulesTest, DefaultDaysAndWarnings)
{
    // A day inside the year is kept. One outside becomes the year's first day when the flag is
    // true and its last day when it is false, and a year without bounds changes nothing.
    const YearSpan year { "y", QStringLiteral("2025-09-16"), QStringLiteral("2026-06-30") };
    EXPECT_EQ(CourseTeamEditor::defaultDay("2025-10-01", year, true), QStringLiteral("2025-10-01"));
    EXPECT_EQ(CourseTeamEditor::defaultDay("2026-08-01", year, true), QStringLiteral("2025-09-16"));
    EXPECT_EQ(CourseTeamEditor::defaultDay("2026-08-01", year, false), QStringLiteral("2026-06-30"));
    EXPECT_EQ(CourseTeamEditor::defaultDay("2026-08-01", YearSpan { "y", std::nullopt, std::nullopt }, true),
        QStringLiteral("2026-08-01"));
    TeamLink link;
    link.startDate = QStringLiteral("2025-10-02");
    link.endDate = QStringLiteral("2025-10-02");
    // A team that starts and ends on the same day is in order; reversed means the end is strictly
    // earlier.
    EXPECT_FALSE(CourseTeamEditor::datesReversed(link));
    link.endDate = QStringLiteral("2025-10-01");
    EXPECT_TRUE(CourseTeamEditor::datesReversed(link));
    // 15 September is one day before the year begins, the smallest step that must raise the
    // warning.
    link.startDate = QStringLiteral("2025-09-15");
    EXPECT_EQ(CourseTeamEditor::rangeWarning(link, year),
        QStringLiteral("Les dates doivent être comprises entre le 16/09/2025 et le 30/06/2026."));
    // The same early start gives no warning once the year lacks an end: both bounds are needed.
    EXPECT_FALSE(CourseTeamEditor::rangeWarning(link, YearSpan { "y", QStringLiteral("2025-09-16"), std::nullopt }));
}

TEST(CourseTeamEditorTest, RolesDaysAndRemovalChangeOnlyTheirMember)
{
    // Today is passed in as a function, fixed after the year's end, so the default days do not
    // depend on when the test runs.
    CourseTeamEditor editor(nullptr, []() { return QStringLiteral("2026-08-01"); });
    editor.setYear(YearSpan { "y", QStringLiteral("2025-09-16"), QStringLiteral("2026-06-30") });
    ASSERT_NE(find<QLabel>(editor, "courses.form.team-empty"), nullptr);
    editor.appendTeacher(teacher("t1", "Ana", "Zorn"), "c", "y");
    editor.appendTeacher(teacher("t2", "Bob", "Adam", QStringLiteral("")), "c", "y");
    // Adding a teacher who is already in the team changes nothing, so two members remain.
    editor.appendTeacher(teacher("t1", "Ana", "Zorn"), "c", "y");
    ASSERT_EQ(editor.members().size(), 2);
    // isVisible is false for a child of a window that is not shown, so the visibility checks below
    // need this.
    editor.show();

    // Ticking "du" with today after the year stores the year's first day.
    auto* from = find<QCheckBox>(editor, "courses.form.team-from.t1");
    ASSERT_NE(from, nullptr);
    from->setFocus();
    QTest::keyClick(from, Qt::Key_Space);
    EXPECT_EQ(editor.members().at(0).link.startDate, QStringLiteral("2025-09-16"));
    EXPECT_TRUE(find<QDateEdit>(editor, "courses.form.team-from.t1.date")->isVisible());
    auto* to = find<QCheckBox>(editor, "courses.form.team-to.t1");
    QTest::keyClick(to, Qt::Key_Space);
    EXPECT_EQ(editor.members().at(0).link.endDate, QStringLiteral("2026-06-30"));
    // The two defaults, 16/09/2025 and 30/06/2026, are in order and within the year.
    EXPECT_FALSE(find<QLabel>(editor, "courses.form.team-error.t1")->isVisible());

    // Moving the end before the start shows the order warning.
    find<QDateEdit>(editor, "courses.form.team-to.t1.date")->setDate(QDate(2025, 9, 1));
    // 1 September precedes both the chosen start and the year's first day, so the order warning
    // and the range warning show together.
    EXPECT_TRUE(find<QLabel>(editor, "courses.form.team-error.t1")->isVisible());
    EXPECT_TRUE(find<QLabel>(editor, "courses.form.team-range-error.t1")->isVisible());

    auto* role = find<QComboBox>(editor, "courses.form.team-role.t2");
    EXPECT_EQ(role->accessibleName(), QStringLiteral("Statut"));
    role->setFocus();
    // One step down moves t2 from titulaire to suppléant; t1 must keep its own role.
    QTest::keyClick(role, Qt::Key_Down);
    EXPECT_EQ(editor.members().at(1).link.role, TeacherRole::Suppleant);
    EXPECT_EQ(editor.members().at(0).link.role, TeacherRole::Titulaire);

    // Created after the earlier edits, so that the single signal counted below belongs to the
    // removal.
    QSignalSpy changed(&editor, &CourseTeamEditor::membersChanged);
    find<QToolButton>(editor, "courses.form.team-remove.t1")->click();
    ASSERT_EQ(editor.members().size(), 1);
    EXPECT_EQ(editor.members().first().teacher.id, QStringLiteral("t2"));
    // The remaining member moves from place 1 to place 0 and must take its role along.
    EXPECT_EQ(editor.members().first().link.role, TeacherRole::Suppleant);
    EXPECT_EQ(changed.count(), 1);
}

// The day a teacher stopped comes from its row, which the server may have written:
// it shows as stored, never as markup.
TEST(CourseTeamEditorTest, AnInactiveDayShowsAsStored)
{
    CourseTeamEditor editor(nullptr, []() { return QStringLiteral("2026-08-01"); });
    editor.appendTeacher(teacher("t1", "Ana", "Zorn", QStringLiteral("<b>x</b>")), "c", "y");
    const QString shown = QStringLiteral("· inactif depuis le <b>x</b>");
    QLabel* since = nullptr;
    // Looks the label up by its full text, which also proves that the stored day was not altered
    // or escaped.
    for (QLabel* label : editor.findChildren<QLabel*>()) {
        if (label->text() == shown) {
            since = label;
        }
    }
    ASSERT_NE(since, nullptr);
    // Under AutoText a QLabel makes this same guess to decide whether to render markup, so a
    // negative answer means the tags are displayed as text.
    EXPECT_TRUE(since->textFormat() == Qt::PlainText
        || (since->textFormat() == Qt::AutoText && !Qt::mightBeRichText(since->text())));
}

TEST(TeacherPickerRulesTest, OffersActiveUnassignedTeachersMatchingTheSearch)
{
    Teacher withMail = teacher("a", "Léa", "Martin");
    withMail.email = QStringLiteral("DUPONT@ecole.be");
    // One teacher per rule: a matches by mail alone, b by name, c is inactive, d has an empty
    // inactive day, and e is the one passed as already assigned.
    const QList<Teacher> all { withMail,
        teacher("b", "Jean", "Dupuis"),
        teacher("c", "Eve", "Dupré", QStringLiteral("2025-01-01")),
        teacher("d", "Max", "Klein", QStringLiteral("")),
        teacher("e", "Zoé", "Roy") };
    auto ids = [](const QList<Teacher>& list) {
        QStringList out;
        for (const Teacher& t : list) {
            out.append(t.id);
        }
        return out;
    };
    // c drops out as inactive and e as assigned, while the empty day of d counts as active.
    EXPECT_EQ(ids(TeacherPickerDialog::filtered(all, { all.at(4) }, {})), (QStringList { "a", "b", "d" }));
    // "dup" finds DUPONT in the mail of a, whatever the case, and Dupuis; Dupré matches too but is
    // inactive.
    EXPECT_EQ(ids(TeacherPickerDialog::filtered(all, {}, "dup")), (QStringList { "a", "b" }));
    EXPECT_EQ(ids(TeacherPickerDialog::filtered(all, {}, "jean dupuis")), (QStringList { "b" }));
    // The search runs over first name then last name as one text, so the words in reverse order
    // match nothing.
    EXPECT_TRUE(TeacherPickerDialog::filtered(all, {}, "dupuis jean").isEmpty());
}

class TeacherPickerTest : public CoursesFixture
{
protected:
    // The three functions load the teachers, create one and say whether creating is allowed. They
    // hold a bare pointer to the fixture's view model, so a picker must not outlive the test body.
    TeacherPickerDialog::Sources sources()
    {
        CoursesViewModel* vm = m_vm.get();
        return { [vm]() { return vm->writes().loadAllTeachers(); },
            [vm](QString f, QString l, std::optional<QString> e) { return vm->writes().createTeacher(f, l, e); },
            [vm]() { return vm->access().canEditShared(QStringLiteral("teachers")); } };
    }
};

TEST_F(TeacherPickerTest, PicksFromTheKeyboard)
{
    addTeacher(QStringLiteral("Ana"), QStringLiteral("Zorn"));
    const QString bob = addTeacher(QStringLiteral("Bob"), QStringLiteral("Adam"));
    addTeacher(QStringLiteral("Cy"), QStringLiteral("Bern"));
    TeacherPickerDialog picker({}, sources());
    QSignalSpy picked(&picker, &TeacherPickerDialog::picked);
    picker.show();
    auto* list = find<QListView>(picker, "courses.teacher-picker.list");
    ASSERT_TRUE(waitUntil([&]() { return list->model()->rowCount() == 3; }));
    // Bob was added second but comes first: rows are ordered by last name, Adam, Bern, Zorn.
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), QStringLiteral("Bob Adam"));

    auto* search = find<QLineEdit>(picker, "courses.teacher-picker.search");
    search->setFocus();
    QTest::keyClicks(search, "ZO");
    EXPECT_EQ(list->model()->rowCount(), 1);
    // The field now holds "ZOx", which no teacher matches.
    QTest::keyClicks(search, "x");
    EXPECT_EQ(find<QLabel>(picker, "courses.teacher-picker.empty")->text(), QStringLiteral("Aucun résultat."));
    search->clear();
    // The keys are sent to the search field and move the list's current row: down, then back up to
    // Bob, whom Return picks.
    QTest::keyClick(search, Qt::Key_Down);
    QTest::keyClick(search, Qt::Key_Up);
    QTest::keyClick(search, Qt::Key_Return);
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.first().first().value<Teacher>().id, bob);
    EXPECT_EQ(picker.result(), QDialog::Accepted);
}

TEST_F(TeacherPickerTest, CreatesATeacherAndKeepsTheFormWhenTheWriteFails)
{
    TeacherPickerDialog picker({}, sources());
    QSignalSpy picked(&picker, &TeacherPickerDialog::picked);
    picker.show();
    find<QPushButton>(picker, "courses.teacher-picker.new")->click();
    auto* create = find<QPushButton>(picker, "courses.teacher-picker.create");
    QTest::keyClicks(find<QLineEdit>(picker, "courses.teacher-picker.first-name"), "  ");
    QTest::keyClicks(find<QLineEdit>(picker, "courses.teacher-picker.last-name"), "Roy");
    // A first name made of spaces counts as missing.
    EXPECT_FALSE(create->isEnabled());
    // The text goes in after the two spaces already typed; the surrounding blanks must be gone
    // from the stored "Zoé".
    find<QLineEdit>(picker, "courses.teacher-picker.first-name")->insert(QStringLiteral("Zoé "));
    QTest::keyClicks(find<QLineEdit>(picker, "courses.teacher-picker.email"), "   ");
    ASSERT_TRUE(create->isEnabled());

    // A failing write: the form stays with its values and says why.
    exec(QStringLiteral(
        "CREATE TRIGGER no_teachers BEFORE INSERT ON teachers BEGIN SELECT RAISE(ABORT, 'refusé'); END"));
    create->click();
    // The trigger makes SQLite itself refuse the insert, so the message travels the same way as a
    // real database error.
    ASSERT_TRUE(waitUntil([&]() { return picker.failureAlert()->message().has_value(); }));
    EXPECT_TRUE(picker.failureAlert()->message()->contains(QStringLiteral("refusé")));
    EXPECT_EQ(find<QLineEdit>(picker, "courses.teacher-picker.last-name")->text(), QStringLiteral("Roy"));
    EXPECT_TRUE(create->isEnabled());
    EXPECT_EQ(picked.count(), 0);

    exec(QStringLiteral("DROP TRIGGER no_teachers"));
    // Clears the first failure before the second try.
    picker.failureAlert()->setMessage(std::nullopt);
    create->click();
    ASSERT_TRUE(waitUntil([&]() { return picked.count() == 1; }));
    const Teacher made = picked.first().first().value<Teacher>();
    EXPECT_EQ(made.firstName, QStringLiteral("Zoé"));
    // An email of blanks is stored as no email, not as an empty text.
    EXPECT_FALSE(made.email.has_value());
    // One row in all: the refused attempt left nothing behind.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM teachers")), 1);
}

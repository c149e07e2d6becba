/*
 * Drives the sheet that creates or edits an attendance session, through its real widgets and
 * against a real database. Tests open the sheet, find its fields by object name, fill them in and
 * press save, then look at the stored rows and at the ids passed to the creation callback. Saving
 * finishes asynchronously, so tests wait for the sheet to close or to show a failure before
 * checking. Rights are withdrawn by setting a flag and refreshing access after the data is in
 * place. A few tests call the form's static functions directly, without opening a sheet.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include "support/FocusShown.h"
#include "views/attendance/AttendanceSessionFormView.h"
#include "views/attendance/AttendanceViewsFixture.h"
#include "views/widgets/DateField.h"
#include "views/widgets/FailureAlert.h"

using TestSupport::waitUntil;

namespace {

// Texts are trimmed so that spaces used to indent an item do not matter. Group headings are items
// too and appear in the result.
QStringList entries(const QComboBox* combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i) {
        out.append(combo->itemText(i).trimmed());
    }
    return out;
}

// Types `text` as key presses carrying their characters (accented letters included).
void typeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        // For these letters Qt's key code equals the code point of the upper-case character: "é"
        // gives 0xC9, which is Key_Eacute. The typed character itself travels as the event's text.
        const int key = c.toUpper().unicode();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        // sendEvent() delivers at once and does not take ownership, so the events can live on the
        // stack.
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

void choose(QComboBox* combo, const QString& courseId)
{
    // The lookup goes by course id because headings shift the indexes. An id that is not offered
    // gives -1, which leaves the picker without a selection.
    combo->setCurrentIndex(combo->findData(courseId));
}

} // namespace

// Adds one open sheet to the attendance fixture, along with the ids its creation callback has
// reported.
class SessionFormTest : public AttendanceViewsFixture
{
protected:
    void SetUp() override
    {
        // The base fixture has to be set up first, as load() works on what it prepares.
        AttendanceViewsFixture::SetUp();
        load();
    }
    // Opens a sheet for a new session, or for `editing` when given. The record of created ids
    // starts afresh and `m_form` moves to the new sheet, so find() then searches that one.
    AttendanceSessionFormView* open(const std::optional<AttendanceSession>& editing = std::nullopt)
    {
        m_created.clear();
        QPointer<AttendanceSessionFormView> form = AttendanceSessionFormView::open(
            formContext(), editing, m_host.get(), [this](const AttendanceSession& s) { m_created.append(s.id); });
        m_form = form;
        return form;
    }
    // Needs a sheet opened beforehand, and returns null when no child has both the name and the
    // type.
    template <typename T> T* find(const char* name) { return m_form->findChild<T*>(QString::fromLatin1(name)); }

    // Turns null by itself when the sheet is deleted, which is why the waits accept either a null
    // pointer or a hidden sheet as closed.
    QPointer<AttendanceSessionFormView> m_form;
    QStringList m_created;
};

TEST_F(SessionFormTest, ANewSheetNeedsACourseBeforeItCanCreate)
{
    open();
    EXPECT_EQ(m_form->windowTitle(), QStringLiteral("Nouvelle séance"));
    auto* course = find<QComboBox>("attendance.form.course");
    auto* save = find<QPushButton>("attendance.form.save");
    // "BAC 1" is the heading of a group and takes up a row, so the one course sits at index 2.
    EXPECT_EQ(entries(course), QStringList({ "Aucun", "BAC 1", "Algèbre" }));
    EXPECT_EQ(course->currentIndex(), 0);
    EXPECT_EQ(find<QDateEdit>("attendance.form.date")->date(), QDate::currentDate());
    find<QDateEdit>("attendance.form.date")->setDate(QDate(2026, 12, 17));
    EXPECT_EQ(find<QDateEdit>("attendance.form.date")->text(), QStringLiteral("17 décembre 2026"));
    find<QDateEdit>("attendance.form.date")->setDate(QDate::currentDate());
    EXPECT_TRUE(find<QLineEdit>("attendance.form.label")->text().isEmpty());
    EXPECT_FALSE(find<QCheckBox>("attendance.form.exam")->isChecked());
    EXPECT_FALSE(find<QCheckBox>("attendance.form.check-after-create")->isChecked());
    EXPECT_EQ(save->text(), QStringLiteral("Créer"));
    EXPECT_FALSE(save->isEnabled());
    choose(course, m_course);
    EXPECT_TRUE(save->isEnabled());
    // Going back to "Aucun" must switch the button off again, so its state follows the choice and
    // is not settled once.
    course->setCurrentIndex(0);
    EXPECT_FALSE(save->isEnabled());
}

// A day that does not exist is refused where it was typed: "Créer" stays off, Return
// creates nothing, and the day typed again is the day stored.
TEST_F(SessionFormTest, ARefusedDateKeepsCreerOffAndStoresNothing)
{
    open();
    choose(find<QComboBox>("attendance.form.course"), m_course);
    auto* date = find<DateField>("attendance.form.date");
    auto* save = find<QPushButton>("attendance.form.save");
    // With a course chosen the button is on, so when it goes off below the date is the cause.
    ASSERT_TRUE(save->isEnabled());
    QTest::keyClicks(date, QStringLiteral("31/02/2027"));
    QTest::keyClick(date, Qt::Key_Return);
    EXPECT_FALSE(save->isEnabled());
    EXPECT_TRUE(find<QLabel>("attendance.form.date.refused")->isVisible());
    // click() does nothing on a disabled button. The short wait after it leaves time for a write
    // started by mistake to reach the database before the count is read.
    save->click();
    QTest::qWait(50);
    EXPECT_TRUE(m_form && m_form->isVisible());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM attendance_sessions")), 0);

    // Dots and a two-digit year are accepted as well: "28.02.27" is stored as 2027-02-28.
    QTest::keyClicks(date, QStringLiteral("28.02.27"));
    QTest::keyClick(date, Qt::Key_Return); // applies the day, then creates as the default button
    ASSERT_TRUE(waitUntil([this]() { return m_form.isNull() || !m_form->isVisible(); }));
    EXPECT_EQ(strings(QStringLiteral("SELECT date FROM attendance_sessions")), QStringList({ "2027-02-28" }));
}

TEST_F(SessionFormTest, CreatingSelectsOpensTheRollCallWhenAskedAndCloses)
{
    open();
    choose(find<QComboBox>("attendance.form.course"), m_course);
    find<QDateEdit>("attendance.form.date")->setDate(QDate(2025, 10, 6));
    // The surrounding spaces are typed on purpose; the stored label is expected without them.
    QTest::keyClicks(find<QLineEdit>("attendance.form.label"), QStringLiteral(" TP 1 "));
    find<QCheckBox>("attendance.form.check-after-create")->setChecked(true);
    find<QPushButton>("attendance.form.save")->click();
    ASSERT_TRUE(waitUntil([this]() { return m_form.isNull() || !m_form->isVisible(); }));
    ASSERT_EQ(m_created.size(), 1);
    // The roll call must be opened for the very session that was just created, and only once.
    EXPECT_EQ(m_rollCalls, m_created);
    EXPECT_EQ(value(QStringLiteral("SELECT date || '|' || label FROM attendance_sessions WHERE id = ?"),
                  { m_created.first() }),
        QStringLiteral("2025-10-06|TP 1"));
    // The choice is remembered for the next sheet.
    open();
    EXPECT_TRUE(find<QCheckBox>("attendance.form.check-after-create")->isChecked());
}

TEST_F(SessionFormTest, AFailedWriteKeepsTheSheetAndShowsTheError)
{
    open();
    choose(find<QComboBox>("attendance.form.course"), m_course);
    QTest::keyClicks(find<QLineEdit>("attendance.form.label"), QStringLiteral("Rattrapage"));
    // The course goes behind the store's back: the insert fails on its foreign key.
    exec(QStringLiteral("DELETE FROM courses WHERE id = ?"), { m_course });
    // The sheet still offers the course it read earlier, so saving goes through to the database
    // and fails there.
    find<QPushButton>("attendance.form.save")->click();
    ASSERT_TRUE(waitUntil([this]() { return m_form->failure()->message().has_value(); }));
    EXPECT_TRUE(m_form->failure()->message()->startsWith(QStringLiteral("Séance non enregistrée : ")));
    EXPECT_TRUE(m_form->isVisible());
    // The button works again and the label is kept, so the user can retry without typing anything
    // twice.
    EXPECT_TRUE(find<QPushButton>("attendance.form.save")->isEnabled());
    EXPECT_EQ(find<QLineEdit>("attendance.form.label")->text(), QStringLiteral("Rattrapage"));
    EXPECT_TRUE(m_created.isEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM attendance_sessions")), 0);
    // Clears the message so that none is left showing when the fixture is taken down.
    m_form->failure()->setMessage(std::nullopt);
}

TEST_F(SessionFormTest, EditingWithoutTheRightShowsTheRefusalAndWritesNothing)
{
    const QString id = addSession(QStringLiteral("2025-10-02"), {}, false, QStringLiteral("TD"));
    TestSupport::await(m_vm->loadSessions());
    const AttendanceSession session = *loaded(id);
    // The right is withdrawn only now, because the session had to be added and loaded first.
    m_synchronised = true;
    refreshAccess();
    open(session);
    EXPECT_EQ(m_form->windowTitle(), QStringLiteral("Modifier la séance"));
    // The roll-call option belongs to creation, so the box does not exist at all when editing.
    EXPECT_EQ(find<QCheckBox>("attendance.form.check-after-create"), nullptr);
    auto* course = find<QComboBox>("attendance.form.course");
    // The session's own course is offered whatever the rights.
    EXPECT_EQ(entries(course), QStringList({ "Aucun", "BAC 1", "Algèbre" }));
    EXPECT_EQ(course->currentData().toString(), m_course);
    EXPECT_EQ(find<QLineEdit>("attendance.form.label")->text(), QStringLiteral("TD"));
    EXPECT_EQ(find<QDateEdit>("attendance.form.date")->date(), QDate(2025, 10, 2));
    // The refusal is decided before any write is started, so it can be checked straight after the
    // click without waiting.
    find<QPushButton>("attendance.form.save")->click();
    EXPECT_TRUE(m_form->isRefused());
    EXPECT_TRUE(find<QLabel>("attendance.form.refused")->isVisible());
    EXPECT_TRUE(m_form->isVisible());
    find<QPushButton>("attendance.form.cancel")->click();
    EXPECT_TRUE(waitUntil([this]() { return m_form.isNull() || !m_form->isVisible(); }));
    EXPECT_EQ(value(QStringLiteral("SELECT label FROM attendance_sessions")), QStringLiteral("TD"));
}

// A session that exists only locally may be changed in place without the right on its course.
// Moving it to another course counts as writing there, and is refused just as creating a session
// there is.
TEST_F(SessionFormTest, MovingALocalOnlySessionNeedsTheRightOnTheOtherCourseOnly)
{
    const QString other = addCourse(QStringLiteral("Biologie"), m_unit);
    const QString id = addSession(QStringLiteral("2025-10-02"));
    markLocal(QStringLiteral("attendance_sessions"), id);
    TestSupport::await(m_vm->loadCourses());
    TestSupport::await(m_vm->loadSessions());
    const AttendanceSession session = *loaded(id);
    m_synchronised = true;
    refreshAccess();
    const AttendanceSessionFormView::Context context = formContext();
    SessionDraft same = SessionDraft::fromSession(session);
    EXPECT_TRUE(AttendanceSessionFormView::mayWrite(context, same, session));
    SessionDraft moved = same;
    moved.courseId = other;
    EXPECT_FALSE(AttendanceSessionFormView::mayWrite(context, moved, session));
    EXPECT_FALSE(AttendanceSessionFormView::mayWrite(context, moved, std::nullopt));
}

TEST_F(SessionFormTest, ThePersonalSettingKeepsTheTeachersCoursesWhenATeacherIsKnown)
{
    const QString other = addCourse(QStringLiteral("Biologie"), m_unit);
    const QString teacher = Uuid::generate();
    exec(QStringLiteral("INSERT INTO teachers (id, first_name, last_name) VALUES (?, 'Anne', 'Roy')"), { teacher });
    exec(QStringLiteral("INSERT INTO course_teachers (course_id, teacher_id, year_id, role) VALUES (?, ?, ?, "
                        "'titulaire')"),
        { other, teacher, m_year });
    TestSupport::await(m_vm->loadCourses());
    TestSupport::await(m_coursesVm->loadAfterUnlock());
    m_settings.setBool(QStringLiteral("preferences.display.coursesPersonalOnly"), true);
    // Flattens the groups into course names. It builds a new form context on each call, so a
    // change of `m_teacher` shows in the next result.
    const auto names = [this]() {
        QStringList out;
        for (const auto& [title, courses] : AttendanceSessionFormView::groupedCourses(formContext(), std::nullopt)) {
            for (const Course& c : courses) {
                out.append(c.name);
            }
        }
        return out;
    };
    EXPECT_EQ(names(), QStringList({ "Algèbre", "Biologie" })); // no current teacher
    // A teacher id that is present but empty must count as no teacher, otherwise the filter would
    // leave the picker without courses.
    m_teacher = QString();
    EXPECT_EQ(names(), QStringList({ "Algèbre", "Biologie" }));
    m_teacher = teacher;
    EXPECT_EQ(names(), QStringList({ "Biologie" }));
}

// The course picker finds a course by the start of its name or of its code, typed in a row.
TEST_F(SessionFormTest, TypingTheStartOfANameOrCodeChoosesTheCourse)
{
    const QString dutch = addCourse(QStringLiteral("Néerlandais"), m_unit);
    exec(QStringLiteral("UPDATE courses SET code = 'NEER07' WHERE id = ?"), { dutch });
    load();
    open();
    auto* course = find<QComboBox>("attendance.form.course");
    ASSERT_NE(course, nullptr);
    ASSERT_GE(course->findData(dutch), 0);
    // A pause longer than the interval ends a search; keys of one word stay within it.
    const int interval = QApplication::keyboardInputInterval();
    QApplication::setKeyboardInputInterval(1000);
    // The interval is global to the application, so the guard puts it back however the test ends;
    // other tests would otherwise inherit it.
    const auto restore = qScopeGuard([interval]() { QApplication::setKeyboardInputInterval(interval); });
    // The three entries try an accented name, a name typed in lower case, and a code whose digits
    // occur in neither course name.
    for (const QString& typed : { QStringLiteral("Néerl"), QStringLiteral("alg"), QStringLiteral("NEER07") }) {
        course->setCurrentIndex(0);
        // 1100 ms is longer than the 1000 ms interval, so the letters of the previous word are
        // forgotten and do not become the start of this one.
        QTest::qWait(1100);
        typeText(course, typed);
        EXPECT_EQ(course->currentData().toString(), typed == QStringLiteral("alg") ? m_course : dutch)
            << typed.toStdString();
    }
    EXPECT_TRUE(find<QPushButton>("attendance.form.save")->isEnabled());
}

// The sheet opens with the keyboard in its course picker, its ring drawn at once, in
// both themes.
TEST_F(SessionFormTest, TheFirstFieldShowsItsFocusOnOpening)
{
    AttendanceSessionFormView* form = open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    // Qt reports a focus widget only within the active window, so the sheet is activated and
    // awaited before the focus is read.
    QApplication::setActiveWindow(form);
    ASSERT_TRUE(waitUntil([&]() { return form->isActiveWindow(); }));
    auto* course = find<QComboBox>("attendance.form.course");
    EXPECT_EQ(QApplication::focusWidget(), course);
    EXPECT_TRUE(FocusShown::ringDrawnInBothThemes(course, find<QWidget>("attendance.form.date")));
}

/*
 * Checks the roll-call window from two sides. The first tests drive RollCallFlow alone, as a plain
 * state machine of index, summary page, direction and status being written. The others open a real
 * AttendanceCheckView on a session in the fixture's database, send it keys, and compare what the
 * widgets show with what the tables hold. A status key starts a flash, the write runs
 * asynchronously, and the flow moves on only afterwards, so these tests wait for the flash to end
 * before they read a stored status. SetUp must add and load the session before a window is opened
 * on it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "services/attendance/AttendanceFixture.h"
#include "views/attendance/AttendanceCheckView.h"
#include "views/attendance/RollCallFlow.h"
#include "views/widgets/MessageBoxes.h"
#include "views/widgets/SlideFade.h"

namespace {

using S = AttendanceStatus;

// With two students the positions run 0, 1, summary. The summary is a flag beside the index, not
// an index of its own: the second move(+1) leaves index() at 1, and move(-1) from there only
// clears the flag. move() returns whether anything changed, and forward() gives the direction of
// the last move.
TEST(RollCallFlowTest, MovesStopAtBothEndsAndTheSummary)
{
    RollCallFlow flow;
    EXPECT_FALSE(flow.move(+1)); // empty roster
    flow.setRoster(2, std::nullopt);
    EXPECT_FALSE(flow.move(-1));
    EXPECT_EQ(flow.index(), 0);
    EXPECT_TRUE(flow.move(+1));
    EXPECT_TRUE(flow.move(+1));
    EXPECT_TRUE(flow.showsSummary());
    EXPECT_EQ(flow.index(), 1);
    EXPECT_FALSE(flow.move(+1));
    EXPECT_FALSE(flow.canChoose());
    EXPECT_TRUE(flow.move(-1)); // back to the last student
    EXPECT_FALSE(flow.showsSummary());
    EXPECT_FALSE(flow.forward());
    EXPECT_EQ(flow.index(), 1);
    // A status being written blocks both moves and choices until endFlash(), so the index cannot
    // leave the student the write belongs to.
    flow.startFlash(S::Absent);
    EXPECT_FALSE(flow.move(-1)); // nothing moves while a status is written
    EXPECT_FALSE(flow.canChoose());
    flow.endFlash();
    // A shorter roster keeps the position within it; a kept student wins.
    flow.setRoster(1, std::nullopt);
    // The index was 1, which a roster of one student no longer has, so it falls back to 0.
    EXPECT_EQ(flow.index(), 0);
    // The second argument is the new index of the student to stay on. It replaces the old
    // position, here 0, with 3.
    flow.setRoster(5, 3);
    EXPECT_EQ(flow.index(), 3);
    flow.move(+1);
    flow.move(+1);
    // Two moves from index 3 of 5 lead to 4, then to the summary. review() leaves the summary and
    // starts again at the first student.
    flow.review();
    EXPECT_EQ(flow.index(), 0);
    EXPECT_FALSE(flow.showsSummary());
}

// The choice depends on the typed text, in either case, and on the modifiers. Shift and the keypad
// flag change nothing, while Control, Alt or Meta turn the same letter into no choice, which
// leaves those combinations to shortcuts.
TEST(RollCallFlowTest, OnlyPlainLettersChooseAStatus)
{
    const struct
    {
        QString text;
        Qt::KeyboardModifiers modifiers;
        std::optional<S> status;
    } cases[] = {
        { "p", Qt::NoModifier, S::Present },
        { "P", Qt::ShiftModifier, S::Present },
        { "a", Qt::NoModifier, S::Absent },
        { "R", Qt::NoModifier, S::Late },
        { "e", Qt::KeypadModifier, S::Excused },
        { "p", Qt::ControlModifier, std::nullopt },
        { "a", Qt::AltModifier, std::nullopt },
        { "e", Qt::MetaModifier, std::nullopt },
        { "x", Qt::NoModifier, std::nullopt },
        { "", Qt::NoModifier, std::nullopt },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RollCallFlow::statusForKey(c.text, c.modifiers), c.status) << c.text.toStdString();
    }
}

// Opens the view on a session with three students, held in m_students in the order Dubois, Martin,
// Petit.
class AttendanceCheckViewTest : public AttendanceFixture
{
protected:
    void SetUp() override
    {
        // The base class has to be set up first, since addSession() and load() work on what it
        // prepares.
        AttendanceFixture::SetUp();
        m_session = addSession(QStringLiteral("2025-09-30"));
        load(); // gives the roster its default "present" records
    }

    // The view in its own window, as the application opens it; shown and loaded.
    AttendanceCheckView& open(const QString& sessionId)
    {
        // Assigning a new window deletes the one before, together with its view. A reference
        // returned by an earlier open() dangles from here on, so a test that opens twice must go
        // on with the new reference.
        m_window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(m_window.get());
        // Without margins the view fills the window, so a size given to the window is the size the
        // view's scale is worked out from.
        layout->setContentsMargins(0, 0, 0, 0);
        m_view = new AttendanceCheckView(sessionId, *m_vm, *m_access, *m_options, m_window.get());
        layout->addWidget(m_view);
        m_window->resize(340, 460);
        m_window->show();
        // Loading is asynchronous, and keys sent earlier would meet a view without its roster.
        // EXPECT is used because gtest's ASSERT macros return without a value, which a function
        // returning a reference does not allow.
        EXPECT_TRUE(TestSupport::waitUntil([this]() { return m_view->isLoaded(); }));
        return *m_view;
    }

    // Goes straight to the view, whatever widget has the focus. keyClick sends a press and a
    // release and fills in the text of a letter key, which the choice of a status needs.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(m_view, key, modifiers); }

    // Waits for the index and for the end of the flash together, so the write is over and the next
    // key is handled at once. It cannot detect the summary, where the index stays that of the last
    // student; tests wait for showsSummary() there.
    bool waitForIndex(int index)
    {
        return TestSupport::waitUntil([&]() { return !m_view->flow().flash() && m_view->flow().index() == index; });
    }

    // Gives null when no descendant of the window has both this object name and this type.
    template <typename T> T* find(const QString& name) { return m_window->findChild<T*>(name); }

    // isVisibleTo() also takes hidden parents below the window into account, so a label on a page
    // that is not the current one counts as not shown. A name without a widget counts as not shown
    // too.
    bool shown(const QString& name)
    {
        QWidget* widget = find<QWidget>(name);
        return widget && widget->isVisibleTo(m_window.get());
    }

    QString m_session;
    std::unique_ptr<QWidget> m_window;
    // Owned by m_window through Qt's parent link, so it must not be deleted here.
    AttendanceCheckView* m_view = nullptr;
    MessageBoxes::ScopedAnswers m_answers;
};

TEST_F(AttendanceCheckViewTest, TheKeyboardWalksTheRosterAndWritesEachStatus)
{
    AttendanceCheckView& view = open(m_session);
    ASSERT_EQ(view.students().size(), 3);
    EXPECT_TRUE(view.markingInProgress());
    EXPECT_EQ(find<QLabel>(QStringLiteral("attendance.check.counter"))->text(), QStringLiteral("1 sur 3"));
    EXPECT_FALSE(find<QToolButton>(QStringLiteral("attendance.check.previous"))->isEnabled());
    key(Qt::Key_Left); // nothing before the first student
    EXPECT_EQ(view.flow().index(), 0);
    key(Qt::Key_P, Qt::ControlModifier); // a menu shortcut, not a status
    EXPECT_FALSE(view.flow().flash());

    key(Qt::Key_A, Qt::ShiftModifier);
    // The key is delivered synchronously, so the flash can be read before the event loop runs and
    // the write ends.
    EXPECT_EQ(view.flow().flash(), S::Absent);
    ASSERT_TRUE(waitForIndex(1));
    EXPECT_EQ(statusOf(m_session, m_students[0]), QStringLiteral("absent"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("attendance.check.counter"))->text(), QStringLiteral("2 sur 3"));

    key(Qt::Key_R);
    ASSERT_TRUE(waitForIndex(2));
    key(Qt::Key_P);
    // The index is already 2 before this last choice and stays 2 on the summary, so the flag is
    // what tells that the view has moved on.
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return view.flow().showsSummary() && !view.flow().flash(); }));
    EXPECT_EQ(statusOf(m_session, m_students[1]), QStringLiteral("late"));
    EXPECT_EQ(statusOf(m_session, m_students[2]), QStringLiteral("present"));
    EXPECT_TRUE(shown(QStringLiteral("attendance.check.summary")));
    EXPECT_EQ(find<QLabel>(QStringLiteral("attendance.check.summary"))->text(),
        QStringLiteral("1 présent · 1 absent · 1 en retard"));
    EXPECT_FALSE(view.markingInProgress());

    key(Qt::Key_E); // no status on the summary
    key(Qt::Key_Right);
    EXPECT_TRUE(view.flow().showsSummary());
    key(Qt::Key_Left); // the last student again
    EXPECT_FALSE(view.flow().showsSummary());
    EXPECT_EQ(view.flow().index(), 2);
    key(Qt::Key_Right);
    // Back on the first student, the absence marked earlier is shown: the object name of a status
    // ends in the student's id and the status.
    find<QPushButton>(QStringLiteral("attendance.check.review"))->click();
    EXPECT_EQ(view.flow().index(), 0);
    EXPECT_TRUE(shown(QStringLiteral("attendance.check.status.") + m_students[0] + QStringLiteral(":absent")));
    TestSupport::saveRender(*m_window, QStringLiteral("attendance-check-panel"), false);

    // Everything grows with the window, from its base size up to three times it.
    m_window->resize(320, 440);
    // Lets the resize reach the layout and the view before the scale is read.
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(view.scale(), 1.0);
    m_window->resize(640, 880);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(view.scale(), 2.0);
    TestSupport::saveRender(*m_window, QStringLiteral("attendance-check-panel-large"), false);
    // 2000 / 320 is 6.25 and 2000 / 440 about 4.5, both above the upper limit, so the scale stops
    // at 3.
    m_window->resize(2000, 2000);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(view.scale(), 3.0);
}

// Keys typed quickly, during the write and the pause of the student before, go in
// order to the students they were typed for; a key held down still marks one student
// per write.
// A long roster's counter groups its digits as French does ("1 sur 1 236", with a
// narrow no-break space), as every other count does.
TEST_F(AttendanceCheckViewTest, TheCounterOfALongRosterGroupsItsDigits)
{
    // The recursion counts from 1 to 1233, which with the fixture's three students makes 1236,
    // enough to need a digit group. printf pads the number to 12 digits, so the ids keep the
    // length of a UUID and stay distinct.
    exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1233) "
                        "INSERT INTO students (id, internal_code, last_name, first_name, created_at, is_archived) "
                        "SELECT printf('00000000-0000-4000-8000-%012d', i), printf('GEN%05d', i), "
                        "printf('Zed%05d', i), 'Noé', '2025-09-01T08:00:00Z', 0 FROM n"));
    // The first 24 characters of a generated id are the same for all of them, so substr(id, 25)
    // takes the 12 digits that differ and gives one distinct enrolment id per student. The LIKE
    // filter leaves out the fixture's own students, who are not to be enrolled twice.
    exec(QStringLiteral("INSERT INTO student_enrollments (id, student_id, year_id, class_group, outcome, has_pae) "
                        "SELECT printf('00000000-0000-4000-9000-%s', substr(id, 25)), id, ?, 'BAC1A', 'pending', 0 "
                        "FROM students WHERE internal_code LIKE 'GEN%'"),
        { m_year });
    // Added and loaded after the enrolments, so that the roster of this session includes the
    // generated students.
    const QString session = addSession(QStringLiteral("2025-10-01"));
    load();
    AttendanceCheckView& view = open(session);
    ASSERT_EQ(view.students().size(), 1236);
    const QString gap = QString(QChar(0x202F));
    EXPECT_EQ(find<QLabel>(QStringLiteral("attendance.check.counter"))->text(),
        QStringLiteral("1 sur 1") + gap + QStringLiteral("236"));
}

TEST_F(AttendanceCheckViewTest, KeysTypedDuringAWriteGoToTheNextStudentsInOrder)
{
    struct Typed
    {
        Qt::Key key;
        bool autoRepeat = false;
    };
    // In "a move between letters", A marks Dubois, Right passes Martin, who keeps "present", and E
    // marks Petit, which leads to the summary. In "back, then again", Left returns to Dubois, R
    // replaces "absent" with "late", and the view goes on to index 1. In "a held key", the three
    // repeats mark nobody, so only Dubois changes.
    const struct
    {
        const char* name;
        QList<Typed> keys;
        QStringList stored; // Dubois, Martin, Petit
        bool summary;
        int index;
    } cases[] = {
        { "three letters", { { Qt::Key_A }, { Qt::Key_R }, { Qt::Key_E } }, { "absent", "late", "excused" }, true, 2 },
        { "a move between letters",
            { { Qt::Key_A }, { Qt::Key_Right }, { Qt::Key_E } },
            { "absent", "present", "excused" },
            true,
            2 },
        { "back, then again",
            { { Qt::Key_A }, { Qt::Key_Left }, { Qt::Key_R } },
            { "late", "present", "present" },
            false,
            1 },
        { "a held key",
            { { Qt::Key_A }, { Qt::Key_A, true }, { Qt::Key_A, true }, { Qt::Key_A, true } },
            { "absent", "present", "present" },
            false,
            1 },
    };
    for (const auto& c : cases) {
        // The cases share one session, and the statuses of the case before are still stored. They
        // are reset before the window opens, because the view reads them while loading.
        exec(QStringLiteral("UPDATE attendance_records SET status = 'present'"));
        AttendanceCheckView& view = open(m_session);
        ASSERT_EQ(view.students().size(), 3);
        for (const Typed& typed : c.keys) {
            // Events built by hand carry only the text given to them, and the letters need it to
            // choose a status. An arrow has none.
            const QString text = typed.key == Qt::Key_A ? QStringLiteral("a")
                : typed.key == Qt::Key_R                ? QStringLiteral("r")
                : typed.key == Qt::Key_E                ? QStringLiteral("e")
                                                        : QString();
            // keyClick has no way to mark a press as an auto-repeat, so the events are made here.
            QKeyEvent press(QEvent::KeyPress, typed.key, Qt::NoModifier, text, typed.autoRepeat);
            QApplication::sendEvent(m_view, &press);
            QKeyEvent release(QEvent::KeyRelease, typed.key, Qt::NoModifier, text, typed.autoRepeat);
            QApplication::sendEvent(m_view, &release);
            QTest::qWait(50); // the typist's pace, not a wait for the window
        }
        // Both conditions are needed: keys still waiting in the queue mean more statuses to write,
        // even when no flash is running.
        ASSERT_TRUE(TestSupport::waitUntil([&]() { return !view.flow().flash() && view.typedAhead() == 0; })) << c.name;
        QStringList stored;
        for (const QString& student : m_students) {
            stored.append(statusOf(m_session, student));
        }
        EXPECT_EQ(stored, c.stored) << c.name;
        EXPECT_EQ(view.flow().showsSummary(), c.summary) << c.name;
        EXPECT_EQ(view.flow().index(), c.index) << c.name;
    }
}

// A change of student slides and fades over the student's identity, a change of page
// over the whole page; neither holds the keyboard back.
TEST_F(AttendanceCheckViewTest, MovesSlideWhileTheKeysStillWork)
{
    AttendanceCheckView& view = open(m_session);
    // The parent of the name label is the student's panel, and the parent of that panel is the
    // page. A change of student animates over the first, the move to the summary over the second.
    auto* panel = find<QWidget>(QStringLiteral("attendance.check.name"))->parentWidget();
    key(Qt::Key_Right);
    SlideFade* slide = SlideFade::running(panel);
    ASSERT_NE(slide, nullptr);
    EXPECT_LT(slide->height(), panel->height()) << "only the identity block";
    EXPECT_TRUE(slide->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Right has already moved to index 1, so this marks Martin, although the slide is still
    // running.
    key(Qt::Key_A); // during the slide
    EXPECT_EQ(view.flow().flash(), S::Absent);
    ASSERT_TRUE(
        TestSupport::waitUntil([&]() { return view.flow().showsSummary() == false && view.flow().index() == 2; }));
    ASSERT_TRUE(waitForIndex(2));
    key(Qt::Key_Right);
    ASSERT_TRUE(view.flow().showsSummary());
    SlideFade* page = SlideFade::running(panel->parentWidget());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->size(), panel->parentWidget()->size());
    // The finished animation is no longer found on the page, so the pointer read above must not be
    // used after this wait.
    EXPECT_TRUE(TestSupport::waitUntil([&]() { return SlideFade::running(panel->parentWidget()) == nullptr; }))
        << "gone after its 0.3 s";
    EXPECT_EQ(statusOf(m_session, m_students[1]), QStringLiteral("absent"));
}

TEST_F(AttendanceCheckViewTest, AFailedWritePutsTheStoredStatusBackAndSaysWhy)
{
    exec(QStringLiteral("UPDATE attendance_records SET status = 'late' WHERE student_id = ?"), { m_students[0] });
    AttendanceCheckView& view = open(m_session);
    ASSERT_EQ(view.statuses().value(m_students[0]), S::Late);
    // The trigger makes SQLite refuse any update of a record, so the write fails in the database
    // itself and the error takes the real path back to the view.
    exec(QStringLiteral("CREATE TRIGGER refuse_status BEFORE UPDATE ON attendance_records "
                        "BEGIN SELECT RAISE(ABORT, 'disque plein'); END"));

    key(Qt::Key_A);
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return !view.errorText().isEmpty(); }));
    EXPECT_FALSE(view.flow().flash());
    EXPECT_EQ(view.flow().index(), 0); // stays on the student
    // The choice of "absent" is undone to the status held before it, not to a default: "late" was
    // stored, and "late" is shown again.
    EXPECT_EQ(view.statuses().value(m_students[0]), S::Late);
    EXPECT_TRUE(view.errorText().startsWith(QStringLiteral("Présence non enregistrée : ")))
        << view.errorText().toStdString();
    EXPECT_TRUE(shown(QStringLiteral("attendance.check.error")));
    EXPECT_EQ(find<QLabel>(QStringLiteral("attendance.check.error"))->text(), view.errorText());
    // A refused write is not taken for a deleted session, so the window stays usable.
    EXPECT_FALSE(view.isSessionGone());
    EXPECT_EQ(statusOf(m_session, m_students[0]), QStringLiteral("late"));

    // A student without any record goes back to having none.
    exec(QStringLiteral("DROP TRIGGER refuse_status"));
    exec(QStringLiteral("DELETE FROM attendance_records WHERE student_id = ?"), { m_students[0] });
    // A window opened now reads the session as it is stored.
    AttendanceCheckView& again = open(m_session);
    ASSERT_FALSE(again.statuses().contains(m_students[0]));
    // With the record deleted, the write has to insert a row, which a trigger on updates would let
    // through.
    exec(QStringLiteral("CREATE TRIGGER refuse_new BEFORE INSERT ON attendance_records "
                        "BEGIN SELECT RAISE(ABORT, 'disque plein'); END"));
    key(Qt::Key_E);
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return !again.flow().flash(); }));
    EXPECT_FALSE(again.statuses().contains(m_students[0]));
    EXPECT_FALSE(again.errorText().isEmpty());

    // The next successful choice clears the message.
    exec(QStringLiteral("DROP TRIGGER refuse_new"));
    key(Qt::Key_P);
    // Read before waiting for the write: the message goes as soon as the new choice is made.
    EXPECT_TRUE(again.errorText().isEmpty());
    ASSERT_TRUE(waitForIndex(1));
    EXPECT_EQ(statusOf(m_session, m_students[0]), QStringLiteral("present"));
}

TEST_F(AttendanceCheckViewTest, LeavingWhileMarkingAsksFirst)
{
    AttendanceCheckView& view = open(m_session);
    // The answer is queued before the key, so that it is ready when the question comes up.
    // pendingAnswers() falling to 0 then shows that the question was really asked.
    MessageBoxes::pushNextAnswer(QMessageBox::RejectRole); // "Continuer le contrôle"
    key(Qt::Key_Escape);
    ASSERT_TRUE(TestSupport::waitUntil([]() { return MessageBoxes::pendingAnswers() == 0; }));
    // Gives the event loop time to carry out a close, so that a window closing in spite of the
    // answer would be noticed.
    QTest::qWait(10);
    EXPECT_TRUE(m_window->isVisible());

    MessageBoxes::pushNextAnswer(QMessageBox::RejectRole);
    // close() returns false because the close event is refused while marking is in progress. The
    // queued answer is only waited for afterwards.
    EXPECT_FALSE(m_window->close()); // the close button asks the same question
    ASSERT_TRUE(TestSupport::waitUntil([]() { return MessageBoxes::pendingAnswers() == 0; }));
    QTest::qWait(10);
    EXPECT_TRUE(m_window->isVisible());
    key(Qt::Key_P); // the keys work again
    ASSERT_TRUE(waitForIndex(1));

    // One student of three is marked, so leaving still asks. This time the answer closes the
    // window, a little later, hence the wait on its visibility.
    MessageBoxes::pushNextAnswer(QMessageBox::AcceptRole); // "Quitter"
    key(Qt::Key_Escape);
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return !m_window->isVisible(); }));
    Q_UNUSED(view);
}

TEST_F(AttendanceCheckViewTest, OnTheSummaryEscapeAndReturnCloseAtOnce)
{
    for (Qt::Key close : { Qt::Key_Escape, Qt::Key_Return }) {
        AttendanceCheckView& view = open(m_session);
        // Three moves pass the three students without marking any. No status is written, so no
        // wait is needed between the keys.
        for (int i = 0; i < 3; ++i) {
            key(Qt::Key_Right);
        }
        ASSERT_TRUE(view.flow().showsSummary());
        key(close);
        // Checked without running the event loop: nothing is asked here, and the key closes the
        // window directly. The window is only hidden, as m_window still owns it.
        EXPECT_FALSE(m_window->isVisible());
        EXPECT_EQ(MessageBoxes::pendingAnswers(), 0);
    }
}

TEST_F(AttendanceCheckViewTest, AConfirmedSessionIsReadOnlyAndFollowsTheMainWindow)
{
    AttendanceCheckView& view = open(m_session);
    // Confirmed through the view model while the window is open, so the view has to lock itself
    // without being opened again.
    TestSupport::await(m_vm->confirmSession(*loaded(m_session)));
    EXPECT_TRUE(shown(QStringLiteral("attendance.check.locked-strip")));
    EXPECT_FALSE(view.canMark());
    // On a locked session the status is found under the student's id alone, without the ":absent"
    // kind of ending seen while marking.
    EXPECT_TRUE(shown(QStringLiteral("attendance.check.status.") + m_students[0]));
    key(Qt::Key_A);
    EXPECT_FALSE(view.flow().flash());
    key(Qt::Key_Escape); // nothing to ask on a read-only list
    EXPECT_FALSE(m_window->isVisible());

    // Without any record, neither the panel nor the summary makes up a status.
    exec(QStringLiteral("DELETE FROM attendance_records"));
    open(m_session);
    EXPECT_TRUE(shown(QStringLiteral("attendance.check.not-taken")));
    // Moving still works on a confirmed session; only marking is refused.
    for (int i = 0; i < 3; ++i) {
        key(Qt::Key_Right);
    }
    EXPECT_EQ(
        find<QLabel>(QStringLiteral("attendance.check.summary"))->text(), QStringLiteral("Présences non relevées"));

    // The view is on the summary when the lock goes. Left returns to the last student, Petit, whom
    // E can then mark.
    TestSupport::await(m_vm->unconfirmSession(*loaded(m_session)));
    key(Qt::Key_Left);
    EXPECT_FALSE(shown(QStringLiteral("attendance.check.locked-strip")));
    key(Qt::Key_E);
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return m_view->flow().showsSummary() && !m_view->flow().flash(); }));
    EXPECT_EQ(statusOf(m_session, m_students[2]), QStringLiteral("excused"));
}

TEST_F(AttendanceCheckViewTest, StatusesWrittenElsewhereShowAndADeletedSessionStopsTheWindow)
{
    AttendanceCheckView& view = open(m_session);
    // Changed behind the window's back: only a reading of the whole session would show it.
    exec(QStringLiteral("UPDATE attendance_records SET status = 'absent' WHERE session_id = ? AND student_id = ?"),
        { m_session, m_students[2] });
    // This write goes through the view model's records, which the open window follows. Only the
    // student it concerns is updated: Dubois becomes excused, while Petit still shows "present"
    // although the table already says "absent".
    TestSupport::await(m_vm->records().upsertRecord(m_session, m_students[0], S::Excused));
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return view.statuses().value(m_students[0]) == S::Excused; }));
    EXPECT_EQ(view.statuses().value(m_students[2]), S::Present);

    TestSupport::await(m_vm->deleteSession(*loaded(m_session)));
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return view.isSessionGone(); }));
    EXPECT_TRUE(shown(QStringLiteral("attendance.check.gone")));
    EXPECT_FALSE(shown(QStringLiteral("attendance.check.locked-strip")));
    // After the deletion the keys no longer mark, and Escape closes without a question, since
    // there is nothing left to finish.
    key(Qt::Key_P);
    EXPECT_FALSE(view.flow().flash());
    key(Qt::Key_Escape);
    EXPECT_FALSE(m_window->isVisible());
}

TEST_F(AttendanceCheckViewTest, AnEmptyRosterOrAnUnknownSessionHasNothingToMark)
{
    // The course belongs to a new unit in BAC3 and has no students, so its session exists with an
    // empty roster. The other id matches no session at all.
    const QString lonely = addCourse(QStringLiteral("Sans étudiants"), addUnit(QStringLiteral("UE301"), "BAC3"));
    const QString empty = addSession(QStringLiteral("2025-10-03"), lonely);
    TestSupport::await(m_vm->loadSessions());
    for (const QString& id : { empty, QStringLiteral("inconnue") }) {
        AttendanceCheckView& view = open(id);
        EXPECT_TRUE(shown(QStringLiteral("attendance.check.empty"))) << id.toStdString();
        // An id that was never found counts as empty, not as gone. Gone is for a session deleted
        // while its window is open.
        EXPECT_FALSE(view.isSessionGone());
        key(Qt::Key_Right);
        key(Qt::Key_P);
        EXPECT_FALSE(view.flow().flash());
        key(Qt::Key_Escape);
        EXPECT_FALSE(m_window->isVisible());
    }
}

} // namespace

/*
 * Drives the session detail screen against the attendance fixture's store and database, and checks
 * the roster bar's list and grid choice by its pixels. A screen test adds a session, loads the
 * store, opens the view, acts by click or direct call, then compares what is shown with what is
 * stored. Writes run on after the call that starts them, so the database is read after a wait.
 * Dialogs take their answers from a queue, which must be filled before the click that raises them.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QToolButton>

#include "services/attendance/AttendanceFixture.h"
#include "views/attendance/AttendanceGridView.h"
#include "views/attendance/RosterModel.h"
#include "views/attendance/RosterRowDelegate.h"
#include "views/attendance/SessionDetailView.h"
#include "views/attendance/SessionRosterBar.h"
#include "views/style/Colours.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/MessageBoxes.h"
#include "views/widgets/PillColours.h"

namespace {

using S = AttendanceStatus;

// Holds one view at a time and records what it reports through its callbacks: deletions as a
// count, roll calls and opened students as lists of identifiers.
class SessionDetailViewTest : public AttendanceFixture
{
protected:
    // Builds a view on the session and waits until it has loaded, or until the store is found not
    // to hold that session. Opening again destroys the previous view, so a reference from an
    // earlier call must no longer be used.
    SessionDetailView& open(const QString& sessionId)
    {
        SessionDetailView::Actions actions;
        actions.onDeleted = [this]() { ++m_deleted; };
        actions.openRollCall = [this](const QString& id) { m_rollCalls.append(id); };
        actions.navigateToStudent = [this](const QString& id) { m_opened.append(id); };
        m_view = std::make_unique<SessionDetailView>(sessionId, *m_vm, actions, m_settings, *m_access, *m_options);
        // The tester checks the model's consistency on each change it signals; in Fatal mode the
        // first breach stops the whole run.
        m_tester = std::make_unique<QAbstractItemModelTester>(
            m_view->rosterModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        m_view->resize(720, 600);
        m_view->show();
        // EXPECT and not ASSERT, because ASSERT returns without a value and this method must
        // return a reference.
        EXPECT_TRUE(TestSupport::waitUntil([this]() { return m_view->isLoaded() || !loaded(m_view->sessionId()); }));
        return *m_view;
    }

    template <typename T> T* find(const QString& name) { return m_view->findChild<T*>(name); }
    // Visibility is judged relative to the view, not to the screen. A name without a widget also
    // gives false, so a false result does not tell a hidden widget from an absent one.
    bool shown(const QString& name)
    {
        QWidget* widget = find<QWidget>(name);
        return widget && widget->isVisibleTo(m_view.get());
    }
    QString text(const QString& name) { return find<QLabel>(name)->text(); }
    // To be called before reading a status from the database: the view shows a new status while
    // its write is still running.
    bool settled()
    {
        return TestSupport::waitUntil([this]() { return m_view->pendingWrites() == 0; });
    }

    // A click on the status of a row of the list, where the delegate draws it.
    void clickStatus(int row)
    {
        // Rows are painted, not made of widgets, so there is no child to click. The delegate is
        // asked for the status area of the row's rectangle, and the click goes to the list's
        // viewport, whose coordinates that rectangle uses.
        auto* list = find<QListView>(QStringLiteral("attendance.session.roster"));
        auto* delegate = static_cast<RosterRowDelegate*>(list->itemDelegate());
        QStyleOptionViewItem option;
        option.initFrom(list);
        option.rect = list->visualRect(m_view->rosterModel()->index(row));
        const QRect status = delegate->statusRect(option, m_view->rosterModel()->index(row));
        // A failed ASSERT leaves this helper only; the calling test goes on and records the
        // failure.
        ASSERT_TRUE(status.isValid());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, status.center());
    }

    // The row that carries an identifier in the given role, as assistive tools find it.
    QModelIndex rowWith(int role, const QString& identifier)
    {
        const QAbstractItemModel* model = m_view->rosterModel();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, 0).data(role).toString() == identifier) {
                return model->index(row, 0);
            }
        }
        // An invalid index means that no row carries the identifier; callers check isValid before
        // using it.
        return {};
    }

    // Declared before the tester, hence destroyed after it when the fixture goes.
    std::unique_ptr<SessionDetailView> m_view;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    int m_deleted = 0;
    QStringList m_rollCalls;
    QStringList m_opened;
    MessageBoxes::ScopedAnswers m_answers;
};

TEST_F(SessionDetailViewTest, ClicksCycleTheStatusShowItAtOnceAndWriteIt)
{
    const QString session = addSession(QStringLiteral("2025-09-30"));
    load();
    SessionDetailView& view = open(session);
    ASSERT_EQ(view.students().size(), 3);
    EXPECT_EQ(text(QStringLiteral("attendance.session.present-count")), QStringLiteral("3 présents"));

    clickStatus(0);
    EXPECT_EQ(view.statuses().value(m_students[0]), S::Absent); // before the write ends
    EXPECT_EQ(text(QStringLiteral("attendance.session.absent-count")), QStringLiteral("1 absent"));
    // The cycle is present, absent, late, excused, then present again. The click above made the
    // first step, so three more calls close the circle. There is no wait between them: each step
    // must start from the status shown, not from the one stored.
    for (S expected : { S::Late, S::Excused, S::Present }) {
        view.cycleStatus(m_students[0]);
        EXPECT_EQ(view.statuses().value(m_students[0]), expected);
    }
    ASSERT_TRUE(settled());
    // Four changes followed one another for this student; the row must hold the last one.
    EXPECT_EQ(statusOf(session, m_students[0]), QStringLiteral("present"));
    view.cycleStatus(m_students[1]);
    ASSERT_TRUE(settled());
    EXPECT_EQ(statusOf(session, m_students[1]), QStringLiteral("absent"));

    // The grid reports its clicks to the same marking.
    m_settings.setString(SessionDetailView::viewModeKey(), QStringLiteral("grid"));
    // Writing the setting is enough: the open view follows it without being built again.
    ASSERT_TRUE(view.grid()->isVisible());
    // This student was left absent above, so the card takes the status back to present.
    view.grid()->activateCard(m_students[1]);
    ASSERT_TRUE(settled());
    EXPECT_EQ(statusOf(session, m_students[1]), QStringLiteral("present"));
    TestSupport::saveRender(view, QStringLiteral("attendance-session-grid"), false);
    m_settings.setString(SessionDetailView::viewModeKey(), QStringLiteral("mosaic")); // unknown: the list
    EXPECT_TRUE(shown(QStringLiteral("attendance.session.roster")));
    TestSupport::saveRender(view, QStringLiteral("attendance-session-detail"), false);
}

// Each painted row and card carries its identifier with the student's id: what is
// found by it acts on that student.
TEST_F(SessionDetailViewTest, RowsAndCardsAreFoundByTheirIdentifiers)
{
    const QString session = addSession(QStringLiteral("2025-09-30"));
    load();
    SessionDetailView& view = open(session);
    ASSERT_EQ(view.students().size(), 3);
    auto* list = find<QListView>(QStringLiteral("attendance.session.roster"));
    auto* delegate = static_cast<RosterRowDelegate*>(list->itemDelegate());
    // The third student is chosen, so a click that fell on the first row would be caught by the
    // check on m_students[0].
    const QString student = m_students[2];
    // Rebuilds the style option for a row, with the list's font, palette and direction, so that
    // the delegate computes its areas from the row's actual rectangle.
    const auto optionFor = [&](const QModelIndex& index) {
        QStyleOptionViewItem option;
        option.initFrom(list);
        option.rect = list->visualRect(index);
        return option;
    };

    const QModelIndex status
        = rowWith(RosterModel::StatusTestIdRole, QStringLiteral("attendance.session.status.") + student);
    ASSERT_TRUE(status.isValid());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, delegate->statusRect(optionFor(status), status).center());
    EXPECT_EQ(view.statuses().value(student), S::Absent);
    // The fallback lets a student without an entry count as present.
    EXPECT_EQ(view.statuses().value(m_students[0], S::Present), S::Present) << "only that student";
    ASSERT_TRUE(settled());

    const QModelIndex name
        = rowWith(RosterModel::OpenStudentTestIdRole, QStringLiteral("attendance.session.open-student.") + student);
    ASSERT_TRUE(name.isValid());
    // Clicking the name area opens the student through the callback and is expected to give
    // exactly one identifier.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, delegate->nameRect(optionFor(name), name).center());
    EXPECT_EQ(m_opened, QStringList { student });

    m_settings.setString(SessionDetailView::viewModeKey(), QStringLiteral("grid"));
    ASSERT_TRUE(view.grid()->isVisible());
    // List and grid share the roster model, so an index found in it can be passed straight to the
    // grid to get the card's rectangle.
    const QModelIndex card = rowWith(RosterModel::CardTestIdRole, QStringLiteral("attendance.grid.status.") + student);
    ASSERT_TRUE(card.isValid());
    QTest::mouseClick(view.grid()->viewport(), Qt::LeftButton, {}, view.grid()->visualRect(card).center());
    EXPECT_EQ(view.statuses().value(student), S::Present) << "an absent student's card marks present";
    ASSERT_TRUE(settled());
}

TEST_F(SessionDetailViewTest, FooterCountsLateAsPresentAndLeavesExcusedOut)
{
    const QString session = addSession(QStringLiteral("2025-09-30"));
    load();
    // The rate divides present plus late by the students who are not excused, and drops the
    // decimals. Present, late, absent gives 2 of 3, shown as 66; excused, late, absent gives 1 of
    // 2, shown as 50. With three excused there is nothing to divide by, so no rate is shown.
    const struct
    {
        QList<S> statuses;
        QString present;
        QString absent;
        // No value means that the rate label must be hidden.
        std::optional<QString> rate;
    } cases[] = {
        { { S::Present, S::Late, S::Absent }, "2 présents", "1 absent", QStringLiteral("66\u202F% présence") },
        { { S::Excused, S::Late, S::Absent },
            "1 présent",
            "1 absent",
            QStringLiteral("50\u202F% présence (1 excusé)") },
        { { S::Excused, S::Excused, S::Excused }, "0 présent", "0 absent", std::nullopt },
    };
    for (const auto& c : cases) {
        for (int i = 0; i < 3; ++i) {
            // Written straight to the table before the view is opened: each case builds a new
            // view, which has to read the stored statuses itself.
            exec(QStringLiteral("UPDATE attendance_records SET status = ? WHERE session_id = ? AND student_id = ?"),
                { enumText(c.statuses[i]), session, m_students[i] });
        }
        open(session);
        EXPECT_EQ(text(QStringLiteral("attendance.session.present-count")), c.present);
        EXPECT_EQ(text(QStringLiteral("attendance.session.absent-count")), c.absent);
        EXPECT_EQ(shown(QStringLiteral("attendance.session.rate")), c.rate.has_value());
        if (c.rate) {
            EXPECT_EQ(text(QStringLiteral("attendance.session.rate")), *c.rate);
        }
    }
}

TEST_F(SessionDetailViewTest, AFailedWriteTakesTheStatusBackAndSaysWhy)
{
    const QString session = addSession(QStringLiteral("2025-09-30"));
    load();
    SessionDetailView& view = open(session);
    // The student already has a record, so the write ends in an update, which this trigger aborts
    // with its own text. Reading still works, so the old status can be checked afterwards.
    exec(QStringLiteral("CREATE TRIGGER refuse_status BEFORE UPDATE ON attendance_records "
                        "BEGIN SELECT RAISE(ABORT, 'disque plein'); END"));
    view.setStatus(m_students[2], S::Late);
    // The new status is shown before the refusal is known; it is taken back once the write has
    // ended.
    EXPECT_EQ(view.statuses().value(m_students[2]), S::Late);
    ASSERT_TRUE(settled());
    EXPECT_EQ(view.statuses().value(m_students[2]), S::Present);
    // ASSERT, because the lines below dereference the message.
    ASSERT_TRUE(view.failureAlert()->message().has_value());
    // The database's refusal is said in French, its own text on the line below.
    EXPECT_TRUE(view.failureAlert()->message()->startsWith(QStringLiteral("Présence non enregistrée : La base")))
        << view.failureAlert()->message()->toStdString();
    EXPECT_TRUE(view.failureAlert()->message()->contains(QStringLiteral("\ndisque plein")));
    EXPECT_EQ(text(QStringLiteral("attendance.session.present-count")), QStringLiteral("3 présents"));
    EXPECT_EQ(statusOf(session, m_students[2]), QStringLiteral("present"));
}

TEST_F(SessionDetailViewTest, AConfirmedSessionIsLockedUntilUnlocked)
{
    const QString session = addSession(QStringLiteral("2025-09-30"));
    load();
    // Confirmed before the view opens, so the screen has to start in its locked state.
    TestSupport::await(m_vm->confirmSession(*loaded(session)));
    SessionDetailView& view = open(session);
    EXPECT_TRUE(shown(QStringLiteral("attendance.session.unlock")));
    EXPECT_FALSE(shown(QStringLiteral("attendance.session.confirm")));
    EXPECT_FALSE(shown(QStringLiteral("attendance.session.confirm-strip")));
    EXPECT_EQ(view.rosterModel()->index(0).data(RosterModel::StatusHelpRole).toString(),
        QStringLiteral("Liste confirmée — la déverrouiller pour modifier"));

    // The roll-call button and a status click raise the reminder; "Annuler" changes nothing.
    MessageBoxes::pushNextAnswer(QMessageBox::RejectRole);
    // Two answers, one for each of the two attempts that follow.
    MessageBoxes::pushNextAnswer(QMessageBox::RejectRole);
    find<QPushButton>(QStringLiteral("attendance.session.check"))->click();
    clickStatus(0);
    // An empty queue proves that both reminders came up and were answered. Without this wait, the
    // checks below could pass before anything had happened.
    ASSERT_TRUE(TestSupport::waitUntil([]() { return MessageBoxes::pendingAnswers() == 0; }));
    EXPECT_TRUE(m_rollCalls.isEmpty());
    EXPECT_EQ(view.statuses().value(m_students[0]), S::Present);
    EXPECT_EQ(view.pendingWrites(), 0);

    // "Déverrouiller" in the reminder unlocks the list.
    MessageBoxes::pushNextAnswer(QMessageBox::AcceptRole);
    clickStatus(0);
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return !loaded(session)->isConfirmed; }));
    // The store's state and the screen's buttons are waited for separately, as the screen may
    // follow a little later.
    EXPECT_TRUE(TestSupport::waitUntil([&]() { return shown(QStringLiteral("attendance.session.confirm")); }));
    // With the list unlocked, the same button reaches the callback directly; no answer is queued
    // for a reminder this time.
    find<QPushButton>(QStringLiteral("attendance.session.check"))->click();
    EXPECT_EQ(m_rollCalls, QStringList { session });
}

TEST_F(SessionDetailViewTest, TheConfirmationStripCountsTheDaysAgainstTheDeadline)
{
    // The expected titles fit a current date of 1 October 2025: 30 September is 1 day back, 24
    // September is 7 days back and already overdue. The session of 2 October is still to come, so
    // it has neither strip nor confirm button. On the day itself the title leaves out the date and
    // the count.
    const struct
    {
        QString date;
        bool strip;
        QString title;
        bool overdue;
    } cases[] = {
        { "2025-10-01", true, "Liste non confirmée", false },
        { "2025-09-30", true, "Liste non confirmée — séance du 30/09/2025, il y a 1 jour", false },
        { "2025-09-24", true, "Liste non confirmée — séance du 24/09/2025, il y a 7 jours", true },
        { "2025-10-02", false, {}, false },
    };
    for (const auto& c : cases) {
        const QString session = addSession(c.date);
        // Loads again on each pass, so that the store knows the session just added.
        load();
        open(session);
        EXPECT_EQ(shown(QStringLiteral("attendance.session.confirm-strip")), c.strip) << c.date.toStdString();
        EXPECT_EQ(shown(QStringLiteral("attendance.session.confirm")), c.strip) << c.date.toStdString();
        if (c.strip) {
            EXPECT_EQ(text(QStringLiteral("attendance.session.confirm-strip.title")), c.title);
            EXPECT_EQ(find<QWidget>(QStringLiteral("attendance.session.confirm-strip"))->property("overdue").toBool(),
                c.overdue);
        }
    }
}

TEST_F(SessionDetailViewTest, ConfirmingShowsTheUnlockAndFailuresAreReported)
{
    const QString session = addSession(QStringLiteral("2025-09-30"), {}, false, QString());
    load();
    SessionDetailView& view = open(session);
    // The screen's title stays general, while the heading label carries the session's date.
    EXPECT_EQ(view.title(), QStringLiteral("Séance"));
    EXPECT_EQ(text(QStringLiteral("attendance.session.title")), QStringLiteral("30/09/2025"));
    EXPECT_EQ(text(QStringLiteral("attendance.session.course")), QStringLiteral("Algèbre"));
    EXPECT_EQ(text(QStringLiteral("attendance.session.date")), QStringLiteral("30 septembre 2025"));

    find<QPushButton>(QStringLiteral("attendance.session.confirm-strip.confirm"))->click();
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return shown(QStringLiteral("attendance.session.unlock")); }));
    EXPECT_FALSE(shown(QStringLiteral("attendance.session.confirm-strip")));

    // The row goes away behind the store's back: unlocking fails aloud; a cancelled deletion does nothing.
    exec(QStringLiteral("DELETE FROM attendance_sessions WHERE id = ?"), { session });
    // Looked up as a plain widget and then cast, so the test depends on its being some kind of
    // button, not on its exact class.
    static_cast<QAbstractButton*>(find<QWidget>(QStringLiteral("attendance.session.unlock")))->click();
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return view.failureAlert()->message().has_value(); }));
    EXPECT_TRUE(view.failureAlert()->message()->startsWith(QStringLiteral("Liste non déverrouillée : ")));
    view.failureAlert()->setMessage(std::nullopt);

    MessageBoxes::pushNextAnswer(QMessageBox::RejectRole);
    static_cast<QAbstractButton*>(find<QWidget>(QStringLiteral("attendance.session.delete")))->click();
    ASSERT_TRUE(TestSupport::waitUntil([]() { return MessageBoxes::pendingAnswers() == 0; }));
    // Nothing should happen, so there is no condition to wait for; the event loop runs for 20 ms
    // to give an unwanted deletion time to show up.
    QTest::qWait(20);
    EXPECT_EQ(m_deleted, 0);
    // The row was removed from the database only; the store keeps its loaded copy, since the
    // deletion was cancelled.
    EXPECT_TRUE(loaded(session).has_value());
}

TEST_F(SessionDetailViewTest, ADeletedSessionShowsTheNotFoundState)
{
    const QString session = addSession(QStringLiteral("2025-09-30"));
    load();
    SessionDetailView& view = open(session);
    MessageBoxes::pushNextAnswer(QMessageBox::DestructiveRole);
    static_cast<QAbstractButton*>(find<QWidget>(QStringLiteral("attendance.session.delete")))->click();
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return m_deleted == 1; }));
    // Leaves time for a second call of the callback, which the count below would reveal.
    QTest::qWait(20);
    EXPECT_EQ(m_deleted, 1);
    EXPECT_TRUE(shown(QStringLiteral("attendance.session.not-found")));
    EXPECT_EQ(view.title(), QStringLiteral("Séance"));
    // The session's attendance records must go with it.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM attendance_records WHERE session_id = ?"), { session }), 0);
}

TEST_F(SessionDetailViewTest, WithoutTheMarkingRightNothingIsOfferedOrWritten)
{
    const QString session = addSession(QStringLiteral("2025-09-30"));
    // The flag counts once refreshAccess has run, and both come before loading, so the view opens
    // without the right to mark.
    m_synchronised = true;
    refreshAccess();
    load();
    SessionDetailView& view = open(session);
    // With no record and no right to mark, the session counts as not taken, and no presence is
    // claimed for anyone.
    EXPECT_TRUE(view.notTaken());
    EXPECT_FALSE(shown(QStringLiteral("attendance.session.check")));
    EXPECT_FALSE(shown(QStringLiteral("attendance.session.confirm")));
    EXPECT_FALSE(shown(QStringLiteral("attendance.session.delete")));
    EXPECT_TRUE(shown(QStringLiteral("attendance.session.not-taken")));
    EXPECT_FALSE(shown(QStringLiteral("attendance.session.present-count")));
    EXPECT_FALSE(view.grid()->isEditable());
    EXPECT_EQ(view.rosterModel()->index(0).data(RosterModel::StatusHelpRole).toString(),
        QStringLiteral("Présences non relevées pour cette séance"));
    // Called directly, past the hidden buttons: the view itself has to refuse the change.
    view.setStatus(m_students[0], S::Absent);
    EXPECT_EQ(view.pendingWrites(), 0);
    QTest::qWait(20);
    // Opening must not create records here, whereas with the marking right it writes those that
    // are lacking.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM attendance_records")), 0);

    // A colleague's records: the stored statuses, present for the others.
    exec(QStringLiteral(
             "INSERT INTO attendance_records (id, session_id, student_id, status) VALUES (?, ?, ?, 'absent')"),
        { Uuid::generate(), session, m_students[1] });
    open(session);
    // One record is enough for the session to count as taken. The test goes through m_view from
    // here on, because the earlier reference belongs to the view that the second opening replaced.
    EXPECT_FALSE(m_view->notTaken());
    EXPECT_EQ(m_view->statuses().value(m_students[1]), S::Absent);
    EXPECT_EQ(m_view->statuses().value(m_students[0]), S::Present);
    EXPECT_EQ(text(QStringLiteral("attendance.session.absent-count")), QStringLiteral("1 absent"));
}

TEST_F(SessionDetailViewTest, ALateEnrolmentGetsItsRecordAndOtherWritesShowUp)
{
    const QString session = addSession(QStringLiteral("2025-09-30"));
    load();
    const QString late = addStudent(QStringLiteral("Zola"), QStringLiteral("Émile"), QStringLiteral("BAC1A"));
    SessionDetailView& view = open(session);
    EXPECT_EQ(view.statuses().value(late), S::Present);
    // The student is shown as present at once, but the record is written in the background, so the
    // database is polled.
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return statusOf(session, late) == QStringLiteral("present"); }));

    // A status written in the roll-call window (through the store) shows here.
    TestSupport::await(m_vm->records().upsertRecord(session, m_students[0], S::Excused));
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return view.statuses().value(m_students[0]) == S::Excused; }));
    EXPECT_EQ(view.rosterModel()->index(0).data(RosterModel::StatusLabelRole).toString(), QStringLiteral("Excusé·e"));

    // Another session in the same screen.
    const QString other = addSession(QStringLiteral("2025-09-29"));
    // The store must know the new session before the view is switched to it.
    TestSupport::await(m_vm->loadSessions());
    view.setSessionId(other);
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return view.isLoaded(); }));
    EXPECT_EQ(view.statuses().value(m_students[0]), S::Present);
    // The three students of the fixture and the one enrolled above.
    EXPECT_EQ(view.students().size(), 4);
}

TEST_F(SessionDetailViewTest, AStatusWrittenElsewhereChangesOnlyItsRowAndTheCounts)
{
    const QString session = addSession(QStringLiteral("2025-09-30"));
    const QString other = addSession(QStringLiteral("2025-09-29"));
    load();
    SessionDetailView& view = open(session);
    ASSERT_EQ(view.students().size(), 3);
    // Changed behind the screen's back: only a reading of the whole session would show it.
    exec(QStringLiteral("UPDATE attendance_records SET status = 'absent' WHERE session_id = ? AND student_id = ?"),
        { session, m_students[2] });
    // Collects the first and last row of each change signal, to tell a single row's update from a
    // refresh of the whole list.
    QList<std::pair<int, int>> rows;
    QObject::connect(
        view.rosterModel(), &QAbstractItemModel::dataChanged, [&](const QModelIndex& a, const QModelIndex& b) {
            rows.append({ a.row(), b.row() });
        });

    // Written to the other session first: it must neither change this screen nor add an entry to
    // the collected rows.
    TestSupport::await(m_vm->records().upsertRecord(other, m_students[1], S::Absent));
    TestSupport::await(m_vm->records().upsertRecord(session, m_students[0], S::Absent));
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return view.statuses().value(m_students[0]) == S::Absent; }));
    // Exactly one signal, covering row 0 alone.
    EXPECT_EQ(rows, (QList<std::pair<int, int>> { { 0, 0 } }));
    EXPECT_EQ(view.statuses().value(m_students[1]), S::Present);
    // Absent in the database, yet still shown as present, which proves that the session was not
    // read again. That is why the footer counts 2 present and 1 absent.
    EXPECT_EQ(view.statuses().value(m_students[2]), S::Present);
    EXPECT_EQ(text(QStringLiteral("attendance.session.present-count")), QStringLiteral("2 présents"));
    EXPECT_EQ(text(QStringLiteral("attendance.session.absent-count")), QStringLiteral("1 absent"));
}

TEST_F(SessionDetailViewTest, StatusesWrittenWhileItsOwnWritesRunShowOnceTheyEnd)
{
    const QString session = addSession(QStringLiteral("2025-09-30"));
    load();
    SessionDetailView& view = open(session);
    QList<S> shownForFirst;
    QObject::connect(
        view.rosterModel(), &QAbstractItemModel::dataChanged, [&](const QModelIndex& a, const QModelIndex& b) {
            // Keeps the signals whose range covers row 0, with the status shown at that very
            // moment, so even a brief return to an older status is recorded.
            if (a.row() <= 0 && b.row() >= 0) {
                shownForFirst.append(S(a.model()->index(0, 0).data(RosterModel::ShownStatusRole).toInt()));
            }
        });
    // Committed before the screen's own writes and announced while they run.
    m_vm->records().upsertRecord(session, m_students[1], S::Excused);
    // Two statuses for the same student without a wait between them, so the second is set while
    // the first write may still be running.
    view.setStatus(m_students[0], S::Absent);
    view.setStatus(m_students[0], S::Late);
    ASSERT_TRUE(settled());
    // The other student's status may appear only after the view's own writes have ended, so it
    // gets its own wait.
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return view.statuses().value(m_students[1]) == S::Excused; }));
    // The first write's end never brought back a status the user had already replaced.
    EXPECT_EQ(shownForFirst, (QList<S> { S::Absent, S::Late }));
    EXPECT_EQ(view.statuses().value(m_students[0]), S::Late);
    EXPECT_EQ(view.rosterModel()->index(1).data(RosterModel::ShownStatusRole).toInt(), int(S::Excused));
    EXPECT_EQ(statusOf(session, m_students[0]), QStringLiteral("late"));
}

// The list/grid choice draws its chosen half in the accent, standing out from the strip
// (at least 3:1) and well apart from the other half, its symbol reading on it (at least
// 3:1), in both themes; the style alone drew the chosen half darker, which read as the
// other one.
TEST(SessionRosterBarTest, TheChosenHalfStandsOutInBothThemes)
{
    // The palette belongs to the whole application; it is kept here and put back at the end, so
    // that later tests do not inherit a theme.
    const QPalette before = QApplication::palette();
    const struct
    {
        const char* theme;
        QPalette palette;
    } themes[] = { { "light", QApplication::style()->standardPalette() }, { "dark", Colours::darkPalette() } };
    for (const auto& theme : themes) {
        QApplication::setPalette(theme.palette);
        // A new bar for each theme, built once the palette is in place.
        SessionRosterBar bar(nullptr);
        bar.resize(500, 56);
        bar.show();
        auto* list = bar.findChild<QToolButton*>(QStringLiteral("attendance.session.view-mode.list"));
        auto* grid = bar.findChild<QToolButton*>(QStringLiteral("attendance.session.view-mode.grid"));
        ASSERT_TRUE(list && grid);
        for (const bool gridChosen : { false, true }) {
            bar.setGridMode(gridChosen);
            // Lets pending style and paint events run before the picture is taken.
            QApplication::processEvents();
            QToolButton* chosen = gridChosen ? grid : list;
            QToolButton* other = gridChosen ? list : grid;
            const QImage shot = bar.grab().toImage();
            // Samples a point 4 pixels from the button's left edge at mid-height, to read its fill
            // beside the symbol. The point is mapped to the bar because the picture covers the
            // whole bar.
            const auto fill = [&](QToolButton* button) {
                return shot.pixelColor(button->mapTo(&bar, QPoint(4, button->height() / 2)));
            };
            // A point near the bar's corner, outside both buttons, gives the strip's own colour.
            const QColor strip = shot.pixelColor(2, 2);
            // Names the failing combination, for example "dark grid".
            const std::string where = std::string(theme.theme) + (gridChosen ? " grid" : " list");
            // The chosen half against the strip. The next check turns the comparison round: equal
            // colours have a ratio of 1, so staying under 1.1 means that the fill is practically
            // the highlight colour.
            EXPECT_GE(PillColours::contrast(fill(chosen), strip), 3.0) << where;
            // The accent itself, well apart from the other half.
            EXPECT_LT(PillColours::contrast(fill(chosen), theme.palette.color(QPalette::Highlight)), 1.1) << where;
            // The two halves need only 2:1 between them, less than the 3:1 asked against the strip
            // and for the symbol.
            EXPECT_GE(PillColours::contrast(fill(chosen), fill(other)), 2.0) << where;
            EXPECT_GE(PillColours::contrast(chosen->palette().color(QPalette::ButtonText), fill(chosen)), 3.0) << where;
        }
    }
    QApplication::setPalette(before);
}

} // namespace

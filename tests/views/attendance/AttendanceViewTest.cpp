/*
 * Checks the attendance section as a whole: the list model, then the view with its filters,
 * selection, deletion, edit form and detail screen. View tests store sessions through the fixture,
 * load them, build the view under a shared host widget and act on it as a user would. Results are
 * read from visible widgets, from the view's selection and from the sessions that are loaded.
 * Filters live in the settings, so writing a setting is enough to filter the list. Answers to
 * confirmation boxes are queued before the action that asks.
 */
#include <gtest/gtest.h>

#include <memory>

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>

#include "models/programme/BranchCatalog.h"
#include "views/attendance/AttendanceListModel.h"
#include "views/attendance/AttendanceView.h"
#include "views/attendance/AttendanceViewsFixture.h"
#include "views/attendance/SessionDetailView.h"
#include "views/lists/CalendarRecordList.h"
#include "views/lists/FiltersButton.h"
#include "views/style/Colours.h"
#include "views/widgets/CohortPills.h"
#include "views/widgets/EmptyState.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/LoadingState.h"

using TestSupport::waitUntil;

namespace {

// Gives every session the course id "c", which is the id of the course that the model test groups
// them under.
AttendanceSession session(const QString& id, const QString& date, bool confirmed = false)
{
    AttendanceSession s;
    s.id = id;
    s.courseId = QStringLiteral("c");
    s.date = date;
    s.isConfirmed = confirmed;
    return s;
}

} // namespace

TEST(AttendanceListModelTest, RowsFollowTheGroupsUnderTheModelTester)
{
    AttendanceListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    Course course;
    course.id = QStringLiteral("c");
    course.name = QStringLiteral("Algèbre");
    course.color = QStringLiteral("not a colour");
    const QList<CourseSessions> groups {
        { course, { session("a", "2025-03-01", true), session("b", "2025-03-12"), session("a", "2025-03-02") } },
    };
    // The second argument lists the ids that exist only locally and the third is today's date. "b"
    // falls on 12 March, two days after it, and so gets the future tone.
    model.setGroups(groups, { QStringLiteral("b") }, QStringLiteral("2025-03-10"));
    ASSERT_EQ(model.rowCount(), 2); // a later duplicate id replaces the earlier one
    EXPECT_EQ(model.index(0).data(AttendanceListModel::DateRole).toString(), QStringLiteral("2025-03-02"));
    EXPECT_EQ(model.index(1).data(AttendanceListModel::IsLocalOnlyRole).toBool(), true);
    EXPECT_EQ(model.index(1).data(AttendanceListModel::ToneRole).toInt(),
        static_cast<int>(AttendanceRules::SessionTone::Future));
    EXPECT_EQ(model.index(0).data(Qt::DisplayRole).toString(), QStringLiteral("Algèbre"));
    EXPECT_FALSE(model.rowOf(QStringLiteral("gone")));
    // Calendar records are built from the groups directly and keep the duplicate id, so there are
    // three records for two rows.
    const QList<CalendarRecord> records = AttendanceListModel::calendarRecords(groups);
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[0].dotColor, Colours::named(Colours::Named::Orange)); // no valid colour: orange
    EXPECT_EQ(records[0].sortKey, QStringLiteral("Algèbre"));
    model.setGroups({}, {}, QStringLiteral("2025-03-10"));
    EXPECT_EQ(model.rowCount(), 0);
}

// Holds the section view under test together with lookups by object name.
class AttendanceViewTest : public AttendanceViewsFixture
{
protected:
    // The host widget owns the view, so tests do not delete it. The view is sized and shown
    // because the checks below depend on visibility.
    AttendanceView* makeView()
    {
        m_view = new AttendanceView(viewDependencies(), m_host.get());
        m_view->resize(600, 600);
        m_view->show();
        return m_view;
    }
    template <typename T> T* find(const QString& name) const { return m_view->findChild<T*>(name); }
    // False both for a widget that is hidden and for one that was not built, so a negative check
    // does not depend on how the view leaves it out.
    bool shown(const QString& name) const
    {
        auto* widget = find<QWidget>(name);
        return widget && widget->isVisible();
    }

    QPointer<AttendanceView> m_view;
};

TEST_F(AttendanceViewTest, ContentFollowsLoadingEmptinessAndRights)
{
    makeView();
    TestSupport::await(m_vm->loadCourses());
    // A QCoro task starts running as soon as it is called and stops at its first suspension, so
    // the loading state can be seen before the task is awaited.
    QCoro::Task<> loading = m_vm->loadSessions();
    EXPECT_TRUE(m_view->findChild<LoadingState*>()->isVisible());
    EXPECT_FALSE(shown(QStringLiteral("attendance.list.add")));
    // The task cannot be copied, so it is moved into the wait.
    TestSupport::await(std::move(loading));
    ASSERT_TRUE(shown(QStringLiteral("attendance.list.empty")));
    EXPECT_TRUE(shown(QStringLiteral("attendance.list.add")));
    auto* action = find<QPushButton>(QStringLiteral("nav.empty-state.action"));
    ASSERT_TRUE(action && action->isVisible());
    EXPECT_EQ(action->text(), QStringLiteral("Nouvelle séance"));

    // Without the right to create, the empty state stays but loses its button and changes its
    // sentence.
    m_synchronised = true;
    refreshAccess();
    EXPECT_TRUE(shown(QStringLiteral("attendance.list.empty")));
    EXPECT_FALSE(shown(QStringLiteral("nav.empty-state.action")));
    EXPECT_FALSE(shown(QStringLiteral("attendance.list.add")));
    auto* empty = find<EmptyState>(QStringLiteral("attendance.list.empty"));
    EXPECT_TRUE(empty->findChildren<QLabel*>().size() > 0);
    bool readOnlyText = false;
    // The labels are searched by their text, as the sentence may be in any label of the empty
    // state.
    for (QLabel* label : empty->findChildren<QLabel*>()) {
        readOnlyText |= label->text() == QStringLiteral("Aucune séance pour l'année affichée.");
    }
    EXPECT_TRUE(readOnlyText);
    m_view->createRequested({});
    EXPECT_EQ(m_host->findChild<AttendanceSessionFormView*>(), nullptr); // dropped silently
}

TEST_F(AttendanceViewTest, FiltersThatLeaveNothingShowTheNoResultStateAndResetClearsThem)
{
    const QString past = addSession(QStringLiteral("2025-09-20"), {}, true);
    load();
    makeView();
    // The calendar list shows the rows of one day, so that day has to be chosen before the record
    // can be visible.
    m_view->list()->chooseDay(QStringLiteral("2025-09-20"));
    EXPECT_TRUE(shown(QStringLiteral("attendance.list.record.") + past));
    EXPECT_FALSE(shown(QStringLiteral("attendance.list.no-result")));
    auto* filters = find<FiltersButton>(QStringLiteral("attendance.list.filters"));
    EXPECT_FALSE(filters->hasActiveFilters());

    const QList<std::pair<QString, QVariant>> emptying {
        { AttendanceView::toConfirmKey(), true }, // confirmed sessions are never to confirm
        { AttendanceView::myOnlyKey(), true }, // no current teacher: no course is mine
        { AttendanceView::courseFilterKey(), QStringLiteral("another") },
    };
    // Each pass sets one filter that excludes the only session, checks that it counts as active,
    // then resets. The reset also gives the next pass a clean start.
    for (const auto& [key, value] : emptying) {
        SCOPED_TRACE(key.toStdString());
        // The type of the variant picks the setter: the first two filters are switches, the third
        // holds a course id.
        if (value.typeId() == QMetaType::Bool) {
            m_settings.setBool(key, true);
        } else {
            m_settings.setString(key, value.toString());
        }
        EXPECT_TRUE(shown(QStringLiteral("attendance.list.no-result")));
        EXPECT_TRUE(filters->hasActiveFilters());
        // Emitting the button's signal stands for the user asking for a reset, without opening its
        // panel.
        Q_EMIT filters->resetRequested();
        EXPECT_FALSE(shown(QStringLiteral("attendance.list.no-result")));
        EXPECT_FALSE(filters->hasActiveFilters());
    }
}

TEST_F(AttendanceViewTest, ChangingTheViewedYearClearsTheCourseFilterOnly)
{
    const QString other = addYear(QStringLiteral("2026-2027"), false);
    load();
    makeView();
    m_settings.setString(AttendanceView::courseFilterKey(), m_course);
    m_settings.setBool(AttendanceView::toConfirmKey(), true);
    m_years->setViewingYearId(other);
    // The "?" default differs from the expected empty value, so falling back to the default cannot
    // pass for a cleared filter.
    EXPECT_EQ(m_settings.stringValue(AttendanceView::courseFilterKey(), QStringLiteral("?")), QString());
    // This filter does not depend on a year, so it has to survive the change.
    EXPECT_TRUE(m_settings.boolValue(AttendanceView::toConfirmKey(), false));
}

TEST_F(AttendanceViewTest, DeletingTheSelectedSessionClearsTheSelection)
{
    const QString kept = addSession(QStringLiteral("2025-09-20"));
    const QString doomed = addSession(QStringLiteral("2025-09-22"));
    load();
    makeView();
    QSignalSpy selections(m_view.data(), &SectionColumns::selectionChanged);
    m_view->list()->activateRecord(doomed);
    EXPECT_EQ(m_view->selection(), QStringList({ doomed }));

    // The answer is queued first because the box would otherwise wait for a user. Once no answer
    // is pending the question has been dealt with, and the refusal must leave the selection alone.
    MessageBoxes::pushNextAnswer(QMessageBox::RejectRole);
    m_view->askToDelete(doomed);
    ASSERT_TRUE(waitUntil([]() { return MessageBoxes::pendingAnswers() == 0; }));
    EXPECT_EQ(m_view->selection(), QStringList({ doomed }));

    MessageBoxes::pushNextAnswer(QMessageBox::DestructiveRole);
    m_view->askToDelete(doomed);
    // Deletion finishes later, so the test waits until the session is gone from the loaded ones.
    ASSERT_TRUE(waitUntil([this, doomed]() { return !loaded(doomed); }));
    EXPECT_TRUE(m_view->selection().isEmpty());
    // The last announcement must carry an empty list, since listeners such as a detail column
    // follow the signal and not the getter.
    EXPECT_EQ(selections.last().first().toStringList(), QStringList());
    EXPECT_TRUE(loaded(kept));
}

TEST_F(AttendanceViewTest, AFailedDeletionIsReportedAndTheSessionStays)
{
    const QString id = addSession(QStringLiteral("2025-09-20"));
    load();
    makeView();
    // Records of the session that cannot go: a trigger refuses the delete.
    exec(QStringLiteral("CREATE TRIGGER keep_sessions BEFORE DELETE ON attendance_sessions BEGIN "
                        "SELECT RAISE(ABORT, 'refusé'); END"));
    // The user agrees here, so it is the database and not the answer that keeps the session.
    MessageBoxes::pushNextAnswer(QMessageBox::DestructiveRole);
    m_view->askToDelete(id);
    ASSERT_TRUE(waitUntil([this]() { return m_view->failure()->message().has_value(); }));
    // Only the start is compared; what follows is the text of the database error.
    EXPECT_TRUE(m_view->failure()->message()->startsWith(QStringLiteral("Séance non supprimée : ")));
    EXPECT_TRUE(loaded(id));
    m_view->failure()->setMessage(std::nullopt);
}

TEST_F(AttendanceViewTest, RowsOfSessionsTheUserMayNotChangeOfferNoMenuOrForm)
{
    const QString id = addSession(QStringLiteral("2025-09-20"));
    load();
    makeView();
    m_synchronised = true;
    refreshAccess();
    EXPECT_EQ(m_view->openEditForm(id), nullptr);
    // Editing from the list is a second way to the form and must be stopped as well.
    m_view->list()->editRecord(id);
    EXPECT_EQ(m_host->findChild<AttendanceSessionFormView*>(), nullptr);
    // Giving the right back and getting a form proves that the null above came from the rights,
    // not from an unknown id.
    m_synchronised = false;
    refreshAccess();
    AttendanceSessionFormView* form = m_view->openEditForm(id);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->editing()->id, id);
    form->reject();
}

TEST_F(AttendanceViewTest, ACreatedSessionIsSelected)
{
    load();
    makeView();
    QSignalSpy selections(m_view.data(), &SectionColumns::selectionChanged);
    m_view->createRequested({});
    // The sheet is created under the host before createRequested() returns, so it can be looked up
    // at once.
    QPointer<AttendanceSessionFormView> form = m_host->findChild<AttendanceSessionFormView*>();
    ASSERT_TRUE(form);
    auto* course = form->findChild<QComboBox*>(QStringLiteral("attendance.form.course"));
    course->setCurrentIndex(course->findData(m_course));
    form->findChild<QPushButton*>(QStringLiteral("attendance.form.save"))->click();
    // The selection changes only after the session has been written, so the signal marks the end
    // of the whole chain.
    ASSERT_TRUE(waitUntil([&selections]() { return selections.count() > 0; }));
    ASSERT_EQ(m_view->selection().size(), 1);
    EXPECT_TRUE(loaded(m_view->selection().first()));
    EXPECT_TRUE(m_rollCalls.isEmpty()); // the roll-call option is off by default
}

TEST_F(AttendanceViewTest, OneSelectedSessionShowsItsDetailScreen)
{
    const QString first = addSession(QStringLiteral("2025-09-20"));
    const QString second = addSession(QStringLiteral("2025-09-22"));
    load();
    makeView();
    // Declared before `detail` so that it is destroyed after it. A host destroyed first would
    // delete its child, and the unique_ptr would then delete it a second time.
    QWidget host;
    std::unique_ptr<QWidget> detail(m_view->makeDetail({ first }, &host));
    auto* screen = qobject_cast<SessionDetailView*>(detail.get());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->sessionId(), first);
    // A detail screen exists for exactly one session; with several or none the result is null.
    EXPECT_EQ(m_view->makeDetail({ first, second }, &host), nullptr);
    EXPECT_EQ(m_view->makeDetail({}, &host), nullptr);
}

// A session's course shows the option pill that every course badge shows: the option's
// own code and the level digit, in the option's colour (not the stored branch code in grey).
TEST_F(AttendanceViewTest, ACourseRowShowsTheOptionPillOfTheCourseBadges)
{
    exec(QStringLiteral("INSERT INTO course_branches (course_id, branch_id, branch_code) VALUES (?, 2, 'NEER611')"),
        { m_course });
    const QString session = addSession(QStringLiteral("2025-09-20"));
    // The course view model is loaded after the insert, so that it can know the course's option.
    TestSupport::await(m_coursesVm->loadAfterUnlock());
    load();
    makeView();
    m_view->list()->activateRecord(session); // its day's rows are shown
    const BranchInfo option = BranchCatalog::current().info(2);
    QList<CohortPills::Pill> shown;
    const CohortPills* badge = nullptr;
    // The pills may appear a little later, so the search is repeated until a visible badge has
    // some. It keeps the pills and the badge itself, whose palette is needed below.
    ASSERT_TRUE(waitUntil([&]() {
        for (const CohortPills* pills : m_view->findChildren<CohortPills*>()) {
            if (pills->isVisible() && !pills->pills().isEmpty()) {
                shown = pills->pills();
                badge = pills;
                return true;
            }
        }
        return false;
    })) << session.toStdString();
    CohortPills::Cohort cohort;
    cohort.level = 1;
    cohort.optionNumbers = { 2 };
    // The expected pill is built by the same function the badges use, with a lookup that returns
    // the catalogue's option 2 for any number. Code, label and colour thus come from the catalogue
    // and not from the stored row.
    const QList<CohortPills::Pill> expected = CohortPills::pillsFor(
        cohort,
        [option](int) {
            return std::optional<CohortPills::OptionInfo>({ option.code, option.label, option.color });
        },
        badge->palette());
    // Both sizes are asserted because the first element of each list is read right after.
    ASSERT_EQ(shown.size(), 1);
    ASSERT_EQ(expected.size(), 1);
    EXPECT_EQ(shown[0].text, expected[0].text);
    EXPECT_FALSE(shown[0].text.contains(QStringLiteral("NEER611")));
    // Both sides were built with the badge's own palette, so the colours can be compared whatever
    // theme is in use.
    EXPECT_EQ(shown[0].foreground, expected[0].foreground);
    EXPECT_EQ(shown[0].background, expected[0].background);
}

/*
 * Drives one student's record screen, alone and inside the students section that hosts it, against
 * the fixture's store and database. Test data is written with SQL or fixture helpers and reaches
 * the widgets once load() has read the roster again. Most edits are asynchronous: a test starts
 * one through a button or the record's actions, waits with waitUntil for the result in the store,
 * the database or the screen, then checks the rest. Confirmation boxes take answers pushed
 * beforehand, so an answer must be queued before the action that asks for it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "StudentRecordFixture.h"
#include "services/students/StudentRecordsStore.h"
#include "support/TestSupport.h"
#include "views/lists/SelectionSummary.h"
#include "views/students/StudentAttendanceTab.h"
#include "views/students/StudentDetailView.h"
#include "views/students/StudentListModel.h"
#include "views/students/StudentRecordActions.h"
#include "views/students/StudentYearBar.h"
#include "views/students/StudentYearOutcome.h"
#include "views/students/StudentsListView.h"
#include "views/students/StudentsSection.h"
#include "views/widgets/PersonAvatarView.h"

using TestSupport::waitUntil;

// Sets up two students who differ where the tests need it: m_student is enrolled in both years and
// is female, m_other is male and enrolled in the current year alone.
class StudentDetailViewTest : public StudentRecordFixture
{
protected:
    void SetUp() override
    {
        StudentRecordFixture::SetUp();
        m_student = addCodedStudent(
            QStringLiteral("LD01"), QStringLiteral("Dubois"), QStringLiteral("Léa"), QStringLiteral("female"));
        // Two enrolments give a history of two entries, the size the tests wait for before they
        // pick a year.
        enrol(m_student, m_year, QStringLiteral("BAC1A"));
        enrol(m_student, m_lastYear, QStringLiteral("BAC1A"));
        m_other = addCodedStudent(
            QStringLiteral("TM01"), QStringLiteral("Martin"), QStringLiteral("Tom"), QStringLiteral("male"));
        enrol(m_other, m_year, QStringLiteral("BAC2"));
        // Comes after the inserts, since a student added later stays unknown to the screens until
        // the next load().
        load();
    }

    // The caller owns the screen. Its callbacks write to this fixture's counters, so it must not
    // outlive the fixture; a local in the test body goes in time.
    std::unique_ptr<StudentDetailView> view(const QString& id)
    {
        StudentDetailView::Callbacks callbacks;
        callbacks.onDeleted = [this]() { ++m_deleted; };
        // Appends every report, so a test can check the first pane, the latest one and how many
        // came.
        callbacks.onPaneChange = [this](const StudentDetailView::Pane& pane) { m_panes.append(pane); };
        auto screen = std::make_unique<StudentDetailView>(m_context, id, callbacks);
        screen->resize(900, 700);
        screen->show();
        return screen;
    }

    // The history arrives after the screen is built. Returns false when the wait runs out, so
    // callers wrap it in ASSERT_TRUE and stop there.
    static bool historyIn(StudentDetailView& screen, int size)
    {
        return waitUntil([&]() { return screen.enrollmentHistory().size() == size; });
    }

    QString m_student;
    QString m_other;
    int m_deleted = 0;
    QList<StudentDetailView::Pane> m_panes;
};

TEST_F(StudentDetailViewTest, AStudentMissingFromTheRosterShowsTheEmptyStateUntilItArrives)
{
    // In the database, but neither enrolled nor loaded: the screen gets an id that the roster
    // cannot resolve, and reports no pane.
    const QString later = addCodedStudent(QStringLiteral("NV01"), QStringLiteral("Neuf"), QStringLiteral("Noa"));
    auto screen = view(later);
    EXPECT_TRUE(m_panes.isEmpty());
    EXPECT_EQ(screen->tabs(), nullptr);

    // A null group is enough: the enrolment itself makes the student appear after load(), in the
    // screen that is already open.
    enrol(later, m_year, QVariant());
    load();
    ASSERT_NE(screen->tabs(), nullptr);
    ASSERT_EQ(m_panes.size(), 1);
    // One report in all, sent when the student arrives: his id, the first tab, and the current
    // year with its label.
    EXPECT_EQ(m_panes.first(), (StudentDetailView::Pane { later, 0, m_year, QStringLiteral("2025-2026") }));
}

TEST_F(StudentDetailViewTest, TheYearBarPicksTheShownYear)
{
    auto screen = view(m_student);
    ASSERT_TRUE(historyIn(*screen, 2));
    ASSERT_NE(screen->yearBar(), nullptr);
    QMenu* menu = screen->yearBar()->menuButton()->menu();
    // Year items are named by a prefix and the year's id, so they are found without relying on the
    // text shown.
    QAction* active = menu->findChild<QAction*>(QStringLiteral("students.detail.year-item.") + m_year);
    ASSERT_TRUE(active);
    EXPECT_EQ(active->text(), QStringLiteral("2025-2026 (active)"));
    EXPECT_TRUE(active->isChecked());
    EXPECT_FALSE(screen->yearBar()->findChild<QWidget*>(QStringLiteral("students.detail.historical-badge")));

    // Triggers the menu's own action, as a user's pick would; the way back below calls chooseYear
    // directly, so both entries are covered.
    menu->findChild<QAction*>(QStringLiteral("students.detail.year-item.") + m_lastYear)->trigger();
    EXPECT_EQ(screen->profileYearId(), m_lastYear);
    EXPECT_TRUE(screen->yearBar()->findChild<QWidget*>(QStringLiteral("students.detail.historical-badge")));
    EXPECT_TRUE(screen->attendanceTab()->loadKey().contains(m_lastYear)) << "the tabs follow the picked year";
    EXPECT_EQ(m_panes.last().yearLabel, QStringLiteral("2024-2025"));

    screen->chooseYear(m_year);
    EXPECT_FALSE(screen->profileYearId().has_value()) << "the default year clears the choice";
    EXPECT_FALSE(screen->yearBar()->findChild<QWidget*>(QStringLiteral("students.detail.historical-badge")));
}

// The host rebuilds its detail column at every change of selection; the section keeps
// the record (and its tab) for another student and starts a new one after a data change.
TEST_F(StudentDetailViewTest, RebuildRules)
{
    // One change of selection and the state expected after it. The steps share one section and run
    // in order, each starting from what the one before left.
    struct Step
    {
        const char* name;
        QStringList ids;
        bool dataChanged;
        bool sameScreen;
        int tab;
        bool pickedYearKept;
    };
    // Starts at tab 2 with last year picked. The same student keeps both; another student keeps
    // the screen and tab 2 but loses the picked year. When the revision goes from 1 to 2, a new
    // screen starts at tab 0, and so does the one made after an empty selection.
    const QList<Step> steps = {
        { "the same student again", { m_student }, false, true, 2, true },
        { "another student", { m_other }, false, true, 2, false },
        { "the data changed", { m_other }, true, false, 0, false },
        { "no selection, then one", {}, false, false, 0, false },
        { "one student after none", { m_student }, false, false, 0, false },
    };
    StudentsSection section(*m_store, m_settings, *m_options, m_context);
    qint64 revision = 1;
    // The section reads the counter through this function, so raising it is all a step needs to
    // signal changed data.
    section.setRevisionSource([&]() { return revision; });
    QWidget column;
    QPointer<QWidget> holder = section.makeDetail({ m_student }, &column);
    QPointer<StudentDetailView> shown = section.detail();
    ASSERT_TRUE(shown);
    ASSERT_TRUE(waitUntil([&]() { return shown->enrollmentHistory().size() == 2; }));
    shown->setSelectedTab(2);
    shown->chooseYear(m_lastYear);

    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.dataChanged) {
            ++revision;
        }
        // Null in the step that follows the empty selection, because makeDetail gave no holder
        // then; hence the test before hiding it.
        QPointer<QWidget> old = holder;
        holder = section.makeDetail(step.ids, &column);
        if (old) {
            old->hide();
            // A record that is kept must have moved to the new holder by now, or it would be
            // deleted along with the old one.
            old->deleteLater();
        }
        // deleteLater() only posts an event, and no event loop runs between the steps. Sending
        // these events here deletes the old holder before the checks.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (step.ids.isEmpty()) {
            EXPECT_EQ(holder, nullptr);
            EXPECT_EQ(section.detail(), nullptr);
            continue;
        }
        ASSERT_TRUE(section.detail());
        // Since shown is a QPointer, it reads null once its screen is deleted. A new screen
        // therefore never passes for the old one, even if it was allocated at the same address.
        EXPECT_EQ(section.detail() == shown.data(), step.sameScreen);
        EXPECT_EQ(section.detail()->studentId(), step.ids.first());
        EXPECT_EQ(section.detail()->selectedTab(), step.tab);
        EXPECT_EQ(section.detail()->profileYearId().has_value(), step.pickedYearKept);
        EXPECT_EQ(section.pane()->tab, step.tab);
        shown = section.detail();
    }
}

// An edit of the chosen student that takes him out of the list's filters or into a
// closed section (an annual path reduces BAC1A to BAC1, an archiving, another group)
// keeps him chosen, with his row in its new place and his record on screen; the next
// change of the filters applies to him as to any row.
TEST_F(StudentDetailViewTest, AnEditThatTakesTheChosenStudentOutOfTheListKeepsHimAndHisRecord)
{
    // The filter is set before the section is built, the edit then moves the student, section is
    // the title he must end up under, and release is the later settings change that must let go of
    // him.
    struct Case
    {
        const char* name;
        std::function<void()> filter;
        std::function<void(StudentDetailView&)> edit;
        QString section;
        std::function<void()> release;
    };
    const auto setGroups
        = [this](const QString& raw) { m_settings.setString(QStringLiteral("filter.students.groups"), raw); };
    // The activation button may not be there yet, hence the wait. A failed ASSERT_TRUE leaves only
    // this lambda; the test itself then stops at its wait for the edit to reach the store.
    const auto activatePath = [](StudentDetailView& record) {
        ASSERT_TRUE(waitUntil(
            [&]() { return record.findChild<QToolButton*>(QStringLiteral("students.detail.pae-activate")); }));
        record.findChild<QToolButton*>(QStringLiteral("students.detail.pae-activate"))->click();
    };
    // In the second case, for example, the filter admits BAC1A and the path turns him into BAC1:
    // he stays chosen under "BAC 1". Changing the filter to "BAC1A,BAC2" still does not admit
    // BAC1, so that change drops him.
    const QList<Case> cases = {
        { "an annual path, no filter",
            [] {},
            activatePath,
            QStringLiteral("BAC 1"),
            [this]() { m_settings.setString(QStringLiteral("students.expandedGroups"), QString()); } },
        { "an annual path, under the group filter BAC1A",
            [=]() { setGroups(QStringLiteral("BAC1A")); },
            activatePath,
            QStringLiteral("BAC 1"),
            [=]() { setGroups(QStringLiteral("BAC1A,BAC2")); } },
        { "an archiving, the archived hidden",
            [this]() { m_settings.setBool(QStringLiteral("filter.students.archived"), true); },
            [](StudentDetailView& record) {
                // Queued first, because requestArchive() asks for confirmation.
                MessageBoxes::pushNextAnswer(QMessageBox::DestructiveRole);
                record.actions().requestArchive();
            },
            QStringLiteral("BAC 1A"),
            [this]() {
                // Even a change of sort order counts as the next change: the archived filter stays
                // as it was, and it now applies to him.
                m_settings.setString(QStringLiteral("filter.students.sort"), QStringLiteral("nameAscending"));
            } },
        { "another group, under the group filter BAC1A",
            [=]() { setGroups(QStringLiteral("BAC1A")); },
            [this](StudentDetailView&) {
                // Written through the record store and not through the open record, so keeping him
                // chosen cannot depend on the screen having made the edit.
                QCoro::waitFor(m_store->recordStore().upsertEnrollment(
                    m_student, m_year, ClassGroup::parse(QStringLiteral("BAC2"))));
            },
            QStringLiteral("BAC 2"),
            [=]() {
                // The filter already holds BAC1A. Clearing it and setting it again makes a real
                // change that ends on a value leaving out BAC2.
                setGroups(QString());
                setGroups(QStringLiteral("BAC1A"));
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageBoxes::ScopedAnswers answers;
        // The cases share one database, so each starts by putting the student back in BAC1A
        // without an annual path, in all his years.
        exec(QStringLiteral("UPDATE student_enrollments SET class_group = 'BAC1A', has_pae = 0 WHERE student_id = '%1'")
                 .arg(m_student));
        exec(QStringLiteral("UPDATE students SET is_archived = 0"));
        // The SQL above goes past the store, which has to read the roster again.
        load();
        // Settings also last from case to case. Every key that a filter or a release writes is
        // reset here; a new key used in a case must be added.
        m_settings.setString(QStringLiteral("filter.students.groups"), QString());
        m_settings.setBool(QStringLiteral("filter.students.archived"), false);
        m_settings.setString(QStringLiteral("filter.students.sort"), QString());
        m_settings.setString(QStringLiteral("students.expandedGroups"), QString());
        c.filter();

        StudentsSection section(*m_store, m_settings, *m_options, m_context);
        section.resize(400, 600);
        section.show();
        // The window's detail column, built again at each change of selection.
        QWidget column;
        QPointer<QWidget> holder;
        QStringList reported;
        QObject::connect(&section, &SectionColumns::selectionChanged, &column, [&](const QStringList& ids) {
            reported = ids;
            // Null at the first selection, where delete does nothing. Here the old holder goes
            // before the new one is made, whereas RebuildRules removes it afterwards; the section
            // has to cope with both orders.
            delete holder;
            holder = section.makeDetail(ids, &column);
        });
        section.setSelection({ m_student });
        ASSERT_EQ(reported, QStringList { m_student });
        ASSERT_TRUE(section.detail());
        StudentListModel& rows = section.list()->model();
        // He has a row before the edit under every filter used here, so a row missing later is the
        // edit's doing.
        ASSERT_GE(rows.rowOf(m_student), 0);

        c.edit(*section.detail());
        ASSERT_TRUE(waitUntil([&]() {
            for (const Student& s : m_store->students()) {
                if (s.id == m_student) {
                    // One condition serves all the cases: archiving sets the flag and leaves the
                    // group at BAC1A, while the others change the group. A student absent from the
                    // roster counts as not edited yet, and the wait goes on.
                    return s.isArchived || !s.classGroup || s.classGroup->rawValue() != QStringLiteral("BAC1A");
                }
            }
            return false;
        })) << "the edit reached the store";
        // The title of the section whose rows hold the student; empty while no row does.
        const auto sectionOfStudent = [&]() {
            // Walks up from his row to the nearest header: with a header at row 3 and the student
            // at row 5, it reads rows 5, 4 and 3 and returns the title of row 3. A negative row
            // skips the loop.
            for (int row = rows.rowOf(m_student); row >= 0; --row) {
                if (rows.index(row).data(StudentListModel::IsHeaderRole).toBool()) {
                    return rows.index(row).data(StudentListModel::SectionTitleRole).toString();
                }
            }
            return QString();
        };
        // The list may follow the store a little later, so the title is waited for and the last
        // one seen is printed on failure.
        EXPECT_TRUE(waitUntil([&]() { return sectionOfStudent() == c.section; })) << sectionOfStudent().toStdString();
        // Lets whatever the change has queued run first, so that a late clearing of the selection
        // would be caught by the checks below.
        QApplication::processEvents();
        EXPECT_EQ(section.selection(), QStringList { m_student });
        // The last selection signalled to the host is still him, so the host was not left with an
        // empty selection.
        EXPECT_EQ(reported, QStringList { m_student });
        ASSERT_TRUE(section.detail());
        EXPECT_EQ(section.detail()->studentId(), m_student);
        // The column is never shown, so isVisible() would be false in any case. isVisibleTo() asks
        // whether the record would show if the column did.
        EXPECT_TRUE(section.detail()->isVisibleTo(&column));
        // The list widget keeps its own selection, which must agree with the section's: one row,
        // and it is his.
        const QModelIndexList chosen = section.list()->list()->selectionModel()->selectedIndexes();
        ASSERT_EQ(chosen.size(), 1);
        EXPECT_EQ(chosen.first().data(StudentListModel::IdRole).toString(), m_student);

        c.release();
        // Checked without a wait: the selection and the record must be gone as soon as the
        // settings call returns.
        EXPECT_TRUE(section.selection().isEmpty());
        EXPECT_EQ(section.detail(), nullptr);
    }
}

TEST_F(StudentDetailViewTest, TheSummaryOfSeveralStudentsCarriesTheirBulkActionsAndFollowsTheStore)
{
    StudentsSection section(*m_store, m_settings, *m_options, m_context);
    const QStringList ids { m_student, m_other };
    // Built as the window builds it, and kept in step as the window does.
    SelectionSummary summary(
        QStringLiteral("students"), QStringLiteral("2 étudiants sélectionnés"), {}, section.summaryActions(ids));
    QObject::connect(&section, &SectionColumns::summaryActionsChanged, &summary, [&]() {
        // The summary holds the actions it was given, so they are computed again for the same ids
        // each time the section signals a change.
        summary.setActions(section.summaryActions(ids));
    });
    summary.show();
    // Gives null for a missing button and for a hidden one alike. It searches anew at each call,
    // so no pointer is held while the actions are replaced.
    const auto button = [&](const char* name) {
        auto* found = summary.findChild<QToolButton*>(QString::fromLatin1(name));
        return found && found->isVisible() ? found : nullptr;
    };
    ASSERT_NE(button("students.bulk.archive"), nullptr);
    // Both students are active, so archiving is offered and its opposite is not.
    EXPECT_EQ(button("students.bulk.unarchive"), nullptr);
    EXPECT_NE(button("students.bulk.group"), nullptr);
    EXPECT_EQ(button("students.bulk.edit"), nullptr) << "no single-student entry in the summary";

    button("students.bulk.archive")->click();
    // The offer is reversed once the store reports the students as archived; the count then
    // confirms that both rows were written.
    ASSERT_TRUE(waitUntil([&]() { return button("students.bulk.unarchive") != nullptr; }));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM students WHERE is_archived = 1")), 2);
    EXPECT_EQ(button("students.bulk.archive"), nullptr);
}

TEST_F(StudentDetailViewTest, FailedWritesAreShown)
{
    auto screen = view(m_student);
    MessageBoxes::ScopedAnswers answers;

    // The database itself refuses the write, so the confirmed request passes every check in the
    // screen and fails at the last step.
    refuse(QStringLiteral("BEFORE DELETE"), QStringLiteral("students"));
    MessageBoxes::pushNextAnswer(QMessageBox::DestructiveRole);
    screen->actions().requestDelete();
    ASSERT_TRUE(waitUntil([&]() { return screen->failure().message().has_value(); }));
    // Only the start is compared, as the reason follows the colon. The feminine form comes from
    // the student's gender.
    EXPECT_TRUE(screen->failure().message()->startsWith(QStringLiteral("Étudiante non supprimée : ")));
    EXPECT_EQ(m_deleted, 0);
    // Cleared so that the next wait cannot be satisfied by this message; the same holds after the
    // archiving below.
    screen->failure().setMessage(std::nullopt);

    refuse(QStringLiteral("BEFORE UPDATE"), QStringLiteral("students"));
    MessageBoxes::pushNextAnswer(QMessageBox::DestructiveRole);
    screen->actions().requestArchive();
    ASSERT_TRUE(waitUntil([&]() { return screen->failure().message().has_value(); }));
    EXPECT_TRUE(screen->failure().message()->startsWith(QStringLiteral("Archivage non enregistré : ")));
    screen->failure().setMessage(std::nullopt);

    refuse(QStringLiteral("BEFORE UPDATE"), QStringLiteral("student_enrollments"));
    screen->actions().setOutcome(EnrollmentOutcome::Passed);
    ASSERT_TRUE(waitUntil([&]() { return screen->failure().message().has_value(); }));
    EXPECT_TRUE(screen->failure().message()->startsWith(QStringLiteral("Résultat non enregistré : ")));
    // A refused write must leave the store at its former outcome, not at the one that was asked
    // for.
    EXPECT_EQ(m_store->outcome(m_student, m_year), EnrollmentOutcome::Pending);
}

TEST_F(StudentDetailViewTest, RefusedRightsDoNothingAndDeletionReportsBack)
{
    auto screen = view(m_student);
    MessageBoxes::ScopedAnswers answers;
    publish(true, std::nullopt, {}); // synchronised, caller unknown: shared records are locked
    EXPECT_EQ(screen->outcome()->commentField()->isVisibleTo(screen.get()), false) << "read-only outcome";
    // With a consenting answer ready, a request that does nothing was stopped by the missing right
    // and not by an unanswered question.
    MessageBoxes::pushNextAnswer(QMessageBox::DestructiveRole);
    screen->actions().requestDelete();
    // Nothing is expected to happen, so there is no condition to wait for. The pause gives a
    // wrongly started deletion time to reach the database.
    QTest::qWait(50);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM students WHERE id = ?"), { m_student }), 1);
    EXPECT_FALSE(screen->failure().message().has_value());

    // No longer synchronised, so the right is back; the same open screen must now carry out the
    // request it ignored.
    publish(false, std::nullopt, {});
    MessageBoxes::pushNextAnswer(QMessageBox::DestructiveRole);
    screen->actions().requestDelete();
    // The callback comes after the write: the row is already gone when the counter reaches 1, so
    // the count below needs no wait.
    ASSERT_TRUE(waitUntil([&]() { return m_deleted == 1; }));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM students WHERE id = ?"), { m_student }), 0);
}

TEST_F(StudentDetailViewTest, OutcomeChipWritesTheTypedComment)
{
    auto screen = view(m_student);
    // The comment is typed but not submitted: the chip's click must write it with the outcome,
    // without the spaces around it.
    screen->outcome()->commentField()->setText(QStringLiteral("  Bon travail  "));
    screen->outcome()->chip(EnrollmentOutcome::Passed)->click();
    ASSERT_TRUE(waitUntil([&]() { return m_store->outcome(m_student, m_year) == EnrollmentOutcome::Passed; }));
    EXPECT_EQ(m_store->outcomeComment(m_student, m_year), QStringLiteral("Bon travail"));
    EXPECT_TRUE(screen->outcome()->chip(EnrollmentOutcome::Passed)->isChecked());

    screen->outcome()->commentField()->clear();
    // Submitting an empty field erases the stored comment.
    screen->actions().submitComment();
    ASSERT_TRUE(waitUntil([&]() { return m_store->outcomeComment(m_student, m_year).isEmpty(); }));
    EXPECT_EQ(m_store->outcome(m_student, m_year), EnrollmentOutcome::Passed) << "the outcome stays";
}

// The record and the students store may go while an outcome is written: the rest of
// the write (the roster read again) ends without reaching either.
TEST_F(StudentDetailViewTest, AnOutcomeStillBeingWrittenOutlivesItsRecordAndStore)
{
    auto screen = view(m_student);
    screen->outcome()->chip(EnrollmentOutcome::Passed)->click();
    // No event loop runs between the click and these two lines, so the record and then the store
    // go while the write still has work to finish.
    screen.reset();
    m_store.reset();
    // The store is gone, so the result is read straight from the database.
    ASSERT_TRUE(waitUntil([&]() {
        return value(QStringLiteral("SELECT outcome FROM student_enrollments WHERE student_id = ? AND year_id = ?"),
                   { m_student, m_year })
                   .toString()
            == QStringLiteral("passed");
    }));
    // What the write had queued after it runs, and the loop delivers its answers.
    for (int round = 0; round < 3; ++round) {
        // The value read is of no use; waiting for it is the point, as it lets earlier work and
        // its answers through. Nothing is asserted afterwards: the test passes if the late steps
        // run without touching the deleted objects.
        TestSupport::await(m_queue->read([](Database&) { return 0; }));
    }
}

TEST_F(StudentDetailViewTest, GenderedTexts)
{
    struct Case
    {
        std::optional<Gender> gender;
        QString createdAt;
        QString archive;
        QString footer;
    };
    // A date that parses is written out in French: 2025-09-03 becomes "3 septembre 2025". Text
    // that is no date is shown as it stands, and a blank one gives no footer at all. An unknown
    // gender takes the same form as a non-binary one.
    const QList<Case> cases = {
        { Gender::Male,
            QStringLiteral("2025-09-03"),
            QStringLiteral("Archiver l'étudiant ?"),
            QStringLiteral("Ajouté le 3 septembre 2025") },
        { Gender::Female,
            QStringLiteral("2025-09-03"),
            QStringLiteral("Archiver l'étudiante ?"),
            QStringLiteral("Ajoutée le 3 septembre 2025") },
        { Gender::NonBinary,
            QStringLiteral("pas une date"),
            QStringLiteral("Archiver l'étudiant·e ?"),
            QStringLiteral("Ajouté·e le pas une date") },
        { std::nullopt, QStringLiteral("   "), QStringLiteral("Archiver l'étudiant·e ?"), QString() },
    };
    for (const Case& c : cases) {
        Student s;
        s.gender = c.gender;
        s.createdAt = c.createdAt;
        EXPECT_EQ(StudentRecordActions::archiveTitle(c.gender), c.archive);
        EXPECT_EQ(StudentDetailView::footerText(s), c.footer);
    }
}

// Tab follows the record as it is read, also once the header is made again for another
// student: header actions, year bar, outcome, tabs.
TEST_F(StudentDetailViewTest, TabFollowsTheRecordInReadingOrder)
{
    // In a window, after the list it shows a record of.
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    // Created before the record, so it precedes it in the focus chain, which Qt builds in order of
    // creation. It serves below as the start and the end of the walk.
    auto* list = new QLineEdit(&window);
    row->addWidget(list);
    auto* screen = new StudentDetailView(m_context, m_student, {}, &window);
    row->addWidget(screen, 1);
    window.resize(1100, 700);
    window.show();
    ASSERT_NE(screen->tabs(), nullptr);
    // The first round sets the id already shown; the next two change the student, there and back,
    // so the header is made again.
    for (const QString& shown : { m_student, m_other, m_student }) {
        SCOPED_TRACE(shown.toStdString());
        screen->setStudentId(shown);
        // The new header shows once the event loop has run.
        ASSERT_TRUE(waitUntil([&]() {
            // Looks through all matches, since a hidden button of a former header may still exist
            // beside the new one.
            for (QWidget* archive : screen->findChildren<QWidget*>(QStringLiteral("students.detail.archive"))) {
                if (archive->isVisible()) {
                    return true;
                }
            }
            return false;
        }));
        QList<QString> order;
        QWidget* w = list->nextInFocusChain();
        // The chain is a ring, so the walk ends on coming back to the list; the limit of 60 names
        // stops it if that takes too long.
        while (w != list && order.size() < 60) {
            // Keeps what Tab would stop at: visible widgets that accept Tab focus. Unnamed ones
            // are left out because the checks go by name.
            if (w->isVisible() && (w->focusPolicy() & Qt::TabFocus) && !w->objectName().isEmpty()) {
                order.append(w->objectName());
            }
            w = w->nextInFocusChain();
        }
        // A missing name gives -1. Each name after the first stands once on the right of a
        // comparison, so its absence fails that check instead of passing as "earlier".
        const auto at = [&order](const char* name) { return order.indexOf(QString::fromLatin1(name)); };
        ASSERT_EQ(at("students.detail.archive"), 0) << order.join(QLatin1Char(' ')).toStdString();
        EXPECT_LT(at("students.detail.archive"), at("students.detail.edit"));
        EXPECT_LT(at("students.detail.edit"), at("students.detail.delete"));
        EXPECT_LT(at("students.detail.delete"), at("students.detail.outcome.pending"));
        EXPECT_LT(at("students.detail.outcome.pending"), at("students.detail.tabs"));
    }
}

TEST_F(StudentDetailViewTest, HeaderActionsFollowTheRecordAndTheRight)
{
    struct Case
    {
        const char* name;
        bool archived;
        bool canEdit;
        QStringList actions;
        bool outcomeEditable; // the year's decision: chips, else its read-only value
    };
    // Archiving takes away the edit action and makes the outcome read-only even for someone with
    // the right to edit, yet unarchiving, deleting and the photo menu remain. Without the right,
    // no action is left.
    const QList<Case> cases = {
        { "active student",
            false,
            true,
            { QStringLiteral("students.detail.archive"),
                QStringLiteral("students.detail.edit"),
                QStringLiteral("students.detail.delete") },
            true },
        { "archived student",
            true,
            true,
            { QStringLiteral("students.detail.unarchive"), QStringLiteral("students.detail.delete") },
            false },
        { "no edit right", false, false, {}, false },
    };
    // The names found are collected in this order, so the comparison tells which actions exist and
    // not how the header arranges them.
    const QStringList all = { QStringLiteral("students.detail.archive"),
        QStringLiteral("students.detail.unarchive"),
        QStringLiteral("students.detail.edit"),
        QStringLiteral("students.detail.delete") };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("UPDATE students SET is_archived = ? WHERE id = ?"), { c.archived ? 1 : 0, m_student });
        load();
        // Synchronised with an unknown caller locks the record; not synchronised leaves it
        // editable. Published before the screen is built.
        publish(!c.canEdit, std::nullopt, {});
        auto screen = view(m_student);
        QStringList shown;
        for (const QString& id : all) {
            // An action that is not offered must not exist at all, so a hidden button would fail
            // here.
            if (screen->header()->findChild<QWidget*>(id)) {
                shown.append(id);
            }
        }
        EXPECT_EQ(shown, c.actions);
        EXPECT_EQ(screen->header()->photoMenu() != nullptr, c.canEdit);
        EXPECT_EQ(
            screen->header()->findChild<QWidget*>(QStringLiteral("students.detail.archived")) != nullptr, c.archived);
        EXPECT_EQ(
            screen->outcome()->chip(EnrollmentOutcome::Passed)->isVisibleTo(screen->outcome()), c.outcomeEditable);
        // The read-only value exists in both states and only its visibility changes; the chips and
        // the value are never shown together.
        EXPECT_EQ(screen->outcome()
                      ->findChild<QWidget*>(QStringLiteral("students.detail.outcome-value"))
                      ->isVisibleTo(screen->outcome()),
            !c.outcomeEditable);
    }
}

// In the window's narrowest detail column the record's header and its tabs, and a
// year bar with the annual path's activation, show their texts whole.
TEST_F(StudentDetailViewTest, NothingIsCutInTheNarrowestColumn)
{
    // Long hyphenated names with accents and a feminine form, to give the header a wide text to
    // fit.
    const QString longName = addCodedStudent(QStringLiteral("VD01"),
        QStringLiteral("Vandenberghe-Delacourt"),
        QStringLiteral("Marie-Éléonore"),
        QStringLiteral("female"));
    enrol(longName, m_year, QStringLiteral("BAC1A"));
    load();
    publish(false, std::nullopt, {});
    auto screen = view(longName);
    ASSERT_TRUE(waitUntil([&]() {
        auto* tabs = screen->findChild<QWidget*>(QStringLiteral("students.detail.tabs"));
        return tabs && tabs->isVisible();
    }));
    for (const int width : { 238, 900 }) {
        screen->resize(width, 640);
        QApplication::processEvents();
        // A second round handles layout work posted while the first one ran.
        QApplication::processEvents();
        // An empty string means that nothing was found cut; otherwise the findings are printed
        // with the width.
        EXPECT_EQ(TestSupport::fitFindings(*screen), "") << width;
    }

    // The year bar with every item it may hold.
    StudentYearBar::Inputs inputs;
    // The bar is built straight from its inputs, without a store, so that items which depend on
    // different states can be shown together.
    AcademicYear year;
    year.id = m_year;
    year.label = QStringLiteral("2025-2026");
    year.isActive = true;
    inputs.years = { year };
    inputs.shownYearId = m_year;
    inputs.label = year.label;
    inputs.picked = true;
    inputs.offerPath = true;
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new StudentYearBar(inputs, &host));
    // Takes up the spare height, so the bar is measured at its own height and not stretched to
    // fill the host.
    column->addStretch(1);
    host.show();
    for (const int width : { 238, 900 }) {
        host.resize(width, 200);
        QApplication::processEvents();
        EXPECT_EQ(TestSupport::fitFindings(host), "") << width;
    }
}

// The avatar of an editable record says what it would do with the pointer: choose a
// portrait while hovered, take a dragged image while one is over it.
TEST_F(StudentDetailViewTest, TheAvatarShowsWhatItWouldDoWithThePointer)
{
    auto screen = view(m_student);
    PersonAvatarView* avatar = nullptr;
    ASSERT_TRUE(waitUntil([&]() {
        avatar = screen->findChild<PersonAvatarView*>(QStringLiteral("students.detail.avatar"));
        return avatar != nullptr && avatar->isVisible();
    }));
    EXPECT_EQ(avatar->overlay(), PersonAvatarView::Overlay::None);
    // Events are sent by hand, without a real pointer. sendEvent() returns once they are handled,
    // so the overlay can be checked on the next line.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(avatar, &enter);
    EXPECT_EQ(avatar->overlay(), PersonAvatarView::Overlay::Choose);
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("portrait.png"));
    // A real image on disk, since the drag carries only the file's URL.
    ASSERT_TRUE(QImage(4, 4, QImage::Format_RGB32).save(file));
    // The drag event keeps just a pointer to this object, so it must stay alive until the event
    // has been handled.
    QMimeData image;
    image.setUrls({ QUrl::fromLocalFile(file) });
    QDragEnterEvent drag(QPoint(2, 2), Qt::CopyAction, &image, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(avatar, &drag);
    EXPECT_EQ(avatar->overlay(), PersonAvatarView::Overlay::Drop);
    QDragLeaveEvent left;
    QCoreApplication::sendEvent(avatar, &left);
    // Back to None and not to Choose, although no leave event for the pointer was sent: the end of
    // a drag clears the hover as well.
    EXPECT_EQ(avatar->overlay(), PersonAvatarView::Overlay::None);
}

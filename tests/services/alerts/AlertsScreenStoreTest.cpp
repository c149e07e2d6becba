/*
 * Checks that the store shows only the year asked last when two loads of alerts overlap. The
 * fixture builds a real alert centre and store over the test database, with the teacher, the
 * active year and the current day fixed. The test starts two loads without waiting for the first,
 * looks at the store before awaiting either, then awaits them in turn. A signal spy set between
 * the calls and the waits tells a publication from the clearing.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "services/alerts/AlertCenter.h"
#include "services/alerts/AlertsScreenStore.h"
#include "services/students/StudentsViewModel.h"
#include "support/SchoolFixture.h"
#include "support/TestSupport.h"

namespace {

// The active year, where the teacher's student missed three sessions (one alert), and
// the year before, without any.
class AlertsScreenStoreTest : public SchoolFixture
{
protected:
    void SetUp() override
    {
        SchoolFixture::SetUp();
        m_lastYear = addYear(QStringLiteral("2024-2025"), false);
        m_year = addYear(QStringLiteral("2025-2026"), true);
        addPeriod(QStringLiteral("q1"), m_year, QStringLiteral("2025-09-01"), QStringLiteral("2026-01-31"));
        const QString teacher = addTeacher(QStringLiteral("Anne"), QStringLiteral("Prof"));
        const QString course = addCourse(m_year, QStringLiteral("Dessin"), QStringLiteral("DES"));
        link(course, teacher, m_year, QStringLiteral("titulaire"));
        const QString student = addStudent(QStringLiteral("Dubois"), QStringLiteral("Léa"), {});
        enrol(student, m_year, QStringLiteral("BAC1"));
        for (const char* day : { "2025-10-01", "2025-10-02", "2025-10-03" }) {
            const QString session = addSession(course, QString::fromLatin1(day), true, QStringLiteral("S"));
            exec(QStringLiteral("INSERT INTO attendance_records (id, session_id, student_id, status) VALUES (?, ?, ?, "
                                "'absent')"),
                { Uuid::generate(), session, student });
        }

        AlertCenter::Dependencies centerDeps;
        centerDeps.queue = fixedQueue(*m_queue);
        centerDeps.settings = &m_settings;
        centerDeps.teacherId = [teacher]() { return std::optional<QString>(teacher); };
        centerDeps.activeYearId = [this]() { return std::optional<QString>(m_year); };
        // A fixed day, after the three absences and inside the period, keeps the computed alerts
        // independent of the clock.
        centerDeps.today = []() { return QStringLiteral("2025-10-20"); };
        centerDeps.personalStudents = &StudentsViewModel::personalStudentIds;
        m_center = std::make_unique<AlertCenter>(std::move(centerDeps));
        AlertsScreenStore::Dependencies deps;
        deps.queue = fixedQueue(*m_queue);
        deps.settings = &m_settings;
        // The store is given a plain pointer, so the centre must outlive it.
        deps.center = m_center.get();
        deps.teacherId = [teacher]() { return std::optional<QString>(teacher); };
        m_store = std::make_unique<AlertsScreenStore>(std::move(deps));
    }

    void TearDown() override
    {
        // The store goes first because it points to the centre, and both go before the base
        // fixture, whose queue and settings they were built on.
        m_store.reset();
        m_center.reset();
        SchoolFixture::TearDown();
    }

    QString m_lastYear;
    QString m_year;
    std::unique_ptr<AlertCenter> m_center;
    std::unique_ptr<AlertsScreenStore> m_store;
};

} // namespace

// The screen moved to another year while the first one's alerts are computed shows the
// year asked last, whichever computation ends first; the alerts of the year left are gone
// at once, and the screen says it is loading until the new year's arrive.
TEST_F(AlertsScreenStoreTest, OnlyTheYearAskedLastIsShown)
{
    // Puts an alert on screen first, so that in the first round the empty list checked below comes
    // from the change of year.
    TestSupport::await(m_store->loadCrossAlerts(m_year));
    ASSERT_EQ(m_store->crossAlerts().size(), 1);
    for (const auto& [name, first, last, shown] : {
             std::tuple { "to the year before", m_year, m_lastYear, 0 },
             std::tuple { "back to the active year", m_lastYear, m_year, 1 },
         }) {
        SCOPED_TRACE(name);
        // A QCoro task starts running when it is called, so both loads are under way before either
        // is awaited.
        QCoro::Task<> older = m_store->loadCrossAlerts(first);
        QCoro::Task<> newer = m_store->loadCrossAlerts(last);
        EXPECT_TRUE(m_store->crossAlerts().isEmpty()) << "nothing of the year left stays";
        EXPECT_FALSE(m_store->crossReady());
        // Made after both calls, so that a signal sent while clearing is not counted as a
        // publication.
        QSignalSpy changed(m_store.get(), &AlertsScreenStore::crossAlertsChanged);
        TestSupport::await(std::move(older));
        // Awaiting the older load runs the event loop, where the newer one may finish and publish
        // too; these checks hold only while it has not.
        if (!newer.isReady()) {
            EXPECT_EQ(changed.count(), 0) << "the older computation publishes nothing";
            EXPECT_FALSE(m_store->crossReady());
        }
        TestSupport::await(std::move(newer));
        EXPECT_TRUE(m_store->crossReady());
        EXPECT_EQ(m_store->crossAlerts().size(), shown);
        EXPECT_FALSE(m_store->crossError().has_value());
    }
}

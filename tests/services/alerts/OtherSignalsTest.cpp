#include <gtest/gtest.h>

#include <QSignalSpy>

#include "models/alerts/AlertSettings.h"
#include "services/alerts/AlertCenter.h"
#include "services/alerts/AlertsScreenStore.h"
#include "support/SchoolFixture.h"
#include "support/TestSupport.h"

namespace {

class OtherSignalsTest : public SchoolFixture
{
protected:
    void SetUp() override
    {
        SchoolFixture::SetUp();
        m_year = addYear(QStringLiteral("2025-2026"), true);
        addPeriod(QStringLiteral("q1"), m_year, QStringLiteral("2025-09-01"), QStringLiteral("2026-01-31"));
        m_course = addCourse(m_year, QStringLiteral("Dessin"), QStringLiteral("DES"));
        m_other = addCourse(m_year, QStringLiteral("Histoire"), QStringLiteral("HIS"));
    }

    QString student(const QString& last, const QString& group)
    {
        const QString id = addStudent(last, QStringLiteral("Léa"), {});
        enrol(id, m_year, group);
        return id;
    }
    void graded(const QString& course, const QString& studentId, double score)
    {
        const QString evaluation = addEvaluation(course, QStringLiteral("Examen"), QStringLiteral("2025-10-01"));
        exec(QStringLiteral("INSERT INTO grades (id, evaluation_id, student_id, score, graded_at) VALUES (?, ?, ?, ?, "
                            "'2025-10-01T10:00:00Z')"),
            { Uuid::generate(), evaluation, studentId, score });
    }
    void attendance(const QString& studentId, int absent, int present)
    {
        for (int i = 0; i < absent + present; ++i) {
            const QString session = addSession(m_course, QStringLiteral("2025-10-10"), true, QStringLiteral("S"));
            exec(QStringLiteral(
                     "INSERT INTO attendance_records (id, session_id, student_id, status) VALUES (?, ?, ?, ?)"),
                { Uuid::generate(),
                    session,
                    studentId,
                    i < absent ? QStringLiteral("absent") : QStringLiteral("present") });
        }
    }
    void notes(const QString& studentId, int count)
    {
        for (int i = 0; i < count; ++i) {
            exec(QStringLiteral("INSERT INTO student_notes (id, student_id, content, created_at, type) VALUES (?, ?, "
                                "'n', '2020-01-01T08:00:00Z', 'concerning')"),
                { Uuid::generate(), studentId });
        }
    }
    OtherSignals read(const std::optional<QString>& group = std::nullopt)
    {
        const QString year = m_year;
        const AlertSettings::OtherThresholds t = AlertSettings::other(m_settings);
        return m_queue->readBlocking(
            [year, group, t](Database& db) { return OtherSignals::read(db, year, OptionFilter(), group, t); });
    }

    QString m_year;
    QString m_course;
    QString m_other;
};

} // namespace

TEST_F(OtherSignalsTest, ThresholdsAtTheirBoundAndStudentsAtRisk)
{
    const QString atThreshold = student(QStringLiteral("Pile"), QStringLiteral("BAC1"));
    graded(m_course, atThreshold, 10); // equal to 10 / 20: not listed
    attendance(atThreshold, 1, 4); // exactly 20 %: not listed
    notes(atThreshold, 3); // exactly 3: listed

    const QString weak = student(QStringLiteral("Faible"), QStringLiteral("BAC1"));
    graded(m_course, weak, 8);
    graded(m_other, weak, 6);
    attendance(weak, 2, 2);

    const OtherSignals s = read();
    ASSERT_EQ(s.lowGrade.size(), 2);
    EXPECT_EQ(s.lowGrade[0].courseName, QStringLiteral("Histoire")) << "lowest average first";
    EXPECT_EQ(s.lowGrade[0].subtitle(), QStringLiteral("Moy. 6.0 / 20 — Histoire"));
    ASSERT_EQ(s.absenteeism.size(), 1);
    EXPECT_EQ(s.absenteeism[0].subtitle(), QStringLiteral("Absence 50% (2/4 séances)"));
    ASSERT_EQ(s.atRisk.size(), 1);
    EXPECT_EQ(s.atRisk[0].studentId, weak);
    EXPECT_EQ(s.atRisk[0].subtitle(), QStringLiteral("Moy. 6.0 / 20 · Absence 50%"));
    ASSERT_EQ(s.concerningNotes.size(), 1);
    EXPECT_EQ(s.concerningNotes[0].subtitle(), QStringLiteral("3 observations préoccupantes"));
    EXPECT_EQ(s.concerningNotes[0].testKey, QStringLiteral("concerning-notes.") + atThreshold);
    // Each evaluation was graded for one of the two students expected.
    EXPECT_EQ(s.missingGrades.size(), 3);
    EXPECT_EQ(s.totalCount(), 8);
}

TEST_F(OtherSignalsTest, MissingGradesAndTheExactGroupFilter)
{
    const QString bare = student(QStringLiteral("Nu"), QStringLiteral("BAC1"));
    const QString lettered = student(QStringLiteral("Lettre"), QStringLiteral("BAC1A"));
    const QString evaluation = addEvaluation(m_course, QStringLiteral("Croquis"), QStringLiteral("2025-10-02"));
    exec(QStringLiteral("INSERT INTO grades (id, evaluation_id, student_id, score, graded_at) VALUES (?, ?, ?, 12, "
                        "'2025-10-02T10:00:00Z')"),
        { Uuid::generate(), evaluation, bare });
    OtherSignals s = read();
    ASSERT_EQ(s.missingGrades.size(), 1);
    EXPECT_EQ(s.missingGrades[0].subtitle(), QStringLiteral("1 note manquante — Dessin"));
    EXPECT_EQ(s.missingGrades[0].title(), QStringLiteral("Croquis"));
    // BAC1 selects only the bare group, not its lettered groups.
    EXPECT_TRUE(read(QStringLiteral("BAC1")).missingGrades.isEmpty());
    EXPECT_EQ(read(QStringLiteral("BAC1A")).missingGrades.size(), 1);
    Q_UNUSED(lettered);
}

TEST_F(OtherSignalsTest, ANewerLoadOutdatesAnOlderOne)
{
    const QString weak = student(QStringLiteral("Faible"), QStringLiteral("BAC1"));
    graded(m_course, weak, 12);
    AlertCenter::Dependencies centerDeps;
    centerDeps.queue = fixedQueue(*m_queue);
    centerDeps.settings = &m_settings;
    AlertCenter center(std::move(centerDeps));
    AlertsScreenStore::Dependencies deps;
    deps.queue = fixedQueue(*m_queue);
    deps.settings = &m_settings;
    deps.center = &center;
    AlertsScreenStore store(std::move(deps));
    QSignalSpy published(&store, &AlertsScreenStore::otherSignalsChanged);

    QCoro::Task<> older = store.loadSignals(m_year); // 12 is not below 10
    m_settings.setDouble(QString::fromLatin1(AlertSettings::gradeThreshold), 15.0);
    QCoro::Task<> newer = store.loadSignals(m_year);
    TestSupport::await(std::move(older));
    if (!newer.isReady()) { // the newer read may have ended too while the older was awaited
        EXPECT_EQ(published.count(), 0);
        EXPECT_TRUE(store.isLoading()) << "the newer load is still running";
    }
    TestSupport::await(std::move(newer));
    EXPECT_EQ(published.count(), 1) << "the older load never publishes";
    EXPECT_FALSE(store.isLoading());
    EXPECT_EQ(store.otherSignals().lowGrade.size(), 1);
    EXPECT_EQ(store.presentGroups(), QSet<ClassGroup>({ ClassGroup::bac1() }));
}

// An evaluation whose maximum is not above 0 gives no average: a negative maximum
// would turn every score into a negative average, listed as low and at risk.
TEST_F(OtherSignalsTest, EvaluationsWithoutAPositiveMaximumGiveNoAverage)
{
    const QString absent = student(QStringLiteral("Absent"), QStringLiteral("BAC1"));
    attendance(absent, 3, 1);
    for (const double maximum : { -20.0, 0.0 }) {
        graded(m_course, absent, 15);
        exec(QStringLiteral("UPDATE evaluations SET max_score = ? WHERE max_score = 20"), { maximum });
    }
    OtherSignals s = read();
    EXPECT_TRUE(s.lowGrade.isEmpty());
    EXPECT_TRUE(s.atRisk.isEmpty());
    ASSERT_EQ(s.absenteeism.size(), 1);

    // Beside them an evaluation out of 20 alone makes the average.
    graded(m_other, absent, 6);
    s = read();
    ASSERT_EQ(s.lowGrade.size(), 1);
    EXPECT_EQ(s.lowGrade[0].average, 6.0);
    ASSERT_EQ(s.atRisk.size(), 1);
    EXPECT_EQ(s.atRisk[0].average, 6.0);
}

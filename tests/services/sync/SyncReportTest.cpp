#include <gtest/gtest.h>

#include <QJsonDocument>

#include "services/sync/SyncExchange.h"
#include "services/sync/SyncReport.h"
#include "services/sync/SyncReportReach.h"
#include "support/SchoolFixture.h"
#include "support/TestSupport.h"

namespace {

using Section = SyncReport::Section;
using Change = SyncReport::Change;

TEST(SyncReportTest, ChangesGatherUnderTheirRecordAndSummariseInTableOrder)
{
    SyncReport report;
    report.add(Section::received,
        "students",
        "73310000-0000-0000-0000-000000000000",
        SyncReport::placeholderLabel(),
        std::nullopt,
        Change::child("student_notes"));
    report.add(Section::received,
        "students",
        "73310000-0000-0000-0000-000000000000",
        "Léa Dubois",
        std::nullopt,
        Change::child("student_notes"));
    report.add(Section::received,
        "students",
        "73310000-0000-0000-0000-000000000000",
        SyncReport::placeholderLabel(),
        std::nullopt,
        Change::child("student_enrollments"));
    report.add(Section::deleted,
        "students",
        "73310000-0000-0000-0000-000000000000",
        "Léa Dubois",
        std::nullopt,
        Change::itself(true));
    ASSERT_EQ(report.entries.size(), 2);
    EXPECT_EQ(report.entries.at(0).label, QStringLiteral("Léa Dubois"));
    EXPECT_EQ(
        SyncReport::detail(report.entries.at(0)), std::optional<QString>(QStringLiteral("1 inscription, 2 remarques")));
    EXPECT_TRUE(report.entries.at(1).parentRemoved);
    EXPECT_FALSE(SyncReport::detail(report.entries.at(1)));

    SyncReport courses;
    courses.add(Section::received,
        "courses",
        "63310000-0000-0000-0000-000000000000",
        "Cours INF1 · Algo",
        std::nullopt,
        Change::child("teaching_schedule_slots"));
    courses.add(Section::received,
        "courses",
        "63310000-0000-0000-0000-000000000000",
        "Cours INF1 · Algo",
        std::nullopt,
        Change::child("teaching_schedule_slots"));
    courses.add(Section::received,
        "courses",
        "63310000-0000-0000-0000-000000000000",
        "Cours INF1 · Algo",
        std::nullopt,
        Change::linkSet("course_teachers"));
    courses.fullPull = 120;
    courses.error = QStringLiteral("panne");
    report.merge(courses);
    report.merge(courses);
    EXPECT_EQ(report.fullPull, 240);
    EXPECT_EQ(report.error, std::optional<QString>(QStringLiteral("panne")));
    const QList<SyncReport::Entry> lines = report.lines();
    EXPECT_EQ(lines.at(0).table, QStringLiteral("courses")); // courses come before students
    EXPECT_EQ(
        SyncReport::detail(lines.at(0)), std::optional<QString>(QStringLiteral("4 créneaux, enseignants modifiés")));
}

TEST(SyncReportTest, TextsOfChildrenLabelsAndDates)
{
    const struct
    {
        QString table;
        int count;
        QString text;
    } children[] = {
        { "grades", 1, "1 note" },
        { "grades", 0, "0 note" },
        { "grades", 2, "2 notes" },
        { "year_level_groups", 1, "Groupes par niveau" },
        { "year_level_groups", 4, "Groupes par niveau (4)" },
        { "alert_events", 2, "2 suivis d'alerte" },
        { "rooms", 3, "3 modifications" },
    };
    for (const auto& c : children) {
        EXPECT_EQ(SyncReportRules::childText(c.table, c.count), c.text);
    }
    auto name = [](const QString& first, const QString& last) { return first + QLatin1Char(' ') + last; };
    EXPECT_EQ(
        SyncReportRules::label(
            "attendance_sessions", { QStringLiteral("CHI1"), QStringLiteral("2025-02-03"), QStringLiteral("1") }, name),
        QStringLiteral("Séance CHI1 · 3 févr. 2025 (examen)"));
    EXPECT_EQ(SyncReportRules::label(
                  "attendance_sessions", { QStringLiteral("CHI1"), std::nullopt, QStringLiteral("0") }, name),
        QStringLiteral("Séance CHI1 · "));
    EXPECT_EQ(SyncReportRules::label("evaluations", { QStringLiteral("Examen"), QStringLiteral("CHI1") }, name),
        QStringLiteral("Évaluation « Examen » · CHI1"));
    EXPECT_EQ(SyncReportRules::label("courses", {}, name), SyncReport::placeholderLabel());
    EXPECT_EQ(SyncReportRules::shortDate(QStringLiteral("2025-13-40")), QStringLiteral("2025-13-40"));
    EXPECT_EQ(SyncReportRules::parentColumnSQL("grades"),
        std::optional<QString>(QStringLiteral("SELECT \"evaluation_id\" FROM \"grades\" WHERE id = ?")));
    EXPECT_FALSE(SyncReportRules::target("grades", "67310000-0000-0000-0000-000000000000"));
    EXPECT_EQ(SyncReportRules::target("attendance_sessions", "61310000-0000-0000-0000-000000000000"),
        (ReportTarget { ReportTarget::Kind::session, "61310000-0000-0000-0000-000000000000" }));
}

class SyncReportApplyTest : public SchoolFixture
{
};

// What the apply reports: a child row under its parent record, a row of a table without
// a label as the neutral line, and a full pull only counted.
TEST_F(SyncReportApplyTest, AppliedRowsRollUpToTheirRecords)
{
    const QString year = addYear(QStringLiteral("2025-2026"), true);
    const QString course = addCourse(year, QStringLiteral("Chimie"), QStringLiteral("CHI1"));
    exec(QStringLiteral("INSERT INTO evaluations (id, course_id, name, eval_type) VALUES "
                        "('65310000-0000-0000-0000-000000000000', ?, 'Examen', 'formal')"),
        { course });
    const QString student = addStudent(QStringLiteral("Dubois"), QStringLiteral("Léa"), QVariant());
    exec(QStringLiteral("DELETE FROM sync_outbox"));
    ServerChanges changes = ServerChanges::fromJson(QJsonDocument::fromJson(QStringLiteral(R"({"rows": {"grades": [
        {"id": "67310000-0000-0000-0000-000000000000", "evaluation_id": "65310000-0000-0000-0000-000000000000", "student_id": "%1", "score": 12, "graded_at": "2025-10-01"}]}})")
                                                                                .arg(student)
                                                                                .toUtf8())
                                                        .object());
    const auto delta = m_queue->writeBlocking(
        [changes](Database& db) { return SyncExchange::apply(db, changes, 7, false, std::nullopt, false, {}); });
    ASSERT_EQ(delta.report.entries.size(), 1);
    const SyncReport::Entry& entry = delta.report.entries.first();
    EXPECT_EQ(entry.table, QStringLiteral("evaluations"));
    EXPECT_EQ(entry.label, QStringLiteral("Évaluation « Examen » · CHI1"));
    EXPECT_EQ(entry.children.value(QStringLiteral("grades")), 1);
    EXPECT_EQ(
        value(QStringLiteral("SELECT value FROM sync_state WHERE key = 'cursor'")).toString(), QStringLiteral("7"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sync_outbox")), 0);

    const auto full = m_queue->writeBlocking([changes](Database& db) {
        return SyncExchange::apply(db, changes, 9007199254740993LL, true, std::nullopt, false, {});
    });
    EXPECT_TRUE(full.report.entries.isEmpty());
    EXPECT_EQ(full.report.fullPull, 1);
    EXPECT_EQ(value(QStringLiteral("SELECT value FROM sync_state WHERE key = 'cursor'")).toString(),
        QStringLiteral("9007199254740993"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sync_state WHERE key = 'full_next'")), 0);
}

TEST_F(SyncReportApplyTest, ReasonsSayWhyALineCannotOpen)
{
    const QString year = addYear(QStringLiteral("2024-2025"), false);
    const QString shown = addYear(QStringLiteral("2025-2026"), true);
    const QString enrolled = addStudent(QStringLiteral("Martin"), QStringLiteral("Paul"), QVariant());
    enrol(enrolled, year, QVariant());
    const QString alone = addStudent(QStringLiteral("Petit"), QStringLiteral("Anne"), QVariant());
    const QString here = addStudent(QStringLiteral("Grand"), QStringLiteral("Luc"), QVariant());
    enrol(here, shown, QVariant());
    const ReportTarget gone { ReportTarget::Kind::course, QStringLiteral("absent") };
    const ReportTarget other { ReportTarget::Kind::student, enrolled };
    const ReportTarget none { ReportTarget::Kind::student, alone };
    const ReportTarget hidden { ReportTarget::Kind::student, here };
    const auto reasons
        = TestSupport::await(SyncReportReach::reasons(fixedQueue(*m_queue), { gone, other, none, hidden }, shown));
    EXPECT_EQ(reasons.value(gone), QStringLiteral("N'existe plus sur cet ordinateur"));
    EXPECT_EQ(reasons.value(other),
        QStringLiteral("De l'année 2024-2025 — choisissez-la dans la barre d'outils pour l'ouvrir"));
    EXPECT_EQ(reasons.value(none), QStringLiteral("Aucune inscription, dans aucune année académique"));
    EXPECT_EQ(reasons.value(hidden),
        QStringLiteral("Option désactivée dans « Options actives » (Préférences › Mon institution)"));
}

} // namespace

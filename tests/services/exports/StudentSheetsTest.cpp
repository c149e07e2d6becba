/*
 * Tests one student's attendance and grade sheets from two sides. The loading tests seed the
 * database through the fixture, read a sheet back through the queue with attendance() or grades(),
 * and match its lines by the ids the builders returned. The others need no rows: they build lines
 * in memory or call the static helpers with tables of inputs and expected texts. Line order is
 * part of what is checked, so seeding order and dates matter.
 */
#include <gtest/gtest.h>

#include "models/programme/OptionFilter.h"
#include "services/exports/StudentAttendanceSheet.h"
#include "services/exports/StudentGradeSheet.h"
#include "services/exports/StudentSheetFixture.h"

namespace {

QStringList repeat(const QString& status, int n)
{
    return QStringList(n, status);
}

} // namespace

class StudentSheetsTest : public StudentSheetFixture
{
protected:
    // A year limits the sheet to that year, and std::nullopt lifts the limit. The lambda may
    // capture by reference because readBlocking hands back the finished sheet before this method
    // returns.
    StudentAttendanceSheet attendance(const QString& student, const std::optional<QString>& year)
    {
        return m_queue->readBlocking(
            [&](Database& db) { return StudentAttendanceSheet::load(student, year, OptionFilter::unfiltered(), db); });
    }
    StudentGradeSheet grades(const QString& student, const std::optional<QString>& year)
    {
        return m_queue->readBlocking(
            [&](Database& db) { return StudentGradeSheet::load(student, year, OptionFilter::unfiltered(), db); });
    }
};

TEST_F(StudentSheetsTest, AttendanceLoadsTheYearWindowNewestFirst)
{
    const QString student = addStudent(QStringLiteral("Dubois"), QStringLiteral("Léa"), QVariant());
    const QString other = addStudent(QStringLiteral("Autre"), QStringLiteral("Tom"), QVariant());
    const QString course = addCourse(m_year, QStringLiteral("Dessin"), QStringLiteral("DES"));
    const QString early = addMark(student, course, QStringLiteral("2025-09-02"), QStringLiteral("present"));
    const QString late
        = addMark(student, course, QStringLiteral("2026-03-10"), QStringLiteral("late"), QStringLiteral("TP"));
    // The course belongs to m_year, so only the date can keep this mark out: it lies before
    // 2025-09-01, the start of the first period.
    addMark(student, course, QStringLiteral("2024-10-01"), QStringLiteral("absent")); // before the year
    addMark(other, course, QStringLiteral("2025-10-01"), QStringLiteral("absent"));

    const StudentAttendanceSheet inYear = attendance(student, m_year);
    // Stops the test here on a wrong count, since the at() calls below need both lines to exist.
    ASSERT_EQ(inYear.lines.size(), 2);
    EXPECT_EQ(inYear.lines.at(0).id, late);
    EXPECT_EQ(inYear.lines.at(0).sessionLabel, QStringLiteral("TP"));
    EXPECT_EQ(inYear.lines.at(0).courseCode, QStringLiteral("DES"));
    EXPECT_EQ(inYear.lines.at(1).id, early);
    EXPECT_EQ(inYear.lines.at(1).comment, QString()) << "NULL reads as empty text";

    // The two marks of the year plus the one of 2024; the other student's mark stays out even
    // without a year.
    EXPECT_EQ(attendance(student, std::nullopt).lines.size(), 3) << "no year: every mark";
    EXPECT_TRUE(attendance(student, m_lastYear).lines.isEmpty()) << "a year without periods gives nothing";
}

// The rate is present plus late over all marks that are not excused. In the first case that is (2
// + 1) / (5 - 1) = 0.75, and in the second (6 + 1) / (11 - 2) = 7/9, shown as 78 %. One presence
// in eight gives 12.5 %, shown as 13 %.
TEST_F(StudentSheetsTest, AttendanceFigures)
{
    // No rate differs from a rate of zero. With only excused marks, or none, nothing is left to
    // divide by and the rate line disappears from the summary. An unknown status still counts in
    // the divisor, so it gives 0 / 1 = 0, yet it has no place in the breakdown. Statuses with a
    // count of zero are left out of the breakdown, and plurals start at two.
    struct Case
    {
        QStringList statuses;
        std::optional<double> rate;
        int excused;
        std::optional<QString> breakdown;
        QStringList summary;
    };
    const QString present = QStringLiteral("present");
    const QList<Case> cases = {
        { { present, present, QStringLiteral("late"), QStringLiteral("absent"), QStringLiteral("excused") },
            0.75,
            1,
            QStringLiteral("2 présences · 1 retard · 1 absence · 1 excusé"),
            { QStringLiteral("Taux de présence (1 excusé) : 75 %"),
                QStringLiteral("2 présences · 1 retard · 1 absence · 1 excusé") } },
        { repeat(present, 6)
                + QStringList { QStringLiteral("late"),
                    QStringLiteral("absent"),
                    QStringLiteral("absent"),
                    QStringLiteral("excused"),
                    QStringLiteral("excused") },
            7.0 / 9.0,
            2,
            QStringLiteral("6 présences · 1 retard · 2 absences · 2 excusés"),
            { QStringLiteral("Taux de présence (2 excusés) : 78 %"),
                QStringLiteral("6 présences · 1 retard · 2 absences · 2 excusés") } },
        { QStringList { present } + repeat(QStringLiteral("absent"), 7),
            0.125,
            0,
            QStringLiteral("1 présence · 7 absences"),
            { QStringLiteral("Taux de présence : 13 %"), QStringLiteral("1 présence · 7 absences") } },
        { repeat(QStringLiteral("excused"), 2),
            std::nullopt,
            2,
            QStringLiteral("2 excusés"),
            { QStringLiteral("2 excusés") } },
        { {}, std::nullopt, 0, std::nullopt, {} },
        { { QStringLiteral("unknown") }, 0.0, 0, std::nullopt, { QStringLiteral("Taux de présence : 0 %") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statuses.join(QLatin1Char(',')).toStdString());
        StudentAttendanceSheet sheet;
        // Only the status is filled in, so the summary has to come from the statuses alone.
        for (const QString& status : c.statuses) {
            StudentAttendanceSheet::Line line;
            line.status = status;
            sheet.lines.append(line);
        }
        const auto rate = StudentAttendanceSheet::rate(c.statuses);
        // Both sides must agree on having a value before *c.rate is read below.
        ASSERT_EQ(rate.has_value(), c.rate.has_value());
        if (rate) {
            EXPECT_DOUBLE_EQ(*rate, *c.rate);
        }
        EXPECT_EQ(StudentAttendanceSheet::excusedCount(c.statuses), c.excused);
        EXPECT_EQ(StudentAttendanceSheet::breakdown(c.statuses), c.breakdown);
        EXPECT_EQ(sheet.summary(), c.summary);
    }
}

TEST_F(StudentSheetsTest, RegisterOrderAndFrenchDates)
{
    StudentAttendanceSheet sheet;
    const auto line = [](const QString& id, const QString& date, const QString& code) {
        StudentAttendanceSheet::Line l;
        l.id = id;
        l.date = date;
        l.courseCode = code;
        return l;
    };
    // Given out of order on purpose. The register runs by date, then course code, then id: "c"
    // comes first through course A, "a" and "z" share date and course and fall back on the id, and
    // "b" is a day later.
    sheet.lines = { line(QStringLiteral("b"), QStringLiteral("2025-10-02"), QStringLiteral("B")),
        line(QStringLiteral("z"), QStringLiteral("2025-10-01"), QStringLiteral("B")),
        line(QStringLiteral("a"), QStringLiteral("2025-10-01"), QStringLiteral("B")),
        line(QStringLiteral("c"), QStringLiteral("2025-10-01"), QStringLiteral("A")) };
    QStringList ids;
    for (const auto& l : sheet.registerOrder()) {
        ids.append(l.id);
    }
    EXPECT_EQ(
        ids, (QStringList { QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("z"), QStringLiteral("b") }));

    // A date is turned round only when it has three parts. "2025-02" has two and comes back
    // unchanged, while the doubled dash in "2025--02-01" adds no part, so that text still gives
    // 01/02/2025.
    const QList<std::pair<QString, QString>> dates = {
        { QStringLiteral("2025-02-01"), QStringLiteral("01/02/2025") },
        { QString(), QString() },
        { QStringLiteral("2025-02"), QStringLiteral("2025-02") },
        { QStringLiteral("2025--02-01"), QStringLiteral("01/02/2025") },
    };
    for (const auto& [in, out] : dates) {
        EXPECT_EQ(StudentAttendanceSheet::frenchDate(in), out) << in.toStdString();
    }
}

TEST_F(StudentSheetsTest, GradeCommentsJoinGroupAndPersonalParts)
{
    const QString student = addStudent(QStringLiteral("Dubois"), QStringLiteral("Léa"), QVariant());
    const QString mate = addStudent(QStringLiteral("Martin"), QStringLiteral("Zoé"), QVariant());
    const QString course = addCourse(m_year, QStringLiteral("Dessin"), QStringLiteral("DES"));
    const QString plain = addEvaluation(course, QStringLiteral("Croquis"), QStringLiteral("2025-10-01"));
    const QString both = addGrade(plain, student, 12, QStringLiteral("Bien"), QStringLiteral("À revoir"));
    const QString group = addEvaluation(course, QStringLiteral("Projet"), QStringLiteral("2025-11-01"));
    // The classmate's group exists so that the student's own unnamed group is the second of the
    // evaluation, which yields "Groupe 2" below.
    addGroup(QStringLiteral("g1"), group, { mate });
    addGroup(QStringLiteral("g2"), group, { student }, QVariant(), QStringLiteral("Bon travail"));
    const QString grouped = addGrade(group, student, 15, QStringLiteral("Précis"));
    const QString named = addEvaluation(course, QStringLiteral("Maquette"), QStringLiteral("2025-12-01"));
    // Here the only comment is the group's private one, and the grade itself has none. The line
    // must still be marked private.
    addGroup(
        QStringLiteral("g3"), named, { student }, QStringLiteral("Équipe rouge"), QVariant(), QStringLiteral("Secret"));
    const QString secret = addGrade(named, student, 9);
    const QString undated = addEvaluation(course, QStringLiteral("Oral"), QVariant());
    const QString noDate = addGrade(undated, student, 5);

    // Lines come newest first by evaluation date: Maquette in December, Projet in November,
    // Croquis in October.
    const StudentGradeSheet inYear = grades(student, m_year);
    ASSERT_EQ(inYear.lines.size(), 3) << "the undated evaluation is outside every year";
    EXPECT_EQ(inYear.lines.at(0).id, secret);
    EXPECT_EQ(inYear.lines.at(0).comment, QStringLiteral("Équipe rouge · Secret"));
    EXPECT_TRUE(inYear.lines.at(0).commentIsPrivate) << "a private group comment marks the line";
    EXPECT_EQ(inYear.lines.at(1).id, grouped);
    // The group part comes first, its name and comment joined by a dot, then a dash and the
    // student's own comment. Within one part, a private comment stands before the public one,
    // separated by a bar, as the Croquis line shows.
    EXPECT_EQ(inYear.lines.at(1).comment, QStringLiteral("Groupe 2 · Bon travail — Précis"));
    EXPECT_FALSE(inYear.lines.at(1).commentIsPrivate);
    EXPECT_EQ(inYear.lines.at(2).id, both);
    EXPECT_EQ(inYear.lines.at(2).comment, QStringLiteral("À revoir | Bien"));
    EXPECT_TRUE(inYear.lines.at(2).commentIsPrivate);
    EXPECT_EQ(inYear.lines.at(2).max, 20);
    EXPECT_EQ(inYear.lines.at(2).coefficient, 1);

    // Without a year the undated evaluation joins the other three, and it sorts after all dated
    // ones.
    const StudentGradeSheet all = grades(student, std::nullopt);
    ASSERT_EQ(all.lines.size(), 4);
    EXPECT_EQ(all.lines.last().id, noDate) << "undated last";
    EXPECT_FALSE(all.lines.last().date.has_value());
}

TEST_F(StudentSheetsTest, NumberTexts)
{
    // Whole numbers lose their decimals, other values keep a point and no trailing zeros, and
    // negative zero must not show its sign.
    const QList<std::pair<double, QString>> cases = {
        { 15.0, QStringLiteral("15") },
        { 7.25, QStringLiteral("7.25") },
        { -3.0, QStringLiteral("-3") },
        { -0.0, QStringLiteral("0") },
        { 0.1, QStringLiteral("0.1") },
        { 12.5, QStringLiteral("12.5") },
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(StudentGradeSheet::number(value), text) << value;
    }
}

#pragma once

#include "models/reports/ReportDraft.h"
#include "support/SchoolFixture.h"

// A small school whose report answers are worked out by hand in the tests.
//
// Years: A 2024-2025 (Q1 2024-09-01..2025-01-31, Q2 2025-02-01..2025-06-30), B 2025-2026
// (Q1 2025-09-01..2026-01-31, Q2 2026-02-01..2026-06-30), C 2026-2027 (Q1 from 2026-09-01).
// Courses: math (taught by Terry in B) and one whose name is an SQL injection, linked to
// option 2.
//
//   student        option  enrolments                 grades (evaluation: score)
//   Ana            1       A BAC1A, B BAC2A, C BAC3   e1 14, e2 8, e3 16, e0 10, eZero 5
//   Ben            2       B BAC2B                    e1 10, e3 12, eNoDate 6
//   Chloé ("Clo")  none    B BAC1                     e2 9
//   Dan (archived) 1       B BAC2A                    e1 18
//   Eve            1       none                       e1 20
//   Gus            2       B no group                 none
//
// Evaluations: e1 math formal 2025-10-10; e2 math informal 2026-03-01 (out of 10);
// e3 hostile formal 2025-11-15; eNoDate math formal without date; e0 math formal
// 2024-10-01; eZero math formal 2025-10-20 whose maximum is 0.
// Attendance (math): s1 2025-10-01, s2 2025-10-08, s3 2026-03-03.
//   Ana: s1 present, s2 absent, s3 late. Ben: s1 late, s2 excused. Chloé: s1 excused.
//   Dan: s1 absent.
class ReportSchool : public SchoolFixture
{
protected:
    static QString hostile() { return QStringLiteral("'; DROP TABLE students; --"); }

    void SetUp() override
    {
        SchoolFixture::SetUp();
        yearA = addYear(QStringLiteral("2024-2025"), false);
        yearB = addYear(QStringLiteral("2025-2026"), true);
        yearC = addYear(QStringLiteral("2026-2027"), false);
        periodAQ1 = addNamedPeriod(yearA, "Q1", "2024-09-01", "2025-01-31");
        addNamedPeriod(yearA, "Q2", "2025-02-01", "2025-06-30");
        periodBQ1 = addNamedPeriod(yearB, "Q1", "2025-09-01", "2026-01-31");
        periodBQ2 = addNamedPeriod(yearB, "Q2", "2026-02-01", "2026-06-30");
        addNamedPeriod(yearC, "Q1", "2026-09-01", "2027-01-31");

        math = addCourse(yearB, QStringLiteral("Mathématiques"), QStringLiteral("MATH"));
        injected = addCourse(yearB, hostile(), QStringLiteral("INJ"));
        exec(QStringLiteral("INSERT INTO course_branches (course_id, branch_id, branch_code) VALUES (?, 2, 'O2')"),
            { injected });
        terry = addTeacher(QStringLiteral("Terry"), QStringLiteral("Prof"));
        link(math, terry, yearB, QStringLiteral("titulaire"));

        ana = addStudent(QStringLiteral("Ana"), QStringLiteral("Anne"), 1);
        ben = addStudent(QStringLiteral("Ben"), QStringLiteral("Benoît"), 2);
        chloe = addStudent(QStringLiteral("Chloé"), QStringLiteral("Chloé"), QVariant());
        exec(QStringLiteral("UPDATE students SET chosen_first_name = '  Clo ' WHERE id = ?"), { chloe });
        dan = addStudent(QStringLiteral("Dan"), QStringLiteral("Daniel"), 1, true);
        eve = addStudent(QStringLiteral("Eve"), QStringLiteral("Eva"), 1);
        gus = addStudent(QStringLiteral("Gus"), QStringLiteral("Gustave"), 2);
        enrol(ana, yearA, QStringLiteral("BAC1A"));
        enrol(ana, yearB, QStringLiteral("BAC2A"));
        enrol(ana, yearC, QStringLiteral("BAC3"));
        enrol(ben, yearB, QStringLiteral("BAC2B"));
        enrol(chloe, yearB, QStringLiteral("BAC1"));
        enrol(dan, yearB, QStringLiteral("BAC2A"));
        enrol(gus, yearB, QVariant());

        const QString e1 = evaluation(math, "formal", "2025-10-10", 20);
        const QString e2 = evaluation(math, "informal", "2026-03-01", 10);
        const QString e3 = evaluation(injected, "formal", "2025-11-15", 20);
        const QString eNoDate = evaluation(math, "formal", QVariant(), 20);
        const QString e0 = evaluation(math, "formal", "2024-10-01", 20);
        const QString eZero = evaluation(math, "formal", "2025-10-20", 0);
        grade(e1, ana, 14);
        grade(e2, ana, 8);
        grade(e3, ana, 16);
        grade(e0, ana, 10);
        grade(eZero, ana, 5);
        grade(e1, ben, 10);
        grade(e3, ben, 12);
        grade(eNoDate, ben, 6);
        grade(e2, chloe, 9);
        grade(e1, dan, 18);
        grade(e1, eve, 20);

        const QString s1 = addSession(math, QStringLiteral("2025-10-01"), true, QStringLiteral("S1"));
        const QString s2 = addSession(math, QStringLiteral("2025-10-08"), false, QStringLiteral("S2"));
        const QString s3 = addSession(math, QStringLiteral("2026-03-03"), true, QStringLiteral("S3"));
        record(s1, ana, "present");
        record(s2, ana, "absent");
        record(s3, ana, "late");
        record(s1, ben, "late");
        record(s2, ben, "excused");
        record(s1, chloe, "excused");
        record(s1, dan, "absent");
    }

    QString evaluation(const QString& course, const char* type, const QVariant& date, double max)
    {
        const QString id = Uuid::generate();
        exec(QStringLiteral("INSERT INTO evaluations (id, course_id, name, eval_type, date, max_score) VALUES "
                            "(?, ?, 'E', ?, ?, ?)"),
            { id, course, QLatin1String(type), date, max });
        return id;
    }
    void grade(const QString& evaluation, const QString& student, double score)
    {
        exec(QStringLiteral("INSERT INTO grades (id, evaluation_id, student_id, score, graded_at) VALUES (?, ?, ?, ?, "
                            "'2025-10-01T08:00:00Z')"),
            { Uuid::generate(), evaluation, student, score });
    }
    void record(const QString& session, const QString& student, const char* status)
    {
        exec(QStringLiteral("INSERT INTO attendance_records (id, session_id, student_id, status) VALUES (?, ?, ?, ?)"),
            { Uuid::generate(), session, student, QLatin1String(status) });
    }

    static ReportCriterion condition(CriterionAttribute attribute, CriterionOperator op, CriterionValue value)
    {
        ReportCriterion c = ReportCriterion::makeDefault(attribute);
        c.op = op;
        c.value = std::move(value);
        return c;
    }
    ReportCriterion inYear(const QString& year) const
    {
        return condition(CriterionAttribute::Year, CriterionOperator::Is, CriterionValue::yearId(year));
    }
    static Report makeReport(ReportMetricType metric,
        QList<ReportCriterion> criteria,
        std::optional<int> topN = std::nullopt,
        TopOrder order = TopOrder::Best,
        EvalTypeFilter filter = EvalTypeFilter::All)
    {
        ReportDraft draft;
        draft.name = QStringLiteral("Rapport");
        draft.metricType = metric;
        draft.criteria = std::move(criteria);
        draft.metricParams.evalTypeFilter = filter;
        draft.hasTopN = topN.has_value();
        draft.topN = topN.value_or(10);
        draft.topOrder = order;
        return draft.toReport(QStringLiteral("2025-10-01T08:00:00Z"));
    }

    QString yearA, yearB, yearC, periodAQ1, periodBQ1, periodBQ2;
    QString math, injected, terry;
    QString ana, ben, chloe, dan, eve, gus;
};

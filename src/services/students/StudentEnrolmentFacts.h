#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <QAnyStringView>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include "models/common/IdNumbers.h"
#include "models/programme/ClassGroup.h"
#include "models/students/StudentEnrollment.h"

class Database;

// The enrolment facts of every year: who is enrolled, in which group, on an annual
// path with which courses, and the outcome of the year with its comment. The outcomes
// and the enrolments are two halves, read apart or together, so that a failure of one
// read leaves the other.
//
// Each student id is held once, numbered (IdNumbers), and each year keeps a small value
// per student number: a school of a million and a half students takes some tens of
// bytes a student, not a hash entry and a copy of the id per year and per fact.
class StudentEnrolmentFacts
{
public:
    bool isEnrolled(const QString& studentId, const QString& yearId) const;
    std::optional<ClassGroup> classGroup(const QString& studentId, const QString& yearId) const;
    bool hasPAE(const QString& studentId, const QString& yearId) const;
    QSet<QString> pathCourseIds(const QString& studentId, const QString& yearId) const;
    EnrollmentOutcome outcome(const QString& studentId, const QString& yearId) const;
    QString outcomeComment(const QString& studentId, const QString& yearId) const;

    // How many (year, student) pairs hold each fact.
    struct Counts
    {
        qsizetype enrolled = 0;
        qsizetype groups = 0;
        qsizetype pae = 0;
        qsizetype paths = 0;
        qsizetype outcomes = 0;
        qsizetype comments = 0;
    };
    Counts counts() const;

    // The outcomes and comments are those of `other`.
    bool sameOutcomes(const StudentEnrolmentFacts& other) const;
    // The enrolments, groups, annual paths and their courses are those of `other`.
    bool sameEnrolments(const StudentEnrolmentFacts& other) const;
    // Take the outcomes, or the enrolments, of `other`, which keeps its own.
    void takeOutcomes(const StudentEnrolmentFacts& other) { m_outcomes = other.m_outcomes; }
    void takeEnrolments(const StudentEnrolmentFacts& other) { m_enrolments = other.m_enrolments; }

    // The outcomes and their comments alone (the rest left empty).
    static StudentEnrolmentFacts readOutcomes(Database& db);
    // The enrolments, their groups and annual paths alone (no outcome).
    static StudentEnrolmentFacts readEnrolments(Database& db);
    // Both in one pass, each enrolment's student id held once for both.
    static StudentEnrolmentFacts readAll(Database& db);

    // The facts as rows give them; the last row of a (year, student) pair counts.
    class Builder
    {
    public:
        Builder();
        ~Builder();
        Builder(const Builder&) = delete;
        Builder& operator=(const Builder&) = delete;
        // A group's number for addEnrolment, the same for equal groups.
        int groupNumber(const ClassGroup& group);
        // The student's number for the forms below that take one, so that a row's id is
        // looked up once for all of its facts.
        int studentNumber(QAnyStringView studentId);
        void addEnrolment(QAnyStringView yearId, int student, int group, bool pae);
        void addEnrolment(
            QAnyStringView yearId, QAnyStringView studentId, const std::optional<ClassGroup>& group, bool pae);
        // An empty comment is none.
        void addOutcome(QAnyStringView yearId, int student, EnrollmentOutcome outcome, const QString& comment);
        void addOutcome(
            QAnyStringView yearId, QAnyStringView studentId, EnrollmentOutcome outcome, const QString& comment);
        void addPathCourse(QAnyStringView yearId, QAnyStringView studentId, const QString& courseId);
        StudentEnrolmentFacts finish();

    private:
        struct Parts;
        std::unique_ptr<Parts> d;
    };

private:
    // By student number: 0 not enrolled, else kEnrolled, kPAE and the group's number
    // plus one above them.
    struct EnrolmentYear
    {
        QString year;
        QList<std::uint32_t> states;
        QHash<int, QSet<QString>> paths;
    };
    struct Enrolments
    {
        std::shared_ptr<const IdNumbers> ids;
        QList<ClassGroup> groups;
        QList<EnrolmentYear> years;
    };
    // By student number: 0 no outcome, else the outcome plus one.
    struct OutcomeYear
    {
        QString year;
        QList<std::uint8_t> outcomes;
        QHash<int, QString> comments;
    };
    struct Outcomes
    {
        std::shared_ptr<const IdNumbers> ids;
        QList<OutcomeYear> years;
    };

    std::uint32_t stateOf(const QString& studentId, const QString& yearId) const;
    const EnrolmentYear* enrolmentYear(const QString& yearId) const;
    const OutcomeYear* outcomeYear(const QString& yearId) const;

    Enrolments m_enrolments;
    Outcomes m_outcomes;
};

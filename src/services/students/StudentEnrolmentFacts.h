#pragma once

#include <optional>

#include <QHash>
#include <QSet>
#include <QString>

#include "models/programme/ClassGroup.h"
#include "models/students/StudentEnrollment.h"

class Database;

// The enrolment facts of every year: who is enrolled, in which group, on an annual
// path with which courses, and the outcome of the year with its comment. The outcomes
// and the enrolments are two reads, so that a failure of one leaves the other.
struct StudentEnrolmentFacts
{
    template <typename K, typename V> using PerYear = QHash<QString, QHash<K, V>>;

    PerYear<QString, EnrollmentOutcome> outcomes;
    PerYear<QString, QString> comments;
    QHash<QString, QSet<QString>> pae;
    QHash<QString, QSet<QString>> enrolled;
    PerYear<QString, ClassGroup> groups;
    PerYear<QString, QSet<QString>> paths;

    bool isEnrolled(const QString& studentId, const QString& yearId) const;
    std::optional<ClassGroup> classGroup(const QString& studentId, const QString& yearId) const;
    bool hasPAE(const QString& studentId, const QString& yearId) const;
    QSet<QString> pathCourseIds(const QString& studentId, const QString& yearId) const;
    EnrollmentOutcome outcome(const QString& studentId, const QString& yearId) const;
    QString outcomeComment(const QString& studentId, const QString& yearId) const;

    // The outcomes and comments are those of `other`.
    bool sameOutcomes(const StudentEnrolmentFacts& other) const;
    // The enrolments, groups, annual paths and their courses are those of `other`.
    bool sameEnrolments(const StudentEnrolmentFacts& other) const;

    // The outcomes and their comments alone (the rest left empty).
    static StudentEnrolmentFacts readOutcomes(Database& db);
    // The enrolments, their groups and annual paths alone (no outcome).
    static StudentEnrolmentFacts readEnrolments(Database& db);
    // Both in one pass, each enrolment's student id held once for all of them.
    static StudentEnrolmentFacts readAll(Database& db);
};

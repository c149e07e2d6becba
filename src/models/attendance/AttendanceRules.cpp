/*
 * Works out what attendance lists show: sessions grouped by course and filtered, the tone of a
 * session, deadlines in days, and trimmed or counted labels. The functions keep no state and take
 * today's date from the caller. Days held as texts are compared as texts, so both sides must use
 * the same sortable form.
 */
#include "models/attendance/AttendanceRules.h"

#include <algorithm>

#include <QHash>

#include "models/common/NumberTexts.h"
#include "platform/DateTexts.h"

namespace AttendanceRules {

namespace {

// The tab needs its own test because Unicode files it under control characters. The space category
// includes the no-break space but not line breaks.
bool isBlank(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

} // namespace

QString trimLabel(const QString& label)
{
    qsizetype start = 0;
    qsizetype end = label.size();
    while (start < end && isBlank(label.at(start))) {
        ++start;
    }
    while (end > start && isBlank(label.at(end - 1))) {
        --end;
    }
    return label.mid(start, end - start);
}

// Clamps in 64 bits before the cast, so a huge value cannot wrap round: nothing stored gives 7, 0
// gives 1 and 100 gives 60.
int deadlineDays(const std::optional<qint64>& stored)
{
    if (!stored) {
        return 7;
    }
    return static_cast<int>(std::clamp<qint64>(*stored, 1, 60));
}

QString overdueCutoff(int days, const QDate& today)
{
    return DateTexts::plainDay(today.addDays(-days));
}

// Negative for a day after today; 0 stands both for today and for a text that cannot be read as a
// day.
int daysSince(const QString& day, const QDate& today)
{
    const std::optional<QDate> date = DateTexts::parsePlainDay(day);
    if (!date || !today.isValid()) {
        return 0;
    }
    return static_cast<int>(date->daysTo(today));
}

// Sessions of an unknown course are dropped, and a course without sessions gets no group. When two
// courses share an id, the first one is used.
QList<CourseSessions> groupByCourse(const QList<AttendanceSession>& sessions, const QList<Course>& courses)
{
    QHash<QString, qsizetype> groupOf;
    QList<CourseSessions> groups;
    QHash<QString, const Course*> courseById;
    for (const Course& course : courses) {
        if (!courseById.contains(course.id)) {
            courseById.insert(course.id, &course);
        }
    }
    for (const AttendanceSession& session : sessions) {
        auto found = groupOf.constFind(session.courseId);
        if (found == groupOf.constEnd()) {
            const Course* course = courseById.value(session.courseId);
            if (!course) {
                continue;
            }
            found = groupOf.insert(session.courseId, groups.size());
            groups.append(CourseSessions { *course, {} });
        }
        groups[*found].sessions.append(session);
    }
    for (CourseSessions& group : groups) {
        std::stable_sort(group.sessions.begin(),
            group.sessions.end(),
            [](const AttendanceSession& a, const AttendanceSession& b) { return a.date < b.date; });
    }
    // Names are compared code point by code point, so "Zoologie" comes before "algèbre" and
    // "Écologie" after both. Normalising makes the composed and decomposed forms of "É" equal.
    // Courses with equal names keep the order in which their first sessions came.
    QList<QList<uint>> keys;
    keys.reserve(groups.size());
    QList<qsizetype> order(groups.size());
    for (qsizetype i = 0; i < groups.size(); ++i) {
        keys.append(groups.at(i).course.name.normalized(QString::NormalizationForm_C).toUcs4());
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(), [&keys](qsizetype a, qsizetype b) { return keys.at(a) < keys.at(b); });
    QList<CourseSessions> sorted;
    sorted.reserve(groups.size());
    for (qsizetype i : order) {
        sorted.append(std::move(groups[i]));
    }
    return sorted;
}

QList<CourseSessions> filterGroups(
    const QList<CourseSessions>& groups, const SessionListFilters& filters, const QString& today)
{
    QList<CourseSessions> kept;
    for (const CourseSessions& group : groups) {
        if (filters.courseId && group.course.id != *filters.courseId) {
            continue;
        }
        if (filters.myCoursesOnly && !filters.personalCourseIds.contains(group.course.id)) {
            continue;
        }
        if (!filters.toConfirmOnly) {
            kept.append(group);
            continue;
        }
        // With this filter a course stays in the list even when none of its sessions is left to
        // confirm.
        CourseSessions toConfirm { group.course, {} };
        for (const AttendanceSession& session : group.sessions) {
            if (!session.isConfirmed && session.date <= today) {
                toConfirm.sessions.append(session);
            }
        }
        kept.append(toConfirm);
    }
    return kept;
}

// The date is tested first, so a session after today is Future even when it is confirmed.
SessionTone toneOf(const AttendanceSession& session, const QString& today)
{
    if (session.date > today) {
        return SessionTone::Future;
    }
    if (session.isConfirmed) {
        return SessionTone::Confirmed;
    }
    return session.isExam ? SessionTone::Exam : SessionTone::Pending;
}

QString countLabel(int count)
{
    // French keeps the singular for 0 as well as 1; the plural starts at 2.
    return NumberTexts::integer(count) + (count < 2 ? QStringLiteral(" séance") : QStringLiteral(" séances"));
}

} // namespace AttendanceRules

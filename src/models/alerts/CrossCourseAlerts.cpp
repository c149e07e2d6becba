/*
 * Turns attendance marks, notes and grades into alerts about students, and decides for each alert
 * whether an earlier resolution still holds. `evaluate` first reduces the events to the latest one
 * per key, then hands that hash to four rule functions that append to one shared list, and sorts
 * the list at the end. The rules group their input as pointers into the caller's lists, so those
 * lists must stay unchanged until `evaluate` returns. Days are compared as texts, which works only
 * while they keep the zero-padded year-month-day form.
 */
#include "models/alerts/CrossCourseAlerts.h"

#include <algorithm>
#include <functional>
#include <utility>

#include <QHash>
#include <QMap>
#include <QTimeZone>

#include "platform/DateTexts.h"

namespace CrossCourseAlerts {

namespace {

const QString kAbsent = QStringLiteral("absent");
const QString kResolved = QStringLiteral("resolved");

// The system's time zone, taken once for the life of the process.
const QTimeZone& localZone()
{
    static const QTimeZone zone = QTimeZone::systemTimeZone();
    return zone;
}

// The zero padding makes text order equal date order: "2025-03-07" sorts before "2025-03-10",
// whereas "2025-3-7" would sort after "2025-3-10".
QString formatDay(const QDate& date)
{
    return QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
}

// The latest event of every key, among the events of the considered students.
QHash<QString, AlertEvent> latestEvents(const QSet<QString>& students, const QList<AlertEvent>& events)
{
    QHash<QString, AlertEvent> latest;
    for (const AlertEvent& event : events) {
        if (!students.contains(event.studentId)) {
            continue;
        }
        const QString k = key(event.studentId, event.rule, event.courseId);
        // An event replaces the kept one unless the kept one is strictly later, so of two events
        // at the same time the one further down the list wins.
        auto kept = latest.find(k);
        if (kept == latest.end()) {
            latest.insert(k, event);
        } else if (!isLater(kept->at, event.at)) {
            *kept = event;
        }
    }
    return latest;
}

// Whether an alert's latest "resolved" event still applies: `reopenedBy` looks for
// evidence after it (given the event and its day).
using ReopenTest = std::function<bool(const AlertEvent& event, const QString& resolutionDay)>;

// Only the latest event of a key counts: when its action is something other than "resolved", an
// older "resolved" one has no effect. Except for the notes, the rules test by day, so evidence
// dated on the day of the resolution does not undo it.
std::optional<AlertEvent> resolution(
    const QHash<QString, AlertEvent>& latest, const QString& k, const ReopenTest& reopenedBy)
{
    const auto found = latest.constFind(k);
    if (found == latest.constEnd() || found->action != kResolved) {
        return std::nullopt;
    }
    if (reopenedBy(*found, day(found->at))) {
        return std::nullopt;
    }
    return *found;
}

// The id is the same key that latestEvents files events under, which is what lets the rules look
// up a resolution by `alert.id`.
CrossAlert makeAlert(const QString& studentId, AlertRule rule, const std::optional<QString>& courseId)
{
    CrossAlert alert;
    alert.id = key(studentId, rule, courseId);
    alert.studentId = studentId;
    alert.rule = rule;
    alert.courseId = courseId;
    return alert;
}

// Gives at most one alert per student and course: a running series of absences takes precedence,
// and only without one are the absences counted period by period.
void absencesInOneCourse(const QSet<QString>& students,
    const QList<AttendanceMark>& attendance,
    const QHash<QString, AlertEvent>& latest,
    const AlertThresholds& thresholds,
    QList<CrossAlert>& out)
{
    // Pairs of student and course, in the order they first appear.
    QHash<std::pair<QString, QString>, int> pairIndex;
    QList<QList<const AttendanceMark*>> pairs;
    for (const AttendanceMark& mark : attendance) {
        if (!students.contains(mark.studentId)) {
            continue;
        }
        const std::pair<QString, QString> pair(mark.studentId, mark.courseId);
        auto found = pairIndex.find(pair);
        if (found == pairIndex.end()) {
            found = pairIndex.insert(pair, int(pairs.size()));
            pairs.emplaceBack();
        }
        pairs[*found].append(&mark);
    }
    for (QList<const AttendanceMark*>& marks : pairs) {
        // The sort must be stable: marks of one day keep their input order, so the last one read
        // counts as the newest.
        std::stable_sort(marks.begin(), marks.end(), [](const AttendanceMark* a, const AttendanceMark* b) {
            return a->date < b->date;
        });
        const QString& studentId = marks.first()->studentId;
        const QString& courseId = marks.first()->courseId;

        // The run of absences that ends with the newest mark, newest first.
        QList<const AttendanceMark*> series;
        // One mark of another status stops the walk: absent on 1 March, present on the 8th, absent
        // on the 15th and the 22nd gives a series of 2, not 3.
        for (auto it = marks.crbegin(); it != marks.crend() && (*it)->status == kAbsent; ++it) {
            series.append(*it);
        }
        if (series.size() >= thresholds.seriesLength) {
            CrossAlert alert = makeAlert(studentId, AlertRule::AbsenceSeries, courseId);
            alert.count = int(series.size());
            if (!series.isEmpty()) {
                alert.lastDate = series.first()->date;
            }
            // A resolution made on 10 March covers absences up to and including that day; one
            // dated the 11th in the series makes the alert unresolved again.
            alert.resolution = resolution(latest, alert.id, [&series](const AlertEvent&, const QString& r) {
                return std::any_of(
                    series.cbegin(), series.cend(), [&r](const AttendanceMark* m) { return m->date > r; });
            });
            out.append(std::move(alert));
            continue;
        }

        // The absences of each period, in the pair's order.
        QMap<QString, QList<const AttendanceMark*>> byPeriod;
        for (const AttendanceMark* mark : std::as_const(marks)) {
            // An absence without a period can be part of a series but is not counted here.
            if (mark->status == kAbsent && mark->periodId) {
                byPeriod[*mark->periodId].append(mark);
            }
        }
        // The period with the most absences wins, then the one whose last absence is newest; on a
        // full tie the smaller period id stays, as QMap walks its keys in order. With a
        // repeatedMax of 2, a period needs 3 absences to qualify.
        const QList<const AttendanceMark*>* chosen = nullptr;
        for (const QList<const AttendanceMark*>& absences : std::as_const(byPeriod)) {
            if (absences.size() <= thresholds.repeatedMax) {
                continue;
            }
            if (!chosen || absences.size() > chosen->size()
                || (absences.size() == chosen->size() && absences.last()->date > chosen->last()->date)) {
                chosen = &absences;
            }
        }
        if (!chosen) {
            continue;
        }
        CrossAlert alert = makeAlert(studentId, AlertRule::AbsencesRepeated, courseId);
        alert.count = int(chosen->size());
        alert.lastDate = chosen->last()->date;
        // Looks at the pair's absences in any period, so a new absence in another period ends the
        // resolution even though it is not part of `count`.
        alert.resolution = resolution(latest, alert.id, [&marks](const AlertEvent&, const QString& r) {
            return std::any_of(marks.cbegin(), marks.cend(), [&r](const AttendanceMark* m) {
                return m->status == kAbsent && m->date > r;
            });
        });
        out.append(std::move(alert));
    }
}

// Looks for absences in enough different courses within seven days, and gives at most one alert
// per student. Each day with an absence is tried as the last day of a window, since a window that
// qualifies can be moved back to end on an absence without losing any.
void absencesInOneWeek(const QSet<QString>& students,
    const QList<AttendanceMark>& attendance,
    const QHash<QString, AlertEvent>& latest,
    const AlertThresholds& thresholds,
    QList<CrossAlert>& out)
{
    QHash<QString, int> studentIndex;
    QList<QList<const AttendanceMark*>> byStudent;
    for (const AttendanceMark& mark : attendance) {
        if (mark.status != kAbsent || !students.contains(mark.studentId)) {
            continue;
        }
        auto found = studentIndex.find(mark.studentId);
        if (found == studentIndex.end()) {
            found = studentIndex.insert(mark.studentId, int(byStudent.size()));
            byStudent.emplaceBack();
        }
        byStudent[*found].append(&mark);
    }
    QHash<QString, QString> windowStarts; // a window's last day to its first
    const auto windowStart = [&windowStarts](const QString& last) {
        auto found = windowStarts.constFind(last);
        if (found == windowStarts.constEnd()) {
            // Six days back plus the last day itself make seven: the window ending on "2025-03-10"
            // starts on "2025-03-04".
            found = windowStarts.insert(last, addingDays(-6, last));
        }
        return *found;
    };
    // Each course's earliest absence day within the window from `first` to `last`.
    const auto firstByCourse
        = [](const QList<const AttendanceMark*>& absences, const QString& first, const QString& last) {
              QHash<QString, QString> earliest;
              for (const AttendanceMark* m : absences) {
                  if (m->date < first || m->date > last) {
                      continue;
                  }
                  auto found = earliest.find(m->courseId);
                  if (found == earliest.end()) {
                      earliest.insert(m->courseId, m->date);
                  } else if (m->date < *found) {
                      *found = m->date;
                  }
              }
              return earliest;
          };

    for (const QList<const AttendanceMark*>& absences : std::as_const(byStudent)) {
        const QString& studentId = absences.first()->studentId;
        const QString k = key(studentId, AlertRule::AbsencesWeek, std::nullopt);
        // Reopening takes a full window made of absences after the resolution day alone. With
        // weekCourses at 3 and a resolution on 7 March, two courses missed on the 8th are not
        // enough, even if a third was missed on the 6th.
        const std::optional<AlertEvent> kept = resolution(latest, k, [&](const AlertEvent&, const QString& r) {
            QList<const AttendanceMark*> later;
            for (const AttendanceMark* m : absences) {
                if (m->date > r) {
                    later.append(m);
                }
            }
            QSet<QString> seen;
            for (const AttendanceMark* m : std::as_const(later)) {
                if (seen.contains(m->date)) {
                    continue;
                }
                seen.insert(m->date);
                if (firstByCourse(later, windowStart(m->date), m->date).size() >= thresholds.weekCourses) {
                    return true;
                }
            }
            return false;
        });

        QStringList candidates;
        {
            QSet<QString> seen;
            for (const AttendanceMark* m : absences) {
                if (!seen.contains(m->date)) {
                    seen.insert(m->date);
                    candidates.append(m->date);
                }
            }
        }
        std::sort(candidates.begin(), candidates.end(), std::greater<QString>());
        // While the resolution holds, windows ending on or before its day are tried first, so the
        // alert keeps describing the absences that were resolved. Later windows serve only if none
        // of those qualifies; both halves stay newest first.
        if (kept) {
            const QString r = day(kept->at);
            std::stable_partition(candidates.begin(), candidates.end(), [&r](const QString& d) { return d <= r; });
        }
        for (const QString& last : std::as_const(candidates)) {
            const QHash<QString, QString> earliest = firstByCourse(absences, windowStart(last), last);
            if (earliest.size() < thresholds.weekCourses) {
                continue;
            }
            QList<std::pair<QString, QString>> noted; // (earliest day, course)
            for (auto it = earliest.cbegin(); it != earliest.cend(); ++it) {
                noted.append(std::make_pair(it.value(), it.key()));
            }
            // The hash has no fixed order. Sorting by day, then by course id, makes the list of
            // courses repeatable and puts the earliest absence first, where firstDate is read.
            std::sort(noted.begin(), noted.end());
            CrossAlert alert = makeAlert(studentId, AlertRule::AbsencesWeek, std::nullopt);
            alert.count = int(noted.size());
            alert.lastDate = last;
            for (const auto& [first, course] : std::as_const(noted)) {
                alert.courseIds.append(course);
            }
            if (!noted.isEmpty()) {
                alert.firstDate = noted.first().first;
            }
            alert.resolution = kept;
            out.append(std::move(alert));
            break;
        }
    }
}

// Needs more than notesMax notes: with a limit of 3, the fourth raises the alert. All the
// student's notes in the input count, whatever their age.
void concerningNotes(const QSet<QString>& students,
    const QList<NoteMark>& notes,
    const QHash<QString, AlertEvent>& latest,
    const AlertThresholds& thresholds,
    QList<CrossAlert>& out)
{
    QHash<QString, int> studentIndex;
    QList<QList<const NoteMark*>> byStudent;
    for (const NoteMark& note : notes) {
        if (!students.contains(note.studentId)) {
            continue;
        }
        auto found = studentIndex.find(note.studentId);
        if (found == studentIndex.end()) {
            found = studentIndex.insert(note.studentId, int(byStudent.size()));
            byStudent.emplaceBack();
        }
        byStudent[*found].append(&note);
    }
    for (const QList<const NoteMark*>& own : std::as_const(byStudent)) {
        if (own.size() <= thresholds.notesMax) {
            continue;
        }
        CrossAlert alert = makeAlert(own.first()->studentId, AlertRule::Notes, std::nullopt);
        alert.count = int(own.size());
        QString newest;
        for (const NoteMark* note : own) {
            const QString d = day(note->createdAt);
            if (newest.isNull() || d > newest) {
                newest = d;
            }
            if (!note->authorIsMe) {
                ++alert.colleagueNotes;
            }
        }
        alert.lastDate = newest;
        // Compares instants rather than days, unlike the other rules: a note written at 15:00
        // reopens an alert resolved at 14:00 the same day.
        alert.resolution = resolution(latest, alert.id, [&own](const AlertEvent& event, const QString&) {
            return std::any_of(
                own.cbegin(), own.cend(), [&event](const NoteMark* n) { return isLater(n->createdAt, event.at); });
        });
        out.append(std::move(alert));
    }
}

QString gradeDay(const GradeMark& grade)
{
    return grade.date ? *grade.date : day(grade.enteredAt);
}

void latestGrades(const QSet<QString>& students,
    const QList<GradeMark>& grades,
    const QHash<QString, AlertEvent>& latest,
    const AlertThresholds& thresholds,
    QList<CrossAlert>& out)
{
    QHash<QString, int> studentIndex;
    QList<QList<const GradeMark*>> byStudent;
    for (const GradeMark& grade : grades) {
        // The score is divided by the maximum further down, so a grade with a maximum of zero or
        // less is left out, of the average and of the minGrades count alike.
        if (grade.maxScore <= 0 || !students.contains(grade.studentId)) {
            continue;
        }
        auto found = studentIndex.find(grade.studentId);
        if (found == studentIndex.end()) {
            found = studentIndex.insert(grade.studentId, int(byStudent.size()));
            byStudent.emplaceBack();
        }
        byStudent[*found].append(&grade);
    }
    // At least one grade is taken, even with a gradesCount of 0, so the average never divides by
    // zero.
    const qsizetype wanted = std::max(1, thresholds.gradesCount);
    for (QList<const GradeMark*>& own : byStudent) {
        if (own.size() < thresholds.minGrades) {
            continue;
        }
        std::stable_sort(
            own.begin(), own.end(), [](const GradeMark* a, const GradeMark* b) { return isNewerGrade(*a, *b); });
        const QList<const GradeMark*> taken = own.mid(0, std::min(wanted, own.size()));
        double sum = 0;
        for (const GradeMark* grade : taken) {
            // Each grade weighs the same whatever its maximum: 8 out of 10 becomes 16 and 5 out of
            // 20 stays 5, for an average of 10.5.
            sum += grade->score / grade->maxScore * 20.0;
        }
        const double average = sum / double(taken.size());
        // The small margin keeps rounding from reporting an average that equals the limit: at 50
        // percent, 10 out of 20 raises nothing, while 9.9 (49.5 percent) does. The negated test
        // also drops an average that is not a number.
        if (!(average / 20.0 * 100.0 < thresholds.gradesPercent - 0.000000001)) {
            continue;
        }
        CrossAlert alert = makeAlert(taken.first()->studentId, AlertRule::Grades, std::nullopt);
        alert.count = int(taken.size());
        alert.lastDate = gradeDay(*taken.first());
        alert.average20 = average;
        for (const GradeMark* grade : taken) {
            alert.evaluationIds.append(grade->evaluationId);
        }
        alert.resolution = resolution(latest, alert.id, [&taken](const AlertEvent&, const QString& r) {
            return std::any_of(taken.cbegin(), taken.cend(), [&r](const GradeMark* g) { return gradeDay(*g) > r; });
        });
        out.append(std::move(alert));
    }
}

} // namespace

QList<CrossAlert> evaluate(const QSet<QString>& students,
    const QList<AttendanceMark>& attendance,
    const QList<NoteMark>& notes,
    const QList<GradeMark>& grades,
    const QList<AlertEvent>& events,
    const AlertThresholds& thresholds)
{
    QList<CrossAlert> out;
    if (students.isEmpty()) {
        return out;
    }
    const QHash<QString, AlertEvent> latest = latestEvents(students, events);
    absencesInOneCourse(students, attendance, latest, thresholds, out);
    absencesInOneWeek(students, attendance, latest, thresholds, out);
    concerningNotes(students, notes, latest, thresholds, out);
    latestGrades(students, grades, latest, thresholds, out);

    std::stable_sort(out.begin(), out.end(), &comesBefore);
    return out;
}

bool comesBefore(const CrossAlert& a, const CrossAlert& b)
{
    if (a.isActive() != b.isActive()) {
        return a.isActive();
    }
    const bool aRepeated = a.rule == AlertRule::AbsencesRepeated;
    const bool bRepeated = b.rule == AlertRule::AbsencesRepeated;
    if (aRepeated != bRepeated) {
        return !aRepeated;
    }
    // An alert without a day compares as the empty text, which is smaller than any day, so it goes
    // last in its group.
    const QString aDay = a.lastDate.value_or(QString());
    const QString bDay = b.lastDate.value_or(QString());
    if (aDay != bDay) {
        return aDay > bDay;
    }
    return a.id < b.id;
}

bool isNewerGrade(const GradeMark& a, const GradeMark& b)
{
    if (a.date.has_value() != b.date.has_value()) {
        return !a.date.has_value();
    }
    if (a.date && *a.date != *b.date) {
        return *a.date > *b.date;
    }
    if (a.enteredAt != b.enteredAt) {
        return a.enteredAt > b.enteredAt;
    }
    return a.evaluationId < b.evaluationId;
}

int badgeCount(const QList<CrossAlert>& alerts)
{
    return int(std::count_if(alerts.cbegin(), alerts.cend(), [](const CrossAlert& alert) {
        return alert.isActive() && alert.rule != AlertRule::AbsencesRepeated;
    }));
}

// Events and alerts both get their keys here, which is why they match. No course and an empty
// course id give the same key.
QString key(const QString& studentId, AlertRule rule, const std::optional<QString>& courseId)
{
    return studentId + QLatin1Char('|') + AlertRules::rawValue(rule) + QLatin1Char('|') + courseId.value_or(QString());
}

std::optional<QDateTime> instant(const QString& text)
{
    if (std::optional<QDateTime> plain = DateTexts::parseIsoInstant(text, DateTexts::Fraction::refused)) {
        return plain;
    }
    return DateTexts::parseIsoInstant(text, DateTexts::Fraction::accepted);
}

// A late instant can fall on the next day: "2025-03-07T23:30:00Z" gives "2025-03-08" where the
// zone is one hour ahead of UTC. A bare day is not an instant, so it comes back without any shift.
QString day(const QString& text)
{
    if (const std::optional<QDateTime> at = instant(text)) {
        return formatDay(at->toTimeZone(localZone()).date());
    }
    return text.left(10);
}

// Crosses month ends: -6 from "2025-03-04" gives "2025-02-26". A day that does not exist, such as
// "2025-02-30", comes back unchanged, which shrinks the week rule's window to that single day.
QString addingDays(int days, const QString& text)
{
    const QStringList pieces = text.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    QList<int> numbers;
    for (const QString& piece : pieces) {
        bool ok = false;
        const int n = piece.toInt(&ok, 10);
        if (ok) {
            numbers.append(n);
        }
    }
    if (numbers.size() != 3) {
        return text;
    }
    const QDate date(numbers[0], numbers[1], numbers[2]);
    if (!date.isValid()) {
        return text;
    }
    const QDate moved = date.addDays(days);
    if (!moved.isValid()) {
        return text;
    }
    return formatDay(moved);
}

// Parsing matters when the two forms mix: "10:00:00.500Z" is later than "10:00:00Z" on the same
// day, but as text it sorts before it, because "." precedes "Z". Equal values are not later.
bool isLater(const QString& a, const QString& b)
{
    const std::optional<QDateTime> ia = instant(a);
    const std::optional<QDateTime> ib = instant(b);
    if (ia && ib) {
        return *ia > *ib;
    }
    return a > b;
}

} // namespace CrossCourseAlerts

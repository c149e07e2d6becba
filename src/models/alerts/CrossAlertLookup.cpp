/*
 * Builds the French texts shown for an alert from its data and the lookup tables of courses,
 * students, teachers, genders and evaluations. mainLine() states the finding, detailLine() adds
 * supporting facts when there are some, and resolvedLine() tells who closed the alert and when.
 * resolveTitle() joins the student's name with the short wording of reason(). Unknown courses and
 * students show as "?", so a gap in the tables does not prevent a line from being built.
 */
#include "models/alerts/CrossAlertLookup.h"

#include <cmath>

#include <QRegularExpression>
#include <QTimeZone>

#include "platform/DateTexts.h"

namespace {

QString lookupPlural(int n, const QString& one, const QString& many)
{
    // French uses the singular for 0 as well as for 1.
    return n < 2 ? one : many;
}

// "A", "A et B", "A, B et C".
QString lookupJoinedNames(const QStringList& names)
{
    // value(0) gives an empty string for an empty list, where first() would not be allowed.
    if (names.size() < 2) {
        return names.value(0);
    }
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" et ") + names.last();
}

QString lookupCommaDecimal(QString text)
{
    return text.replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace

QString CrossAlertLookup::course(const std::optional<QString>& courseId) const
{
    if (!courseId) {
        return QStringLiteral("?");
    }
    return courses.value(*courseId, QStringLiteral("?"));
}

QString CrossAlertLookup::studentName(const QString& studentId) const
{
    return students.value(studentId, QStringLiteral("?"));
}

QString CrossAlertLookup::mainLine(const CrossAlert& alert) const
{
    const int n = alert.count;
    const QString count = QString::number(n);
    switch (alert.rule) {
    case AlertRule::AbsenceSeries:
        return count + QLatin1Char(' ')
            + lookupPlural(n, QStringLiteral("absence de suite"), QStringLiteral("absences de suite"))
            + QStringLiteral(" en ") + course(alert.courseId);
    case AlertRule::AbsencesRepeated:
        return count + QLatin1Char(' ') + lookupPlural(n, QStringLiteral("absence"), QStringLiteral("absences"))
            + QStringLiteral(" en ") + course(alert.courseId) + QStringLiteral(" sur un même quadrimestre");
    case AlertRule::Notes:
        return count + QLatin1Char(' ')
            + lookupPlural(n, QStringLiteral("observation préoccupante"), QStringLiteral("observations préoccupantes"));
    case AlertRule::Grades: {
        const double average = alert.average20.value_or(0.0);
        QString text = QStringLiteral("moyenne des ") + count + QStringLiteral(" dernières évaluations : ");
        // A missing average has already become 0.0, so this catches only NaN and infinity, for
        // which the conversion to qint64 below would be undefined.
        if (!std::isfinite(average)) {
            return text + QStringLiteral("?/20");
        }
        // The percentage comes from the unrounded average: 8.46 shows as 8,5/20 with 42 %,
        // although 8.5 itself would give 43 %.
        const double percent = std::round(average / 20.0 * 100.0);
        return text + lookupCommaDecimal(QString::asprintf("%.1f", average)) + QStringLiteral("/20 (")
            + QString::number(qint64(percent)) + QStringLiteral("\u202F%)");
    }
    case AlertRule::AbsencesWeek: {
        // The inclusive form stays when the student has no recorded gender or one that is neither
        // Male nor Female.
        QString word = QStringLiteral("absent·e");
        const auto gender = genders.constFind(alert.studentId);
        if (gender != genders.constEnd() && *gender == Gender::Male) {
            word = QStringLiteral("absent");
        } else if (gender != genders.constEnd() && *gender == Gender::Female) {
            word = QStringLiteral("absente");
        }
        const QString first = alert.firstDate ? dayMonth(*alert.firstDate) : QStringLiteral("?");
        const QString last = alert.lastDate ? dayMonth(*alert.lastDate) : QStringLiteral("?");
        // The formatted days are compared, so absences on a single day read "le 07/03" and not "du
        // 07/03 au 07/03". Two missing dates give "le ?".
        const QString period = first == last ? QStringLiteral("le ") + first
                                             : QStringLiteral("du ") + first + QStringLiteral(" au ") + last;
        return word + QStringLiteral(" dans ") + count + QStringLiteral(" cours ") + period;
    }
    }
    return {};
}

std::optional<QString> CrossAlertLookup::detailLine(const CrossAlert& alert, const Colleagues& colleagues) const
{
    switch (alert.rule) {
    case AlertRule::AbsenceSeries:
        if (!alert.lastDate) {
            return std::nullopt;
        }
        return QStringLiteral("dernière le ") + dayMonth(*alert.lastDate);
    case AlertRule::AbsencesRepeated:
        return std::nullopt;
    case AlertRule::Notes:
        if (alert.colleagueNotes < 1) {
            return std::nullopt;
        }
        return QStringLiteral("dont ") + QString::number(alert.colleagueNotes) + QStringLiteral(" de collègues");
    case AlertRule::Grades: {
        QStringList parts;
        for (const QString& evaluationId : alert.evaluationIds) {
            // Grades are keyed by evaluation and student together, as in "e1|s1", since one
            // evaluation has a grade for several students.
            const auto found = evaluations.constFind(evaluationId + QLatin1Char('|') + alert.studentId);
            if (found == evaluations.constEnd()) {
                // An evaluation without a known grade is left out. If none remains, there is no
                // detail line at all.
                continue;
            }
            QString label = courses.value(found->courseId, QStringLiteral("?"));
            // The callback may be unset, in which case the course stands without teachers' names.
            const QStringList others = colleagues ? colleagues(found->courseId) : QStringList();
            if (!others.isEmpty()) {
                label += QStringLiteral(", par ") + lookupJoinedNames(others);
            }
            // One part reads, for example, "Test 1 (Maths, par A et B) 7,5/10".
            parts.append(found->name + QStringLiteral(" (") + label + QStringLiteral(") ") + score(found->score)
                + QLatin1Char('/') + score(found->maxScore));
        }
        if (parts.isEmpty()) {
            return std::nullopt;
        }
        return parts.join(QStringLiteral(" · "));
    }
    case AlertRule::AbsencesWeek: {
        if (alert.courseIds.isEmpty()) {
            return std::nullopt;
        }
        QStringList names;
        for (const QString& id : alert.courseIds) {
            // An unknown course still takes its place as "?", so the list keeps as many entries as
            // courseIds.
            names.append(courses.value(id, QStringLiteral("?")));
        }
        return names.join(QStringLiteral(", "));
    }
    }
    return std::nullopt;
}

QString CrossAlertLookup::resolvedLine(const AlertEvent& event) const
{
    QString date;
    if (const std::optional<QDateTime> at = instant(event.at)) {
        // The day is that of the local time zone: an instant at 23:30 UTC shows the next day where
        // local time is one hour ahead.
        date = at->toLocalTime().toString(QStringLiteral("dd/MM"));
    } else {
        // When the instant can't be parsed, its first ten characters are taken as a yyyy-MM-dd
        // day. dayMonth() returns them unchanged if they don't have that shape.
        date = dayMonth(event.at.left(10));
    }
    const auto teacher = teachers.constFind(event.teacherId.value_or(QString()));
    // An unknown teacher only drops the name; the date is still shown.
    QString line = teacher != teachers.constEnd()
        ? QStringLiteral("Résolue par ") + *teacher + QStringLiteral(" le ") + date
        : QStringLiteral("Résolue le ") + date;
    if (event.comment && !event.comment->isEmpty()) {
        line += QStringLiteral(" · « ") + *event.comment + QStringLiteral(" »");
    }
    return line;
}

// The wording is in lower case and without a count because resolveTitle() places it after the
// student's name and a comma.
QString CrossAlertLookup::reason(const CrossAlert& alert) const
{
    switch (alert.rule) {
    case AlertRule::AbsenceSeries:
        return QStringLiteral("absences de suite en ") + course(alert.courseId);
    case AlertRule::AbsencesRepeated:
        return QStringLiteral("absences répétées en ") + course(alert.courseId);
    case AlertRule::Notes:
        return QStringLiteral("observations préoccupantes");
    case AlertRule::Grades:
        return QStringLiteral("moyenne des dernières évaluations");
    case AlertRule::AbsencesWeek:
        return QStringLiteral("absences dans plusieurs cours");
    }
    return {};
}

QString CrossAlertLookup::resolveTitle(const CrossAlert& alert) const
{
    return QStringLiteral("Résoudre l'alerte — ") + studentName(alert.studentId) + QStringLiteral(", ") + reason(alert);
}

std::optional<QDateTime> CrossAlertLookup::instant(const QString& text)
{
    // The parser takes the handling of fractional seconds as a choice, so the text is tried
    // without them first and then with them. The result is empty only when both attempts fail.
    if (std::optional<QDateTime> plain = DateTexts::parseIsoInstant(text, DateTexts::Fraction::refused)) {
        return plain;
    }
    return DateTexts::parseIsoInstant(text, DateTexts::Fraction::accepted);
}

QString CrossAlertLookup::dayMonth(const QString& text)
{
    const QStringList pieces = text.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    // Only the number of pieces is checked, not that they are digits: "2025-03-07" gives "07/03",
    // and a text with two or four pieces comes back as it is.
    if (pieces.size() != 3) {
        return text;
    }
    return pieces[2] + QLatin1Char('/') + pieces[1];
}

QString CrossAlertLookup::score(double value)
{
    // Whole scores are written without decimals, so 15.0 gives "15". Infinity equals its own
    // floor, hence the isfinite test.
    if (std::isfinite(value) && value == std::floor(value)) {
        return QString::asprintf("%.0f", value);
    }
    // Removes the trailing zeros, and the point too when nothing is left after it: 7.5 is
    // formatted as "7.50" and ends as "7,5", while 9.999 rounds to "10.00" and ends as "10".
    static const QRegularExpression trailing(QStringLiteral("\\.?0+$"));
    QString text = QString::asprintf("%.2f", value);
    text.remove(trailing);
    return lookupCommaDecimal(text);
}

/*
 * Turns the averages, attendance counts, note counts and missing grades of a year into the rows of
 * the alerts screen, with their French texts. select filters the basis by the thresholds and sorts
 * the results, then derives the at-risk rows from the low averages and the absences, so those two
 * lists must be complete first. It reads no database, so new thresholds can be applied to the same
 * basis. Names stay raw until composeNames splits them at the separator and puts them in display
 * form.
 */
#include "services/alerts/OtherSignals.h"

#include <algorithm>
#include <tuple>
#include <vector>

#include <QHash>

#include "db/Database.h"
#include "models/students/Student.h"
#include "platform/Settings.h"

namespace {

// QString::asprintf formats with the C locale, so the decimal mark is a point whatever the user's
// language: 8.46 with "%.1f" gives "8.5".
QString signalFormat(const char* pattern, double value)
{
    return QString::asprintf(pattern, value);
}

} // namespace

QString AlertItem::title() const
{
    return kind == Kind::MissingGrades ? evaluationName : studentName;
}

QString AlertItem::subtitle() const
{
    // Without a default case the compiler can warn when a new kind has no text; the return after
    // the switch serves values outside the enum.
    switch (kind) {
    case Kind::LowGrade:
        return QStringLiteral("Moy. ") + signalFormat("%.1f", average) + QStringLiteral(" / 20 — ") + courseName;
    // 12 absences out of 40 read "Absence 30% (12/40 séances)".
    case Kind::Absenteeism:
        return QStringLiteral("Absence ") + signalFormat("%.0f", absenceRate) + QStringLiteral("% (")
            + QString::number(absenceCount) + QLatin1Char('/') + QString::number(totalCount)
            + QStringLiteral(" séances)");
    // French keeps the singular below two, so 0 and 1 both take "note manquante".
    case Kind::MissingGrades:
        return QString::number(count) + QLatin1Char(' ')
            + (count < 2 ? QStringLiteral("note manquante") : QStringLiteral("notes manquantes"))
            + QStringLiteral(" — ") + courseName;
    case Kind::AtRisk:
        return QStringLiteral("Moy. ") + signalFormat("%.1f", average) + QStringLiteral(" / 20 · Absence ")
            + signalFormat("%.0f", absenceRate) + QLatin1Char('%');
    case Kind::ConcerningNotes:
        return QString::number(count) + QLatin1Char(' ')
            + (count < 2 ? QStringLiteral("observation préoccupante") : QStringLiteral("observations préoccupantes"));
    }
    return {};
}

QSet<ClassGroup> OtherSignals::presentGroups(Database& db, const QString& yearId)
{
    QSet<ClassGroup> groups;
    const QStringList raw = db.fetchStrings(
        QStringLiteral(
            "SELECT DISTINCT class_group FROM student_enrollments WHERE year_id = ? AND class_group IS NOT NULL"),
        { yearId });
    // A text that ClassGroup::parse does not accept is skipped, and different texts that parse to
    // the same group become one entry.
    for (const QString& text : raw) {
        if (const std::optional<ClassGroup> group = ClassGroup::parse(text)) {
            groups.insert(*group);
        }
    }
    return groups;
}

OtherSignals OtherSignals::select(const OtherSignalsBasis& basis, const AlertSettings::OtherThresholds& thresholds)
{
    OtherSignals out;
    // Pointers are sorted rather than the entries, which spares copying their strings. They point
    // into the basis, which must stay unchanged until the rows are built.
    std::vector<const OtherSignalsBasis::Average*> low;
    for (const OtherSignalsBasis::Average& average : basis.averages) {
        // The comparison is strict: with a threshold of 10, an average of 9.9 is listed and 10.0
        // is not. The averages include students the screen does not list; having no name in the
        // basis is what removes them.
        if (average.average < thresholds.grade && basis.names.contains(average.studentId)
            && basis.courseNames.contains(average.courseId)) {
            low.push_back(&average);
        }
    }
    // std::sort does not keep the order of equal elements, so the ids settle ties and the rows
    // come out in the same order each time.
    std::sort(low.begin(), low.end(), [](const auto* a, const auto* b) {
        return std::tie(a->average, a->studentId, a->courseId) < std::tie(b->average, b->studentId, b->courseId);
    });
    for (const OtherSignalsBasis::Average* average : low) {
        AlertItem item;
        item.kind = AlertItem::Kind::LowGrade;
        item.studentId = average->studentId;
        item.studentName = basis.names.value(average->studentId);
        item.courseName = basis.courseNames.value(average->courseId);
        item.average = average->average;
        // The course is part of the key because a student can have a low average in several
        // courses.
        item.testKey = QStringLiteral("low-grade.") + item.studentId + QLatin1Char(':') + average->courseId;
        out.lowGrade.append(item);
    }

    std::vector<const OtherSignalsBasis::Attendance*> absent;
    for (const OtherSignalsBasis::Attendance& counts : basis.attendance) {
        // The test on total comes first to avoid dividing by zero. The rate must exceed the
        // threshold: at 25, 5 absences out of 20 are not listed, 6 are.
        if (counts.total > 0 && double(counts.absent) / double(counts.total) * 100.0 > thresholds.absence
            && basis.names.contains(counts.studentId)) {
            absent.push_back(&counts);
        }
    }
    // Ordered by the number of absences, not by the rate: 6 out of 60 comes before 5 out of 10.
    std::sort(absent.begin(), absent.end(), [](const auto* a, const auto* b) {
        return a->absent != b->absent ? a->absent > b->absent : a->studentId < b->studentId;
    });
    for (const OtherSignalsBasis::Attendance* counts : absent) {
        AlertItem item;
        item.kind = AlertItem::Kind::Absenteeism;
        item.studentId = counts->studentId;
        item.studentName = basis.names.value(counts->studentId);
        item.absenceCount = counts->absent;
        item.totalCount = counts->total;
        item.absenceRate = double(item.absenceCount) / double(item.totalCount) * 100.0;
        item.testKey = QStringLiteral("absence.") + item.studentId;
        out.absenteeism.append(item);
    }

    out.missingGrades = basis.missingGrades;

    std::vector<std::pair<QString, int>> noted;
    for (auto it = basis.concerningNotes.cbegin(); it != basis.concerningNotes.cend(); ++it) {
        // Inclusive, unlike the grade and absence tests: with a threshold of 3, a student with 3
        // notes is listed.
        if (it.value() >= thresholds.notes && basis.names.contains(it.key())) {
            noted.emplace_back(it.key(), it.value());
        }
    }
    // QHash has no fixed order of iteration, so the student id is needed to order equal counts.
    std::sort(noted.begin(), noted.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    for (const auto& [studentId, count] : noted) {
        AlertItem item;
        item.kind = AlertItem::Kind::ConcerningNotes;
        item.studentId = studentId;
        item.studentName = basis.names.value(studentId);
        item.count = count;
        item.testKey = QStringLiteral("concerning-notes.") + item.studentId;
        out.concerningNotes.append(item);
    }

    // At risk: in both first lists, with the student's lowest course average.
    QHash<QString, double> rates;
    for (const AlertItem& item : std::as_const(out.absenteeism)) {
        rates.insert(item.studentId, item.absenceRate);
    }
    QSet<QString> taken;
    // lowGrade runs from the lowest average up, so the first row met for a student holds the
    // lowest, and taken skips the later ones. A student with absences who is low in two courses,
    // at 6 and 8, gets one row with 6.
    for (const AlertItem& low : std::as_const(out.lowGrade)) {
        const auto rate = rates.constFind(low.studentId);
        if (rate == rates.constEnd() || taken.contains(low.studentId)) {
            continue;
        }
        taken.insert(low.studentId);
        AlertItem item;
        item.kind = AlertItem::Kind::AtRisk;
        item.studentId = low.studentId;
        item.studentName = low.studentName;
        item.average = low.average;
        item.absenceRate = *rate;
        item.testKey = QStringLiteral("at-risk.") + item.studentId;
        out.atRisk.append(item);
    }
    // Done once all the lists are built, so the missing grades copied from the basis also get
    // fresh ids at each selection.
    for (QList<AlertItem>* list :
        { &out.lowGrade, &out.absenteeism, &out.missingGrades, &out.atRisk, &out.concerningNotes }) {
        for (AlertItem& item : *list) {
            item.id = QUuid::createUuid();
        }
    }
    return out;
}

OtherSignals OtherSignals::read(Database& db,
    const QString& yearId,
    const OptionFilter& filter,
    const std::optional<QString>& group,
    const AlertSettings::OtherThresholds& thresholds)
{
    return select(readBasis(db, yearId, filter, group), thresholds);
}

void OtherSignals::composeNames(const Settings& settings)
{
    composeNames(settings.boolValue(DisplayNameSettings::lastNameFirstKey(), false),
        settings.boolValue(DisplayNameSettings::lastNameUppercaseKey(), false));
}

void OtherSignals::composeNames(bool lastNameFirst, bool lastNameUppercase)
{
    // missingGrades is left out because its rows carry an evaluation's name and no student's.
    for (QList<AlertItem>* list : { &lowGrade, &absenteeism, &atRisk, &concerningNotes }) {
        for (AlertItem& item : *list) {
            const qsizetype cut = item.studentName.indexOf(QChar(OtherSignalsBasis::nameSeparator));
            // A name without the separator, such as one composed already, is left as it is. For
            // "Ab\x1fCd" the cut is 2: left gives "Ab", and mid from 3 gives "Cd".
            if (cut >= 0) {
                item.studentName = DisplayNameSettings::compose(
                    item.studentName.left(cut), item.studentName.mid(cut + 1), lastNameFirst, lastNameUppercase);
            }
        }
    }
}

#include "services/alerts/OtherSignals.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "db/Database.h"
#include "services/alerts/OtherSignalsReadParts.h"

using namespace OtherSignalsReadParts;

OtherSignalsBasis OtherSignals::readBasis(
    Database& db, const QString& yearId, const OptionFilter& filter, const std::optional<QString>& group)
{
    QString start = QStringLiteral("0001-01-01");
    QString end = QStringLiteral("9999-12-31");
    if (const std::optional<Row> span = db.fetchOne(
            QStringLiteral("SELECT MIN(start_date) AS s, MAX(end_date) AS e FROM academic_periods WHERE year_id = ?"),
            { yearId });
        span && !span->isNull(QStringLiteral("s")) && !span->isNull(QStringLiteral("e"))) {
        start = span->value(QStringLiteral("s")).toString();
        end = span->value(QStringLiteral("e")).toString();
    }
    OtherSignalsBasis out;
    // Each part fills fields of its own. The averages and the attendance are counted
    // over every row of the year's evaluations and sessions, then kept for the listed
    // students only, instead of being joined to them row by row. The grades take the
    // most time: they are cut by course into shares where connections are to spare. They
    // are read once, for the averages and the missing grades alike.
    const int gradeShares = std::clamp(db.partsAtOnce() - 2, 1, kMostGradeShares);
    std::vector<SignalGrades> grades(static_cast<size_t>(gradeShares));
    auto kept = std::make_shared<OtherSignalsBasis::Parts>();
    kept->start = start;
    kept->end = end;
    kept->group = group;
    SignalRoster year;
    std::vector<std::function<void(Database&)>> parts;
    for (int i = 0; i < gradeShares; ++i) {
        parts.emplace_back([&, i](Database& part) {
            signalAverages(part, start, end, filter, { i, gradeShares }, grades[size_t(i)]);
        });
    }
    parts.emplace_back([&](Database& part) { signalAttendance(part, start, end, filter, out.attendance); });
    parts.emplace_back([&](Database& part) {
        signalStudents(part, yearId, filter, group, year, out);
        signalExpected(part, yearId, filter, group, start, end, year, kept->expected);
    });
    db.runTogether(parts);
    // Of the year's students only those with a grade, a record or a note are ever asked
    // about: the basis keeps them alone (a year just imported, none), and lets go of the
    // rest of the year's roster here.
    SignalRoster known;
    std::vector<std::vector<int>> gradedNumbers(grades.size()); // by share and student number
    for (std::size_t i = 0; i < grades.size(); ++i) {
        gradedNumbers[i].resize(std::size_t(grades[i].students.size()));
        grades[i].students.forEach(
            [&](QUtf8StringView id, int number) { gradedNumbers[i][std::size_t(number)] = known.take(id, year); });
    }
    for (const OtherSignalsBasis::Attendance& count : std::as_const(out.attendance)) {
        known.take(count.studentId, year);
    }
    for (auto it = out.concerningNotes.cbegin(); it != out.concerningNotes.cend(); ++it) {
        known.take(it.key(), year);
    }
    year = SignalRoster();
    signalKeep(std::move(known), out, *kept);
    for (std::size_t i = 0; i < grades.size(); ++i) {
        // A course's grades all fall in one share.
        for (auto it = grades[i].averages.cbegin(); it != grades[i].averages.cend(); ++it) {
            kept->averages.insert(it.key(), *it);
            out.averages.append(*it);
        }
        signalGraded(grades[i], kept->expected, gradedNumbers[i], kept->graded);
    }
    out.missingGrades = signalMissingGrades(kept->graded, kept->expected);
    out.parts = std::move(kept);
    return out;
}

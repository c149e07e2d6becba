#include "services/students/StudentYearRead.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <vector>

#include <QDebug>

#include "db/Database.h"
#include "db/LenientFetch.h"
#include "db/Record.h"
#include "services/sync/LocalOnly.h"

namespace StudentYearRead {

namespace {

QString studentColumns()
{
    return QStringLiteral(
        "s.id, s.internal_code, s.last_name, s.first_name, s.chosen_first_name, s.email, s.phone, "
        "s.street_address, s.zip_code, s.city, s.country, e.class_group, s.gender, s.pronouns, s.photo_path, "
        "s.photo_hash, s.photo_local_hash, s.notes, s.created_at, s.is_archived, s.branch, s.is_erasmus");
}

// `countSql` counts the rows `sql` reads, or a few more (from an index alone), so that the
// roster takes its room at once rather than growing through ever larger copies of itself.
StudentRoster readRoster(
    Database& db, const QString& sql, const QString& countSql, const QVariantList& args, const OptionFilter& filter)
{
    StudentRoster roster;
    roster.students.reserve(db.fetchValue(countSql, args).toLongLong());
    const bool everyOption = filter.active().isEmpty();
    Records::visitDecodable<Student>(db, sql, args, roster.leftOut, [&](Student&& s) {
        if (everyOption || filter.isVisible(s.branch ? std::optional<int>(s.branch->number) : std::nullopt)) {
            roster.students.append(s);
        }
    });
    // Sorted here rather than by the statement, which would hold every row in SQLite's
    // sorter until the last one is read.
    roster.students.sortByNames();
    roster.students.finish();
    roster.keys = StudentNameKeys(roster.students);
    for (const QString& reason : std::as_const(roster.leftOut)) {
        qWarning() << "students: row left out:" << reason;
    }
    return roster;
}

StudentRoster readYearRoster(Database& db, const QString& yearId, const OptionFilter& filter)
{
    return readRoster(db,
        QStringLiteral("SELECT ") + studentColumns()
            + QStringLiteral(" FROM students s JOIN student_enrollments e ON e.student_id = s.id AND e.year_id = ?"),
        QStringLiteral("SELECT count(*) FROM student_enrollments WHERE year_id = ?"),
        { yearId },
        filter);
}

// Runs `part`, leaving `out` empty when it throws.
template <typename T, typename F> void keepOrEmpty(std::optional<T>& out, F part)
{
    try {
        out.emplace(part());
    } catch (...) {
        out.reset();
    }
}

} // namespace

Result run(Database& db, const Inputs& inputs)
{
    const QString& year = inputs.year;
    const OptionFilter& filter = inputs.filter;
    const bool withRisk = inputs.withRisk;
    const std::optional<QString>& teacher = inputs.teacher;
    const std::optional<DataStamp>& knownRisk = inputs.knownRisk;
    Result out;
    const DataStamp stamp = db.stamp();
    std::optional<StudentsAtRisk::Reading> risk;
    std::atomic<bool> riskFailed = false;
    const bool riskKept = knownRisk && *knownRisk == stamp;
    if (withRisk && !riskKept) {
        risk.emplace(year, inputs.thresholds, filter);
    }
    std::vector<std::function<void(Database&)>> parts;
    parts.push_back([&](Database& own) {
        keepOrEmpty(out.roster, [&]() {
            return readStamped(own, inputs.knownRoster, [&]() { return readYearRoster(own, year, filter); });
        });
    });
    // Each stamped as the job's own connection stands: a helper's stamp is its own.
    const auto enrolmentRead = [&stamp](Database& helper, const std::optional<DataStamp>& known, auto read) {
        EnrolmentRead result;
        result.stamp = stamp;
        if (!known || *known != stamp) {
            result.facts = read(helper);
        }
        return result;
    };
    const bool outcomesWanted = !inputs.knownOutcomes || *inputs.knownOutcomes != stamp;
    const bool enrolmentsWanted = !inputs.knownFacts || *inputs.knownFacts != stamp;
    // The outcomes and the enrolments wanted together are read in one pass, which holds each
    // student's id once for both; when that pass fails, each is read on its own, so that a
    // failure of one leaves the other.
    const auto readBoth = [&](Database& helper) {
        try {
            StudentEnrolmentFacts both = StudentEnrolmentFacts::readAll(helper);
            out.outcomes.emplace(EnrolmentRead { stamp, both });
            out.facts.emplace(EnrolmentRead { stamp, std::move(both) });
            return true;
        } catch (...) {
            return false;
        }
    };
    parts.push_back([&](Database& helper) {
        if (outcomesWanted && enrolmentsWanted && readBoth(helper)) {
            return;
        }
        keepOrEmpty(out.outcomes,
            [&]() { return enrolmentRead(helper, inputs.knownOutcomes, &StudentEnrolmentFacts::readOutcomes); });
        keepOrEmpty(out.facts,
            [&]() { return enrolmentRead(helper, inputs.knownFacts, &StudentEnrolmentFacts::readEnrolments); });
    });
    parts.push_back([&](Database& helper) {
        keepOrEmpty(out.personal, [&]() {
            return teacher ? StudentsViewModel::personalStudentIds(helper, *teacher, year, std::nullopt, filter)
                           : QSet<QString> {};
        });
        keepOrEmpty(out.localOnly, [&]() { return LocalOnly::localIds(helper, QStringLiteral("students")); });
    });
    if (risk) {
        for (auto& part : risk->parts(std::max(db.partsAtOnce() - 2, 1))) {
            parts.push_back([&riskFailed, part = std::move(part)](Database& helper) {
                try {
                    part(helper);
                } catch (...) {
                    riskFailed = true;
                }
            });
        }
    }
    db.runTogether(parts);
    if (!riskFailed && (withRisk || riskKept)) {
        out.atRisk.emplace();
        out.atRisk->stamp = stamp;
        if (risk) {
            out.atRisk->value = risk->result();
        }
    }
    return out;
}

StudentRoster allStudents(Database& db, const OptionFilter& filter)
{
    return readRoster(db,
        QStringLiteral("SELECT * FROM students"),
        QStringLiteral("SELECT count(*) FROM students"),
        {},
        filter);
}

} // namespace StudentYearRead

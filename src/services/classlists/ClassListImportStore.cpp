/*
 * Compares parsed list rows with the stored students, remembers what that comparison showed, and
 * later writes the lines the user kept. matchListRows reads a snapshot through the queue, matches
 * it and keeps each line's status and student in m_reviewed; applyListImport checks its lines
 * against that memory before a single queued write runs applyOn. A matching must therefore have
 * succeeded for the same year, group and option before a non-empty import is accepted. The queued
 * jobs work on captured copies and do not touch m_reviewed or m_generation.
 */
#include "services/classlists/ClassListImportStore.h"

#include "db/Database.h"
#include "db/DatabaseQueue.h"
#include "db/LenientFetch.h"
#include "db/Record.h"
#include "models/programme/BranchCatalog.h"
#include "models/students/StudentEnrollment.h"
#include "platform/DateTexts.h"
#include "platform/Settings.h"
#include "platform/Uuid.h"
#include "services/access/EditAccess.h"
#include "services/classlists/ClassListError.h"
#include "services/programme/ActiveOptions.h"

namespace {

using Kind = ListImportLine::Kind;

std::optional<QString> optionalText(const RowValues& row, int index)
{
    return row.kindAt(index) == ValueKind::Null ? std::nullopt : std::optional<QString>(row.textAt(index));
}

// Strips spaces and tabs at both ends and nothing else; inner spacing stays. A text made only of
// them gives an empty string, since the first loop stops at the end and the second then has
// nothing to do.
QString trimmedNames(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text.at(begin) == u' ' || text.at(begin) == u'\t')) {
        ++begin;
    }
    while (end > begin && (text.at(end - 1) == u' ' || text.at(end - 1) == u'\t')) {
        --end;
    }
    return text.mid(begin, end - begin);
}

// Two missing groups are the same group, and a missing one differs from any present one. Two
// present groups are compared by raw value.
bool sameGroup(const std::optional<ClassGroup>& a, const std::optional<ClassGroup>& b)
{
    return a.has_value() == b.has_value() && (!a || a->rawValue() == b->rawValue());
}

} // namespace

// The access object is kept by reference and the collaborators as plain pointers, so they must
// outlive the store. afterImport may stay empty: it is tested before use.
ClassListImportStore::ClassListImportStore(
    QueueSource queue, EditAccess& access, Collaborators collaborators, QObject* parent)
    : QObject(parent)
    , m_queue(std::move(queue))
    , m_access(access)
    , m_collaborators(std::move(collaborators))
{
    if (!m_collaborators.options) {
        m_collaborators.options = &ActiveOptions::shared();
    }
    if (!m_collaborators.settings) {
        m_collaborators.settings = &Settings::shared();
    }
    if (!m_collaborators.catalog) {
        m_collaborators.catalog = &BranchCatalog::current();
    }
}

bool ClassListImportStore::canImport() const
{
    return m_access.canEditShared(QStringLiteral("students"));
}

ClassListMatching::Snapshot ClassListImportStore::snapshot(Database& db, const QString& yearId)
{
    ClassListMatching::Snapshot out;
    QStringList leftOut;
    out.students = Records::fetchDecodable<Student>(db, QStringLiteral("SELECT * FROM students"), {}, leftOut);
    db.visitRows(QStringLiteral("SELECT student_id, class_group FROM student_enrollments WHERE year_id = ?"),
        { yearId },
        [&out](const RowValues& row) {
            out.groupsThisYear.insert(row.textAt(0), optionalText(row, 1));
            return true;
        });
    // Rows come in ascending label order and a later insert replaces the earlier one for the same
    // student. With enrolments in "2022-2023" and "2023-2024", the second remains, so the order of
    // the query decides the result.
    db.visitRows(QStringLiteral("SELECT e.student_id, ay.label, e.class_group, e.outcome\n"
                                "FROM student_enrollments e JOIN academic_years ay ON ay.id = e.year_id\n"
                                "ORDER BY ay.label"),
        {},
        [&out](const RowValues& row) {
            out.latest.insert(row.textAt(0),
                ClassListMatching::LatestEnrolment { row.textAt(1), optionalText(row, 2), row.textAt(3) });
            return true;
        });
    return out;
}

QCoro::Task<ListImportMatch> ClassListImportStore::matchListRows(QList<SecretariatList::Row> rows,
    QString yearId,
    std::optional<ClassGroup> classGroup,
    std::optional<Branch> branch)
{
    // Numbers this matching before the read suspends it. If a second call starts meanwhile, the
    // first finds 1 against 2 when it resumes: it still returns its own result but leaves
    // m_reviewed to the newer call.
    const quint64 generation = ++m_generation;
    ClassListMatching::Target target;
    target.classGroup = classGroup;
    target.branch = branch;
    target.shown = m_collaborators.options->filter();
    Settings* settings = m_collaborators.settings;
    // Captures the settings pointer rather than the store, so the formatter does not depend on the
    // store itself.
    target.displayName = [settings](const QString& first, const QString& last) {
        return Student::formatDisplayName(first, last, *settings);
    };
    ClassListMatching::Snapshot read;
    try {
        read = co_await m_queue().read([yearId](Database& db) { return snapshot(db, yearId); });
    } catch (...) {
        // A failed read forgets the earlier review, so lines from a previous matching can no
        // longer be applied. A newer matching's review is left alone.
        if (generation == m_generation) {
            m_reviewed.reset();
        }
        co_return ListImportMatch {};
    }
    ListImportMatch matched = ClassListMatching::match(rows, read, target);
    if (generation == m_generation) {
        // Only the status and the matched student's id are kept per line. Names, codes and choices
        // are not, so the user may edit them without making the review outdated.
        Reviewed reviewed { yearId, classGroup, branch, {} };
        for (const ListImportLine& line : matched.lines) {
            reviewed.lines.insert(line.id,
                Shown { line.status, line.existing ? std::optional<QString>(line.existing->id) : std::nullopt });
        }
        m_reviewed = std::move(reviewed);
    }
    co_return matched;
}

// Tells whether the lines agree with the last recorded matching. Only the lines handed in are
// looked up, so leaving some out is accepted, while an unknown id, a changed status or another
// student refuses everything.
bool ClassListImportStore::matchesReview(const QList<ListImportLine>& lines,
    const QString& yearId,
    const std::optional<ClassGroup>& classGroup,
    const std::optional<Branch>& branch) const
{
    // Nothing to write needs no review, so an empty list passes even before any matching.
    if (lines.isEmpty()) {
        return true;
    }
    if (!m_reviewed || m_reviewed->yearId != yearId || !sameGroup(m_reviewed->classGroup, classGroup)
        || m_reviewed->branch != branch) {
        return false;
    }
    for (const ListImportLine& line : lines) {
        const auto shown = m_reviewed->lines.constFind(line.id);
        if (shown == m_reviewed->lines.constEnd() || shown->status != line.status) {
            return false;
        }
        const std::optional<QString> studentId
            = line.existing ? std::optional<QString>(line.existing->id) : std::nullopt;
        if (shown->studentId != studentId) {
            return false;
        }
    }
    return true;
}

// Must run inside a write, because one line can take several statements that belong together.
// Lines that are not actionable are skipped and counted nowhere.
ListImportResult ClassListImportStore::applyOn(Database& db,
    const QList<ListImportLine>& lines,
    const QString& yearId,
    const std::optional<ClassGroup>& classGroup,
    const std::optional<Branch>& branch,
    const QString& now)
{
    ListImportResult result;
    for (const ListImportLine& line : lines) {
        if (!line.isActionable()) {
            continue;
        }
        if (line.createsStudent()) {
            Student s;
            s.id = Uuid::generate();
            s.internalCode = line.code;
            s.lastName = trimmedNames(line.lastName);
            s.firstName = trimmedNames(line.firstName);
            s.classGroup = classGroup;
            s.branch = branch;
            s.createdAt = now;
            Records::insert(db, s);
            if (classGroup) {
                db.execute(QStringLiteral("UPDATE students SET class_group = ? WHERE id = ?"),
                    { classGroup->rawValue(), s.id });
            }
            // A created student also gets an enrolment in the import's year, linked by the id
            // generated above. It counts as created only, not as re-enrolled.
            StudentEnrollment e;
            e.id = Uuid::generate();
            e.studentId = s.id;
            e.yearId = yearId;
            e.classGroup = classGroup;
            Records::insert(db, e);
            ++result.created;
            continue;
        }
        if (!line.existing) {
            continue;
        }
        const QString studentId = line.existing->id;
        // A namesake confirmed as the same person takes the list's code.
        if (line.status.kind == Kind::SameName && line.code != line.existing->internalCode) {
            db.execute(QStringLiteral("UPDATE students SET internal_code = ? WHERE id = ?"), { line.code, studentId });
            ++result.codesReplaced;
        }
        // Counted as the review counts: re-enrolled without an enrolment in the year,
        // moved from another group, neither when already in the import's group.
        std::optional<std::optional<QString>> before;
        // Read before StudentEnrollment::write below, which would otherwise hide the earlier
        // state. The outer optional tells whether a row exists, the inner one whether that row has
        // a group.
        db.visitRows(QStringLiteral("SELECT class_group FROM student_enrollments WHERE student_id = ? AND year_id = ?"),
            { studentId, yearId },
            [&before](const RowValues& row) {
                before = optionalText(row, 0);
                return false;
            });
        StudentEnrollment::write(db, studentId, yearId, classGroup, branch);
        // No row counts as re-enrolled. A row without a group counts as moved when the import has
        // one, and as neither when the import has none either.
        if (!before) {
            ++result.reenrolled;
        } else if (!sameGroup(*before ? ClassGroup::parse(**before) : std::nullopt, classGroup)) {
            ++result.moved;
        }
    }
    return result;
}

// Both refusals come before the queue is used, so a refused import writes nothing. An error in the
// write leaves through the co_await, and afterImport is then not run.
QCoro::Task<ListImportResult> ClassListImportStore::applyListImport(
    QList<ListImportLine> lines, QString yearId, std::optional<ClassGroup> classGroup, std::optional<Branch> branch)
{
    if (!canImport()) {
        throw ClassListError::adminOnly();
    }
    if (!matchesReview(lines, yearId, classGroup, branch)) {
        throw ClassListError::reviewOutdated();
    }
    // Taken once, so every student created by this import carries the same creation instant.
    const QString now = DateTexts::isoNow();
    const ListImportResult result = co_await m_queue().write([lines, yearId, classGroup, branch, now](Database& db) {
        return applyOn(db, lines, yearId, classGroup, branch, now);
    });
    if (m_collaborators.afterImport) {
        co_await m_collaborators.afterImport();
    }
    co_return result;
}

// Looks up the catalogue entry of each offered option, so a heading can propose only an option
// currently on offer.
std::optional<Branch> ClassListImportStore::branch(const std::optional<QString>& headingName) const
{
    QList<BranchInfo> offered;
    for (const Branch& b : m_collaborators.options->offered()) {
        offered.append(m_collaborators.catalog->info(b.number));
    }
    return ClassListMatching::branchMatchingHeading(headingName, offered);
}

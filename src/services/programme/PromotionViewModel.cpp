/*
 * Prepares the move of students from one school year to another and saves it. `load` reads the
 * source year's enrolments in one job, then lets `PromotionPlanner` turn them into proposals using
 * the target year's group counts; `commit` inserts the selected ones as new enrolments. The
 * proposals belong to the target year given to `load`, so `commit` must receive the same one.
 * After each wait on the queue, members are touched only if the object still exists.
 */
#include "services/programme/PromotionViewModel.h"

#include <QPointer>

#include "db/Database.h"
#include "db/Record.h"
#include "models/programme/BranchCatalog.h"
#include "models/students/Student.h"
#include "platform/AppError.h"
#include "platform/Uuid.h"

namespace {

// Carries the findings of the read job back to the view model. `existing` holds the ids of
// students already enrolled in the target year, and `archived` counts the source year's archived
// students.
struct LoadResult
{
    QList<PromotionInput> inputs;
    QSet<QString> existing;
    int archived = 0;
};

} // namespace

PromotionViewModel::PromotionViewModel(QueueSource queue,
    ActiveOptions& activeOptions,
    YearService& years,
    Settings& settings,
    EditAccess& access,
    QObject* parent)
    : QObject(parent)
    , m_queue(std::move(queue))
    , m_activeOptions(activeOptions)
    , m_years(years)
    , m_settings(settings)
    , m_access(access)
{
}

// Signals on each call without comparing, unlike the setters below, which signal only a real
// change.
void PromotionViewModel::setProposals(const QList<PromotionProposal>& proposals)
{
    m_proposals = proposals;
    Q_EMIT proposalsChanged();
}

void PromotionViewModel::setLoading(bool value)
{
    if (value != m_isLoading) {
        m_isLoading = value;
        Q_EMIT isLoadingChanged();
    }
}

void PromotionViewModel::setCommitting(bool value)
{
    if (value != m_isCommitting) {
        m_isCommitting = value;
        Q_EMIT isCommittingChanged();
    }
}

void PromotionViewModel::setErrorMessage(const std::optional<QString>& value)
{
    if (value != m_errorMessage) {
        m_errorMessage = value;
        Q_EMIT errorMessageChanged();
    }
}

void PromotionViewModel::setArchivedExcludedCount(int value)
{
    if (value != m_archivedExcludedCount) {
        m_archivedExcludedCount = value;
        Q_EMIT archivedExcludedCountChanged();
    }
}

// The groups follow the order of `PromotionKinds::all()`, and proposals keep their own order
// inside a group. A kind without proposals is left out.
QList<std::pair<PromotionKind, QList<PromotionProposal>>> PromotionViewModel::proposalsByKind() const
{
    QList<std::pair<PromotionKind, QList<PromotionProposal>>> out;
    for (PromotionKind kind : PromotionKinds::all()) {
        QList<PromotionProposal> ofKind;
        for (const PromotionProposal& p : m_proposals) {
            if (p.kind == kind) {
                ofKind.append(p);
            }
        }
        if (!ofKind.isEmpty()) {
            out.append({ kind, ofKind });
        }
    }
    return out;
}

// Uses the same test as `commit`, and the two must stay alike for the number shown to match the
// rows written. Of four proposals, one unselected, one without a target group and one already
// enrolled, the count is 1.
int PromotionViewModel::committableCount() const
{
    int count = 0;
    for (const PromotionProposal& p : m_proposals) {
        if (p.isSelected && p.targetGroup && !p.alreadyEnrolled) {
            ++count;
        }
    }
    return count;
}

QCoro::Task<> PromotionViewModel::load(QString sourceYearId, QString targetYearId)
{
    setLoading(true);
    setErrorMessage(std::nullopt);
    // The filter and the name settings are read before the job is queued, so the job works on
    // copies and does not reach into these objects.
    const QSet<int> shown = m_activeOptions.filter().active();
    const bool lastNameFirst = m_settings.boolValue(DisplayNameSettings::lastNameFirstKey(), false);
    const bool lastNameUppercase = m_settings.boolValue(DisplayNameSettings::lastNameUppercaseKey(), false);
    QPointer<PromotionViewModel> self(this);
    LoadResult result;
    try {
        auto loadJob = [sourceYearId, targetYearId, shown, lastNameFirst, lastNameUppercase](Database& db) {
            LoadResult r;
            // Read in place, column by column, as the statement steps.
            const auto textOf = [](const RowValues& row, int i) {
                return row.kindAt(i) == ValueKind::Text ? row.textAt(i) : row.valueAt(i).toString();
            };
            // A chosen first name wins over the recorded one unless it is blank: "  " is trimmed
            // to an empty text, becomes NULL and gives way to `first_name`. The code below reads
            // columns by position, from 0 for the enrolment id to 6 for the option, so a change to
            // this list must be carried over there.
            db.visitRows(QStringLiteral("SELECT se.id, se.student_id, se.class_group, se.outcome,\n"
                                        "       COALESCE(NULLIF(TRIM(s.chosen_first_name), ''), s.first_name) AS "
                                        "first_name,\n"
                                        "       s.last_name, s.branch\n"
                                        "FROM student_enrollments se\n"
                                        "JOIN students s ON s.id = se.student_id\n"
                                        "WHERE se.year_id = ? AND s.is_archived = 0\n"
                                        "ORDER BY s.last_name, s.first_name"),
                { sourceYearId },
                [&](const RowValues& row) {
                    const bool hasBranch = row.kindAt(6) != ValueKind::Null;
                    const int branch = hasBranch ? int(row.valueAt(6).toLongLong()) : 0;
                    // An empty filter lets every option through, and a student without an option
                    // is kept whatever the filter.
                    if (!shown.isEmpty() && hasBranch && !shown.contains(branch)) {
                        return true;
                    }
                    PromotionInput input;
                    input.enrollmentId = RecordCodec::decode<QString>(row, 0, QStringLiteral("id"));
                    input.studentId = RecordCodec::decode<QString>(row, 1, QStringLiteral("student_id"));
                    input.displayName = DisplayNameSettings::compose(
                        textOf(row, 4), textOf(row, 5), lastNameFirst, lastNameUppercase);
                    input.group = ClassGroup::fromColumnValue(row.valueAt(2));
                    // An outcome that is missing or not recognised is treated as pending. Text is
                    // decoded from a view of the column; other kinds are converted to a string
                    // first.
                    input.outcome
                        = (row.kindAt(3) == ValueKind::Text ? enumFromText<EnrollmentOutcome>(row.textViewAt(3))
                                                            : enumFromText<EnrollmentOutcome>(textOf(row, 3)))
                              .value_or(EnrollmentOutcome::Pending);
                    if (hasBranch) {
                        input.branch = branch;
                    }
                    r.inputs.append(std::move(input));
                    return true;
                });
            r.existing = db.fetchStringSet(
                QStringLiteral("SELECT student_id FROM student_enrollments WHERE year_id = ?"), { targetYearId });
            // The main query leaves archived students out, so they are counted apart. This count
            // does not apply the option filter.
            const QVariant archived = db.fetchValue(QStringLiteral("SELECT COUNT(*)\n"
                                                                   "FROM student_enrollments se\n"
                                                                   "JOIN students s ON s.id = se.student_id\n"
                                                                   "WHERE se.year_id = ? AND s.is_archived = 1"),
                { sourceYearId });
            r.archived = archived.isValid() ? int(archived.toLongLong()) : 0;
            return r;
        };
        result = co_await m_queue().read(loadJob);
    } catch (const std::exception& e) {
        if (!self) {
            co_return;
        }
        // The proposals of an earlier load are cleared, so that `commit` cannot write them for a
        // year that failed to load.
        setProposals({});
        setArchivedExcludedCount(0);
        setErrorMessage(QStringLiteral("Impossible de charger les inscriptions : ") + AppError::messageOf(e));
        setLoading(false);
        co_return;
    }
    if (!self) {
        co_return;
    }
    setArchivedExcludedCount(result.archived);
    // Counts are taken for the target year, where the new groups will be, and for each option of
    // the catalogue, whether shown or not.
    QHash<int, LevelCounts> counts;
    for (const BranchInfo& info : BranchCatalog::current().sorted()) {
        counts.insert(info.number, m_years.groupCounts(targetYearId, info.number));
    }
    setProposals(PromotionPlanner::plan(result.inputs, result.existing, counts));
    // Loading ends after the proposals are in place, so a listener that waits for it finds the new
    // list.
    setLoading(false);
}

QCoro::Task<int> PromotionViewModel::commit(QString targetYearId)
{
    // The refusal is thrown before the committing state is set, so there is nothing to undo.
    if (!m_access.canEditShared(QStringLiteral("student_enrollments"))) {
        throw PromotionRefused(QStringLiteral("Modification réservée à l'administration — rien n'a été enregistré."));
    }
    setCommitting(true);
    setErrorMessage(std::nullopt);
    QList<StudentEnrollment> toWrite;
    for (const PromotionProposal& p : m_proposals) {
        if (p.isSelected && p.targetGroup && !p.alreadyEnrolled) {
            StudentEnrollment e;
            e.id = Uuid::generate();
            e.studentId = p.studentId;
            e.yearId = targetYearId;
            e.classGroup = p.targetGroup;
            // The new enrolment starts afresh: the source year's outcome is not carried over.
            e.outcome = EnrollmentOutcome::Pending;
            e.hasPae = false;
            toWrite.append(e);
        }
    }
    if (toWrite.isEmpty()) {
        // With nothing to write, the queue is not used and the result is 0.
        setCommitting(false);
        co_return 0;
    }
    QPointer<PromotionViewModel> self(this);
    try {
        // The job holds its own copy of the list, so changes to the proposals during the wait do
        // not affect what is inserted.
        auto job = [toWrite](Database& db) {
            for (const StudentEnrollment& e : toWrite) {
                Records::insert(db, e);
            }
        };
        co_await m_queue().write(job);
    } catch (...) {
        // The committing state is cleared before the error goes on to the caller; otherwise it
        // would stay set after a failed write.
        if (self) {
            setCommitting(false);
        }
        throw;
    }
    if (self) {
        setCommitting(false);
    }
    // The count comes from the local list, so it can be returned even if the view model is gone.
    co_return int(toWrite.size());
}

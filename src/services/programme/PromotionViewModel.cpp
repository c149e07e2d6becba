#include "services/programme/PromotionViewModel.h"

#include <QPointer>

#include "db/Database.h"
#include "db/Record.h"
#include "models/programme/BranchCatalog.h"
#include "models/students/Student.h"
#include "platform/AppError.h"
#include "platform/Uuid.h"

namespace {

struct LoadResult
{
    QList<PromotionInput> inputs;
    QSet<QString> existing;
    int archived = 0;
};

} // namespace

PromotionViewModel::PromotionViewModel(
    QueueSource queue, ActiveOptions& activeOptions, YearService& years, Settings& settings, QObject* parent)
    : QObject(parent)
    , m_queue(std::move(queue))
    , m_activeOptions(activeOptions)
    , m_years(years)
    , m_settings(settings)
{
}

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
    const QSet<int> shown = m_activeOptions.filter().active();
    const bool lastNameFirst = m_settings.boolValue(DisplayNameSettings::lastNameFirstKey(), false);
    const bool lastNameUppercase = m_settings.boolValue(DisplayNameSettings::lastNameUppercaseKey(), false);
    QPointer<PromotionViewModel> self(this);
    LoadResult result;
    try {
        auto loadJob = [sourceYearId, targetYearId, shown, lastNameFirst, lastNameUppercase](Database& db) {
            LoadResult r;
            const QList<Row> rows = db.fetchAll(
                QStringLiteral("SELECT se.id, se.student_id, se.class_group, se.outcome,\n"
                               "       COALESCE(NULLIF(TRIM(s.chosen_first_name), ''), s.first_name) AS first_name,\n"
                               "       s.last_name, s.branch\n"
                               "FROM student_enrollments se\n"
                               "JOIN students s ON s.id = se.student_id\n"
                               "WHERE se.year_id = ? AND s.is_archived = 0\n"
                               "ORDER BY s.last_name, s.first_name"),
                { sourceYearId });
            for (const Row& row : rows) {
                const QVariant branch = row.value(QStringLiteral("branch"));
                if (!shown.isEmpty() && branch.isValid() && !shown.contains(int(branch.toLongLong()))) {
                    continue;
                }
                PromotionInput input;
                input.enrollmentId = RecordCodec::decode<QString>(row, row.indexOf(QStringLiteral("id")), "id");
                input.studentId
                    = RecordCodec::decode<QString>(row, row.indexOf(QStringLiteral("student_id")), "student_id");
                input.displayName = DisplayNameSettings::compose(row.value(QStringLiteral("first_name")).toString(),
                    row.value(QStringLiteral("last_name")).toString(),
                    lastNameFirst,
                    lastNameUppercase);
                input.group = ClassGroup::fromColumnValue(row.value(QStringLiteral("class_group")));
                input.outcome = enumFromText<EnrollmentOutcome>(row.value(QStringLiteral("outcome")).toString())
                                    .value_or(EnrollmentOutcome::Pending);
                if (branch.isValid()) {
                    input.branch = int(branch.toLongLong());
                }
                r.inputs.append(input);
            }
            r.existing = db.fetchStringSet(
                QStringLiteral("SELECT student_id FROM student_enrollments WHERE year_id = ?"), { targetYearId });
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
    QHash<int, LevelCounts> counts;
    for (const BranchInfo& info : BranchCatalog::current().sorted()) {
        counts.insert(info.number, m_years.groupCounts(targetYearId, info.number));
    }
    setProposals(PromotionPlanner::plan(result.inputs, result.existing, counts));
    setLoading(false);
}

QCoro::Task<int> PromotionViewModel::commit(QString targetYearId)
{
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
            e.outcome = EnrollmentOutcome::Pending;
            e.hasPae = false;
            toWrite.append(e);
        }
    }
    if (toWrite.isEmpty()) {
        setCommitting(false);
        co_return 0;
    }
    QPointer<PromotionViewModel> self(this);
    try {
        auto job = [toWrite](Database& db) {
            for (const StudentEnrollment& e : toWrite) {
                Records::insert(db, e);
            }
        };
        co_await m_queue().write(job);
    } catch (...) {
        if (self) {
            setCommitting(false);
        }
        throw;
    }
    if (self) {
        setCommitting(false);
    }
    co_return int(toWrite.size());
}

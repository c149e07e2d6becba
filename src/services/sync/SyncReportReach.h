#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QString>

#include "services/core/QueueSource.h"

// The record a report line opens in the main window.
struct ReportTarget
{
    enum class Kind { teacher, course, unit, student, session, evaluation, jurySession };
    Kind kind = Kind::teacher;
    QString id;

    QString table() const;
    friend bool operator==(const ReportTarget&, const ReportTarget&) = default;
};

inline size_t qHash(const ReportTarget& target, size_t seed = 0)
{
    return qHashMulti(seed, int(target.kind), target.id);
}

namespace SyncReportRules {
// The target of a report entry's record; none for a table the main window cannot show.
std::optional<ReportTarget> target(const QString& table, const QString& id);
} // namespace SyncReportRules

// Why the main window cannot open some report lines, in French.
namespace SyncReportReach {

// One read; an empty map when it fails (no line then gets a reason).
QCoro::Task<QHash<ReportTarget, QString>> reasons(QueueSource queue, QList<ReportTarget> targets, QString yearOnScreen);

} // namespace SyncReportReach

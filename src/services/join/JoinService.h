#pragma once

#include <optional>

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include "db/Database.h"
#include "db/Row.h"
#include "models/join/JoinPlan.h"
#include "models/join/JoinRecord.h"
#include "models/join/JoinSummary.h"
#include "models/join/JoinValues.h"
#include "models/join/LinkPreview.h"
#include "services/sync/JoinSnapshot.h"

// Joining a computer that holds data to a server, and linking chosen records to the
// server's. Every operation runs on the connection of the caller's read or write on
// the database queue and passes database errors on unchanged.
namespace JoinService {

using Scope = std::optional<QSet<QString>>;

// The key-table records of this database; `me` is this computer's own teacher.
QList<JoinRecord> records(Database& db, const std::optional<QString>& me);
// The key-table records of the server's snapshot, keyed with the caller as `me`.
QList<JoinRecord> records(const JoinSnapshot& snapshot);

// The server courses the caller may write on `today` ("yyyy-MM-dd"); every course for
// an administrator.
QSet<QString> myCourseIds(const JoinSnapshot& snapshot, const QString& today);

// A level's group count that the join keeps from this computer.
struct KeptGroupCount
{
    QString year; // the year's label
    int branch = 0; // the option's number
    QString level; // "BAC1"...
    int count = 0; // kept: this computer's count
    int serverCount = 0;

    friend bool operator==(const KeptGroupCount&, const KeptGroupCount&) = default;
};

// The bill of work of a join: for every local row, what the join does with it.
// Computed from the database's current content; writes nothing.
struct Work
{
    QMap<QString, QMap<QString, QString>> matches; // re-keyed: local -> server, ids differ
    QMap<QString, QStringList> unmatched;
    QMap<QString, QStringList> marks;
    QList<JoinLink> clears;
    QMap<QString, QStringList> queue;
    QMap<QString, QStringList> queueSets;
    QMap<QString, QStringList> keptLocal;
    QMap<QString, int> localByReference;
    QMap<QString, QStringList> keptForRights;
    QMap<QString, QStringList> dropped;
    QMap<QString, int> lost;
    QMap<QString, QList<ForeignKey>> fks;
    // Group counts of matched level settings kept from this computer, by the server
    // row's id: its count was smaller than the groups this computer's enrolments use.
    QMap<QString, KeptGroupCount> groupCounts;

    Work() = default;
    Work(const JoinPlan& plan, const JoinSnapshot& snapshot, const Scope& scope, Database& db);

    // Every foreign key, by child then column.
    QList<ForeignKey> sortedForeignKeys() const;

    friend bool operator==(const Work&, const Work&) = default;
};

// What the join of `plan` within `scope` will do, for the teacher to read.
JoinSummary summary(const JoinPlan& plan, Database& db, const JoinSnapshot& snapshot, const Scope& scope);

// Writes the join inside the caller's write transaction. The work is computed again
// from the database's current content; with `expected` (the summary the teacher
// confirmed), a join that would do anything else stops with JoinError::dataChanged
// before writing. Throws JoinError::blocked for an ambiguous plan,
// JoinError::serverRowMissing, or the first database error.
void apply(const JoinPlan& plan,
    const JoinSnapshot& snapshot,
    const QString& serverURL,
    const Scope& scope,
    Database& db,
    const std::optional<JoinSummary>& expected = std::nullopt);

// A student's documents following the student onto its server record.
struct AttachmentMove
{
    QString from; // local student id
    QString to; // server student id

    friend bool operator==(const AttachmentMove&, const AttachmentMove&) = default;
};

// The moves of the matched students whose ids differ (within `scope`), by local id.
QList<AttachmentMove> attachmentMoves(const JoinPlan& plan, const Scope& scope);

// Copies each local student's documents folder into the server student's, under
// `attachmentsRoot` (the data folder's "attachments"); files already there stay, the
// sources are never changed. A move whose two ids are not both UUIDs is refused: the
// others are copied, then JoinError::attachmentsRefused names it. Throws an AppError
// for the first folder that cannot be created or file that cannot be copied.
void copyAttachments(const QList<AttachmentMove>& moves, const QString& attachmentsRoot);

// What linking the selected students and courses ("students:<id>", "courses:<id>")
// would do; reads only.
LinkPreview linkPreview(Database& db,
    const JoinSnapshot& snapshot,
    const QSet<QString>& selection,
    const std::optional<QString>& me,
    const QString& today);

// The records of a course that carry their own local-only mark, by table, ids ascending.
QMap<QString, QStringList> markedCourseWork(Database& db, const QString& courseId);
// Whether the course's kept work can be linked now, and what linking it would do.
LinkPreview courseWorkPreview(
    Database& db, const JoinSnapshot& snapshot, const QString& courseId, const QString& today);
// Removes the marks of the plan and queues its records, inside the caller's write.
void applyCourseWork(const CourseWorkPlan& plan, Database& db);

} // namespace JoinService

#pragma once

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QSet>
#include <QString>

#include "models/join/JoinPlan.h"
#include "models/join/JoinSummary.h"
#include "models/join/LinkPreview.h"
#include "services/core/QueueSource.h"
#include "services/sync/JoinSnapshot.h"

// The plan of a join and the summary the teacher reads before confirming it.
struct JoinPreparation
{
    JoinPlan plan;
    JoinSummary summary; // empty when the plan is blocked
};

// The database side of the join and link flows: each preparation is one read, each
// join or link one write transaction on the queue. Errors reach the caller unchanged
// (JoinError, DatabaseError...), each with its French text.
class JoinStore : public QObject
{
    Q_OBJECT

public:
    // `today` gives the local day as "yyyy-MM-dd"; `attachmentsRoot` the folder of the
    // students' documents (both default to the application's own).
    explicit JoinStore(QueueSource queue = sharedQueue(),
        std::function<QString()> today = {},
        std::function<QString()> attachmentsRoot = {},
        QObject* parent = nullptr);

    // Records, plan and (unless blocked) summary of the whole computer, in one read.
    QCoro::Task<JoinPreparation> prepare(JoinSnapshot snapshot, std::optional<QString> me);
    // Writes the join prepared, in one transaction; JoinError::dataChanged when the
    // database no longer gives the summary confirmed.
    QCoro::Task<> join(JoinPreparation preparation, JoinSnapshot snapshot, QString serverURL);

    // The preview of linking records ("students:<id>", "courses:<id>"), in one read.
    QCoro::Task<JoinService::LinkPreview> linkPreview(
        JoinSnapshot snapshot, QSet<QString> selection, std::optional<QString> me);
    // The preview of linking a course's kept work, in one read.
    QCoro::Task<JoinService::LinkPreview> courseWorkPreview(JoinSnapshot snapshot, QString courseId);
    // Writes a preview (records or a course's kept work) in one transaction.
    QCoro::Task<> link(JoinService::LinkPreview preview, JoinSnapshot snapshot, QString serverURL);
    // How many of the course's records carry their own local-only mark (0 without marks).
    QCoro::Task<int> keptWorkCount(QString courseId);

    // Copies the students' documents of a written join or link (after the commit);
    // throws the first copy error or JoinError::attachmentsRefused. It holds what it
    // needs by value: taken before a write, it still copies when the store has gone
    // during that write.
    using AttachmentCopy = std::function<void(const JoinPlan& plan, const std::optional<QSet<QString>>& scope)>;
    AttachmentCopy attachmentCopy() const;

private:
    QueueSource m_queue;
    std::function<QString()> m_today;
    std::function<QString()> m_attachmentsRoot;
};

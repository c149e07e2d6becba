#pragma once

#include <optional>

#include <QList>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include "models/programme/ClassGroup.h"
#include "models/programme/LevelGroupImpact.h"
#include "models/programme/OptionFilter.h"
#include "models/programme/OptionImpact.h"
#include "models/teachers/Teacher.h"
#include "services/core/QueueSource.h"

// The reads and writes of the settings window: the counts and clean-ups of the
// advanced pane, the teachers the institution pane offers as profile, the groups
// the display pane colours and what hiding an option or removing groups leaves.
// Each call reaches the queue when it is made; database errors reach the caller.
class PreferencesStore
{
public:
    explicit PreferencesStore(QueueSource queue);

    // Students without any enrolment, of any year.
    QCoro::Task<int> orphanedStudentCount() const;
    QCoro::Task<> deleteOrphanedStudents() const;

    // Deletions waiting in the outbox; clearing them asks the next round for a
    // full snapshot, so the server's rows are compared again.
    QCoro::Task<int> pendingDeletionCount() const;
    QCoro::Task<> clearPendingDeletions() const;

    // Every teacher of the file, by last then first name.
    QCoro::Task<QList<Teacher>> teachers() const;

    // The class groups that at least one enrolment names, of any year.
    QCoro::Task<QSet<ClassGroup>> enrolledGroups() const;

    QCoro::Task<OptionImpact> optionHidingImpact(
        OptionFilter from, OptionFilter to, std::optional<QString> yearId, QString personalTeacherId) const;

    QCoro::Task<LevelGroupImpact> levelGroupImpact(QString yearId, int branch, StudyLevel level, int count) const;

private:
    QueueSource m_queue;
};

#pragma once

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include "models/classlists/ClassListMatching.h"
#include "models/classlists/ListImportLine.h"
#include "models/classlists/SecretariatList.h"
#include "models/programme/Branch.h"
#include "models/programme/ClassGroup.h"
#include "services/core/QueueSource.h"

class ActiveOptions;
class BranchCatalog;
class Database;
class EditAccess;
class Settings;

// The class-list import against the stored students: the matching of the parsed rows,
// the proposal of an option from the heading, and the application of the reviewed
// lines in one write.
//
// Applying asks the edit rights for the students table first and refuses otherwise.
// It applies only lines of the last matching made for the same year, group and
// option, each with the status and the student that matching gave it: a line that
// differs refuses the whole import (ClassListError::reviewOutdated()). The user's
// choices (inclusion, decision, names of a created student, the code as corrected)
// come from the lines. A student matched by code keeps the stored code; a namesake
// confirmed as the same person takes the line's code.
class ClassListImportStore : public QObject
{
    Q_OBJECT

public:
    struct Collaborators
    {
        // What follows a successful import: the alerts recomputed and the students
        // read again (the students store's afterWrite).
        std::function<QCoro::Task<>()> afterImport;
        // Empty members take the shared instances.
        ActiveOptions* options = nullptr;
        Settings* settings = nullptr;
        BranchCatalog* catalog = nullptr;
    };

    ClassListImportStore(QueueSource queue, EditAccess& access, Collaborators collaborators, QObject* parent = nullptr);

    // One line per row and the missing count. A failed read gives no lines and 0.
    QCoro::Task<ListImportMatch> matchListRows(QList<SecretariatList::Row> rows,
        QString yearId,
        std::optional<ClassGroup> classGroup,
        std::optional<Branch> branch);
    // Writes the actionable lines in one transaction; then afterImport. Throws the
    // database's error (nothing written), or a ClassListError when refused.
    QCoro::Task<ListImportResult> applyListImport(QList<ListImportLine> lines,
        QString yearId,
        std::optional<ClassGroup> classGroup,
        std::optional<Branch> branch);
    // The offered option whose label begins the heading name.
    std::optional<Branch> branch(const std::optional<QString>& headingName) const;

    // Whether the edit rights allow an import (the students table, no record).
    bool canImport() const;

    // The snapshot of the matching, inside a read.
    static ClassListMatching::Snapshot snapshot(Database& db, const QString& yearId);
    // The writes of the lines inside the caller's write; `now` is the creation instant.
    static ListImportResult applyOn(Database& db,
        const QList<ListImportLine>& lines,
        const QString& yearId,
        const std::optional<ClassGroup>& classGroup,
        const std::optional<Branch>& branch,
        const QString& now);

private:
    struct Shown
    {
        ListImportLine::Status status;
        std::optional<QString> studentId;
    };
    struct Reviewed
    {
        QString yearId;
        std::optional<ClassGroup> classGroup;
        std::optional<Branch> branch;
        QHash<int, Shown> lines;
    };
    bool matchesReview(const QList<ListImportLine>& lines,
        const QString& yearId,
        const std::optional<ClassGroup>& classGroup,
        const std::optional<Branch>& branch) const;

    QueueSource m_queue;
    EditAccess& m_access;
    Collaborators m_collaborators;
    std::optional<Reviewed> m_reviewed;
    quint64 m_generation = 0;
};

#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>

#include "models/programme/BranchInfo.h"
#include "platform/AppError.h"
#include "services/access/EditAccess.h"
#include "services/core/QueueSource.h"
#include "services/programme/ActiveOptions.h"

class Database;

// The options store: the only code that reads and writes table branches. Loads the
// rows into the option catalogue, and creates, edits, reorders, archives,
// reactivates and deletes options, each write gated by the edit rights.
class Branches : public QObject
{
    Q_OBJECT

public:
    QB_DECLARE_ERROR(Failure, AppError)

    static Branches& shared();

    explicit Branches(QueueSource queue = sharedQueue(),
        EditAccess& access = EditAccess::shared(),
        ActiveOptions& activeOptions = ActiveOptions::shared(),
        QObject* parent = nullptr);

    // Increased each time a load changes the catalogue's content.
    int revision() const { return m_revision; }

    // Reads the table into the catalogue, then reconciles the shown options; never fails.
    QCoro::Task<> load();
    // The load after an import: the active options from the defaults, then load().
    QCoro::Task<> reloadAfterImport();
    // Creates the option (empty id) or edits it; `position` is its 0-based place
    // among the other options. Throws Failure or a database error.
    QCoro::Task<> save(BranchInfo info, std::optional<int> position = std::nullopt);
    QCoro::Task<> archive(int number);
    QCoro::Task<> reactivate(int number);
    QCoro::Task<> remove(int number);
    // Whether a student, a teaching unit or a course link names the option; true on failure.
    QCoro::Task<bool> isInUse(int number);

    static QList<BranchInfo> fetchAll(Database& db);
    static bool isInUse(Database& db, int number);

Q_SIGNALS:
    void revisionChanged(int revision);

private:
    void gate(const std::optional<QString>& recordId) const;

    QueueSource m_queue;
    EditAccess& m_access;
    ActiveOptions& m_activeOptions;
    int m_revision = 0;
};

#pragma once

#include <memory>
#include <optional>

#include <QString>
#include <QTemporaryDir>
#include <qcoro/qcorotask.h>

#include "platform/Settings.h"
#include "services/access/EditAccess.h"
#include "services/core/DatabaseService.h"
#include "services/core/StoreLoads.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"

// What the benchmarks share around a copied school: awaiting a task without an
// application loop, and the services every store reads.
namespace BenchSchool {

// Awaits the task in an event loop that sleeps until the queue answers, as the
// application's own loop does.
void waitInLoop(QCoro::Task<> task);

// Awaits the task by processing events, at most `sliceMs` milliseconds at a time.
void waitPolling(QCoro::Task<> task, int sliceMs);

// Removes `folder` when the program ends: for the folders of the shared schools that
// the benchmarks keep for the whole run and never destroy.
void removeAtExit(const QString& folder);

// Migrations with the benchmarks' own inputs (in-memory settings, a fixed day).
DatabaseService::MigratorFactory benchMigrators();

// A copy of a school in a temporary folder of its own, and the services a store reads.
// Built in steps so that a benchmark can change the file before it is opened
// (`openDatabase`) or the data before the edit rights are read (`openAccess`).
struct SchoolServices
{
    // Where the settings are kept: a file in the folder, or memory only.
    enum class SettingsPlace { file, memory };

    // Copies `source` into the folder as `fileName`; nothing is opened yet.
    explicit SchoolServices(const QString& source,
        const QString& fileName = QStringLiteral("quillbrook.db"),
        SettingsPlace place = SettingsPlace::file);
    ~SchoolServices();

    SchoolServices(const SchoolServices&) = delete;
    SchoolServices& operator=(const SchoolServices&) = delete;

    // Sets the database up, with `migrators` when given, and loads the years.
    void openDatabase(DatabaseService::MigratorFactory migrators = {});
    // Makes the active options and the edit rights, over `inputs` when given (else the
    // application's own sources), and refreshes the rights when `refresh` is set.
    void openAccess(std::optional<EditAccess::Inputs> inputs = std::nullopt, bool refresh = true);
    // Both steps, one after the other.
    void open(std::optional<EditAccess::Inputs> inputs = std::nullopt, bool refresh = true);

    QTemporaryDir dir;
    QString path;
    Settings settings;
    StoreLoads loads;
    std::unique_ptr<DatabaseService> database;
    std::unique_ptr<YearService> years;
    std::unique_ptr<ActiveOptions> options;
    std::unique_ptr<EditAccess> access;
};

} // namespace BenchSchool

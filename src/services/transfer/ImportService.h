#pragma once

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "models/transfer/CsvImportFile.h"
#include "models/transfer/ImportPayload.h"
#include "models/transfer/ImportResult.h"
#include "services/core/QueueSource.h"

class AppNotifications;
class ImportWork;
class QIODevice;
class BranchCatalog;
class Database;
class EditAccess;
class Settings;
class YearService;

// Brings catalogue data in and carries it out. An import adds what the database
// lacks (teaching units, teachers, courses with their options and team, students
// with their enrolment) in one write, never changing or deleting a row, applies a
// preset's settings afterwards and announces "quillbrookImportCompleted". The
// preset writer reads a year's catalogue and settings back into the same format.
class ImportService
{
public:
    struct Collaborators
    {
        QueueSource queue;
        EditAccess* access = nullptr;
        YearService* years = nullptr;
        Settings* settings = nullptr;
        AppNotifications* notifications = nullptr;
        // The options catalogue; the shared one when left empty.
        const BranchCatalog* catalog = nullptr;
    };

    explicit ImportService(Collaborators collaborators);

    // Synchronised mode and a caller not known as an administrator: no import.
    bool isLocked() const;
    EditAccess& access() const { return *m_c.access; }
    // The text of a refused import, the one the import pane shows.
    static QString refusal();
    // The year an import attaches its course teams to and a preset takes its team
    // and group counts from: the year viewed, else the active one.
    std::optional<QString> yearOnScreen() const;

    // Runs the data import in one write, then the preset's settings, then posts the
    // notification. Never throws: every failure is a line of the result. A refused
    // import (rights) writes and applies nothing and posts nothing.
    QCoro::Task<ImportResult> execute(ImportPayload payload, std::optional<QString> teamYearId);
    // Told on the database queue's thread, after each part of a CSV import has been
    // written, how many of the file's records have been handled so far.
    using RowsWritten = std::function<void(qint64 rows)>;
    // The same for the CSV file the preview read: its bytes are read row by row inside
    // the one write, a few thousand at a time, so that a file of any size is imported
    // in bounded memory, and `progress` hears of each part. The rows the reading refuses
    // come first among the result's lines ("Ligne refusée : …").
    QCoro::Task<ImportResult> execute(CsvImportFile file, std::optional<QString> teamYearId, RowsWritten progress = {});
    // Writes a preset's settings; a failure becomes a line, nothing is undone.
    QCoro::Task<QStringList> applyPreferences(ImportPreferences preferences);
    // The preset document of this installation, with the team and group counts of
    // `yearId`. Throws the database's error.
    QCoro::Task<QByteArray> buildPresetJSON(std::optional<QString> yearId);

    // The settings a preset carries besides the shown options (ActiveOptions::activeKey):
    // the start-up section, and a group's badge colour (the prefix, then the group).
    static QString startupViewKey() { return QStringLiteral("preferences.startupView"); }
    static QString colourKeyPrefix() { return QStringLiteral("preferences.color."); }

    // The numbers of every option of the catalogue, archived ones included.
    QList<int> optionNumbers() const;
    QSet<qint64> knownOptions() const; // the same, as the imports check them
    bool isKnownOption(qint64 number) const;

    // The whole data import, inside one write. `knownOptions` are the catalogue's
    // numbers; `now` the creation instant of the students. Throws the database's error.
    static ImportResult runImport(Database& db,
        const ImportPayload& payload,
        const std::optional<QString>& teamYearId,
        const QSet<qint64>& knownOptions,
        const QString& now);
    // The data import of a CSV file inside one write, read part by part, `progress`
    // told after each part. Throws the database's error and the reader's ImportError.
    static ImportResult runCsvImport(Database& db,
        QIODevice& file,
        const std::optional<QString>& teamYearId,
        const QSet<qint64>& knownOptions,
        const QString& now,
        const RowsWritten& progress = {});
    // The catalogue part of a preset, inside one read: the four lists.
    static ImportPayload presetData(Database& db, const std::optional<QString>& yearId);

private:
    // The result of a write that failed as a whole: nothing of it stands.
    static ImportResult undone(const std::exception& error);
    ImportPreferences presetPreferences(const std::optional<QString>& yearId) const;
    // Adds the records of one payload (a whole preset, or a part of a CSV file) to
    // what `work` knows and `result` counts.
    static void importPart(Database& db,
        ImportWork& work,
        const QString& activeYearId,
        const ImportPayload& payload,
        const std::optional<QString>& teamYearId,
        const QSet<qint64>& knownOptions,
        const QString& now,
        ImportResult& result);

    Collaborators m_c;
};

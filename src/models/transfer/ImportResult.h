#pragma once

#include <optional>

#include <QString>
#include <QStringList>

// What one import did: the rows created, those skipped as already present, the
// option numbers that named no option, whether a preset's settings were applied,
// and the French lines of the problems met, in order. When the write failed as a whole
// (nothing of the data stands), `failure` says why, in French.
struct ImportResult
{
    qint64 teachingUnitsCreated = 0;
    qint64 teachingUnitsSkipped = 0;
    qint64 teachersCreated = 0;
    qint64 teachersSkipped = 0;
    qint64 coursesCreated = 0;
    qint64 coursesSkipped = 0;
    qint64 studentsCreated = 0;
    qint64 studentsSkipped = 0;
    qint64 unknownOptions = 0;
    bool preferencesApplied = false;
    QStringList errors;
    std::optional<QString> failure;

    qint64 skipped() const { return teachingUnitsSkipped + teachersSkipped + coursesSkipped + studentsSkipped; }

    bool operator==(const ImportResult&) const = default;
};

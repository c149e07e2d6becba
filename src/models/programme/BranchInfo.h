#pragma once

#include <optional>

#include <QString>

#include "db/Record.h"

// One option (study track) row of table branches.
struct BranchInfo
{
    QString id;
    int number = 0;
    QString label;
    QString code;
    QString color;
    int sortOrder = 0;
    std::optional<QString> archivedAt; // "yyyy-MM-dd"

    bool isArchived() const { return archivedAt.has_value(); }

    bool operator==(const BranchInfo& other) const = default;

    static const RecordSchema<BranchInfo>& schema();
};

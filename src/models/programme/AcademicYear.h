#pragma once

#include <optional>

#include <QString>

#include "db/Record.h"

// One row of "academic_years".
struct AcademicYear
{
    QString id;
    QString label;
    bool isActive = false;

    static const RecordSchema<AcademicYear>& schema();

    // The year whose periods span the day ("yyyy-MM-dd"), both ends included; among
    // overlapping years the one that began last, then the greater id.
    static std::optional<QString> idContaining(const QString& day, Database& db);
};

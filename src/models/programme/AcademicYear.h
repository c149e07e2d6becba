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
    // The year that becomes active when the active year `deletedId` is deleted: the
    // remaining year that starts last, by the first day of its periods (a year
    // without periods starting on 1 September of the first year of its label), then
    // by label; none when no other year remains.
    static std::optional<AcademicYear> successorOf(const QString& deletedId, Database& db);
    // Why a label typed for a new year is refused: it must be two years that follow
    // each other, "2026-2027". Absent when it is well formed.
    static std::optional<QString> labelRefusal(const QString& label);
    // The one stored form of a label: a well-formed label typed with spaces around its
    // dash ("2027 - 2028") without them ("2027-2028"); any other text as it is.
    static QString canonicalLabel(const QString& label);
};

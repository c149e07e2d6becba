#pragma once

#include <QString>

// Where an export went when the export settings write straight into a fixed folder,
// or why writing failed.
struct FixedExportResult
{
    enum class Kind {
        saved,
        failed,
    };
    Kind kind = Kind::saved;
    QString path; // saved: the file written
    QString failure; // failed: the failure's description
    friend bool operator==(const FixedExportResult&, const FixedExportResult&) = default;
};

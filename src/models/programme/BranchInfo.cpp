/*
 * Binds the columns of table branches to the fields of BranchInfo, in one schema built on the
 * first call and shared by reference after that.
 */
#include "models/programme/BranchInfo.h"

const RecordSchema<BranchInfo>& BranchInfo::schema()
{
    static const RecordSchema<BranchInfo> s { QStringLiteral("branches"),
        {
            column("id", &BranchInfo::id),
            column("number", &BranchInfo::number),
            column("label", &BranchInfo::label),
            column("code", &BranchInfo::code),
            column("color", &BranchInfo::color),
            column("sort_order", &BranchInfo::sortOrder),
            column("archived_at", &BranchInfo::archivedAt),
        } };
    return s;
}

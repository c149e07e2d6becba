#pragma once

#include <optional>

#include "db/Record.h"
#include "models/common/DataCorruptedError.h"
#include "models/programme/Branch.h"
#include "models/programme/ClassGroup.h"

// Column mappings for the value types that are neither plain values nor enumerations.
namespace ValueColumns {

// An optional class group stored as its raw text; a value that does not convert
// fails the decoding of the row.
template <typename R> ColumnDef<R> classGroup(const char* name, std::optional<ClassGroup> R::*member)
{
    const QString columnName = QString::fromLatin1(name);
    return ColumnDef<R> {
        columnName,
        [member](const R& r) { return r.*member ? (r.*member)->toColumnValue() : QVariant(); },
        [member, columnName](R& r, const RowValues& row, int index) {
            if (index < 0 || row.kindAt(index) == ValueKind::Null) {
                r.*member = std::nullopt;
                return;
            }
            const auto group = ClassGroup::fromColumnValue(row.valueAt(index));
            if (!group) {
                RecordCodec::failDecoding(columnName, QStringLiteral("groupe de classe invalide"));
            }
            r.*member = group;
        },
    };
}

// An optional option stored as its option number; a number below 1 fails the decoding.
template <typename R> ColumnDef<R> branch(const char* name, std::optional<Branch> R::*member)
{
    const QString columnName = QString::fromLatin1(name);
    return ColumnDef<R> {
        columnName,
        [member](const R& r) { return r.*member ? QVariant(qint64((r.*member)->number)) : QVariant(); },
        [member, columnName](R& r, const RowValues& row, int index) {
            const auto number = RecordCodec::decode<std::optional<qint64>>(row, index, columnName);
            if (!number) {
                r.*member = std::nullopt;
                return;
            }
            try {
                r.*member = Branch::decode(*number);
            } catch (const DataCorruptedError& e) {
                RecordCodec::failDecoding(columnName, e.message());
            }
        },
    };
}

} // namespace ValueColumns

#pragma once

#include <optional>

#include <sqlite3.h>

#include <QString>
#include <QVariant>

#include "db/Row.h"

// How values meet statements: how a QVariant is stored when it is bound (the one
// rule every binding in the program follows) and what a column holds.
enum class BoundKind { null, integer, real, blob, text };

inline BoundKind boundKind(const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        return BoundKind::null;
    }
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return BoundKind::integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return BoundKind::real;
    case QMetaType::QByteArray:
        return BoundKind::blob;
    default:
        return BoundKind::text;
    }
}

// The storage class of a column of the current row, from SQLite's type code.
inline ValueKind columnKind(int sqliteType)
{
    switch (sqliteType) {
    case SQLITE_INTEGER:
        return ValueKind::Integer;
    case SQLITE_FLOAT:
        return ValueKind::Real;
    case SQLITE_TEXT:
        return ValueKind::Text;
    case SQLITE_BLOB:
        return ValueKind::Blob;
    default:
        return ValueKind::Null;
    }
}

// An optional text as it is bound: the text, or NULL when there is none.
inline QVariant optionalText(const std::optional<QString>& text)
{
    return text ? QVariant(*text) : QVariant();
}

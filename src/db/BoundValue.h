#pragma once

#include <QVariant>

// How a QVariant is stored when it is bound to a statement: the one rule every
// binding in the program follows.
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

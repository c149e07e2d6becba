/*
 * Reads a fetched row by column name or position, and maps the type held in a QVariant to the kind
 * that tells callers which typed reader fits.
 */
#include "db/Row.h"

const QStringList& Row::names() const
{
    // Static because a reference is returned: a default-constructed row has no list of its own to
    // refer to.
    static const QStringList none;
    return m_names ? *m_names : none;
}

QVariant Row::value(const QString& column) const
{
    const int index = indexOf(column);
    return index < 0 ? QVariant() : m_values.at(index);
}

ValueKind Row::kindAt(int index) const
{
    const QVariant& v = at(index);
    if (!v.isValid()) {
        return ValueKind::Null;
    }
    switch (v.metaType().id()) {
    case QMetaType::LongLong:
        return ValueKind::Integer;
    case QMetaType::Double:
        return ValueKind::Real;
    case QMetaType::QString:
        return ValueKind::Text;
    case QMetaType::QByteArray:
        return ValueKind::Blob;
    default:
        return ValueKind::Other;
    }
}

QAnyStringView Row::textViewAt(int index) const
{
    // The text stays inside the row's QVariant, so the view lives as long as the row.
    const QVariant& v = at(index);
    // The cast does no conversion, so kindAt() must have given Text for this index.
    return QAnyStringView(*static_cast<const QString*>(v.constData()));
}

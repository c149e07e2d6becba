#include "db/Row.h"

const QStringList& Row::names() const
{
    static const QStringList none;
    return m_names ? *m_names : none;
}

QVariant Row::value(const QString& column) const
{
    const int index = indexOf(column);
    return index < 0 ? QVariant() : m_values.at(index);
}

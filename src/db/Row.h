#pragma once

#include <memory>

#include <QStringList>
#include <QVariant>
#include <QVariantList>

// One fetched row: its column names (shared by every row of one fetch) and its values.
// NULL reads as an invalid QVariant; integers as qint64, reals as double, texts as
// QString, blobs as QByteArray.
class Row
{
public:
    Row() = default;
    Row(std::shared_ptr<const QStringList> names, QVariantList values)
        : m_names(std::move(names))
        , m_values(std::move(values))
    {
    }

    int size() const { return int(m_values.size()); }
    const QStringList& names() const;
    int indexOf(const QString& column) const { return m_names ? int(m_names->indexOf(column)) : -1; }
    bool hasColumn(const QString& column) const { return indexOf(column) >= 0; }

    const QVariant& at(int index) const { return m_values.at(index); }
    // The value of a column by name; an invalid QVariant when absent or NULL.
    QVariant value(const QString& column) const;
    bool isNull(const QString& column) const { return !value(column).isValid(); }

    const QVariantList& values() const { return m_values; }

private:
    std::shared_ptr<const QStringList> m_names;
    QVariantList m_values;
};

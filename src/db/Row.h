#pragma once

#include <memory>

#include <QAnyStringView>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

// The storage class of one value: SQLite's five, and Other for a value of a fetched
// Row that none of them describes (a QVariant put there by hand).
enum class ValueKind {
    Null,
    Integer,
    Real,
    Text,
    Blob,
    Other,
};

// The values of one row read by position, wherever they live: a fetched Row, or the
// current row of a running statement (read straight from SQLite, nothing copied).
// The typed readers are only called for the kinds they name.
class RowValues
{
public:
    virtual const QStringList& names() const = 0;
    virtual ValueKind kindAt(int index) const = 0;
    // Integer.
    virtual qint64 integerAt(int index) const = 0;
    // Integer or Real.
    virtual double realAt(int index) const = 0;
    // Text.
    virtual QString textAt(int index) const = 0;
    // Text, without a copy; valid while the row is.
    virtual QAnyStringView textViewAt(int index) const = 0;
    // Text (its UTF-8 bytes) or Blob.
    virtual QByteArray bytesAt(int index) const = 0;
    // The value as a fetched Row holds it.
    virtual QVariant valueAt(int index) const = 0;

protected:
    RowValues() = default;
    RowValues(const RowValues&) = default;
    RowValues& operator=(const RowValues&) = default;
    ~RowValues() = default;
};

// One fetched row: its column names (shared by every row of one fetch) and its values.
// NULL reads as an invalid QVariant; integers as qint64, reals as double, texts as
// QString, blobs as QByteArray.
class Row final : public RowValues
{
public:
    Row() = default;
    Row(std::shared_ptr<const QStringList> names, QVariantList values)
        : m_names(std::move(names))
        , m_values(std::move(values))
    {
    }

    int size() const { return int(m_values.size()); }
    const QStringList& names() const override;
    int indexOf(const QString& column) const { return m_names ? int(m_names->indexOf(column)) : -1; }
    bool hasColumn(const QString& column) const { return indexOf(column) >= 0; }

    const QVariant& at(int index) const { return m_values.at(index); }
    // The value of a column by name; an invalid QVariant when absent or NULL.
    QVariant value(const QString& column) const;
    bool isNull(const QString& column) const { return !value(column).isValid(); }

    const QVariantList& values() const { return m_values; }

    ValueKind kindAt(int index) const override;
    qint64 integerAt(int index) const override { return at(index).toLongLong(); }
    double realAt(int index) const override { return at(index).toDouble(); }
    QString textAt(int index) const override { return at(index).toString(); }
    QAnyStringView textViewAt(int index) const override;
    QByteArray bytesAt(int index) const override { return at(index).toByteArray(); }
    QVariant valueAt(int index) const override { return at(index); }

private:
    std::shared_ptr<const QStringList> m_names;
    QVariantList m_values;
};

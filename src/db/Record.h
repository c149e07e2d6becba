#pragma once

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#include <QAnyStringView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include "db/Database.h"

// Row mapping for record types. A record declares its table and its columns once:
//
//     const RecordSchema<AcademicYear>& AcademicYear::schema()
//     {
//         static const RecordSchema<AcademicYear> s{QStringLiteral("academic_years"), {
//             column("id", &AcademicYear::id),
//             column("label", &AcademicYear::label),
//             column("is_active", &AcademicYear::isActive),
//         }};
//         return s;
//     }
//
// and the generic functions of `Records` fetch, insert, update, save and delete it.
// Decoding is strict: a required column that is missing or NULL, a value of the
// wrong storage class or an unknown enumeration text fails the whole fetch.

// The stored texts of an enumeration. Specialise with a static `all()` returning the
// (value, text) pairs:
//     template<> struct EnumTexts<Outcome> { static const QList<std::pair<Outcome, QString>>& all(); };
template<typename E>
struct EnumTexts;

template<typename E>
QString enumText(E value)
{
    for (const auto& [v, text] : EnumTexts<E>::all()) {
        if (v == value) {
            return text;
        }
    }
    return {};
}

template<typename E>
std::optional<E> enumFromText(QAnyStringView text)
{
    for (const auto& [v, t] : EnumTexts<E>::all()) {
        if (QAnyStringView::equal(t, text)) {
            return v;
        }
    }
    return std::nullopt;
}

namespace RecordCodec {

[[noreturn]] void failDecoding(const QString& column, const QString& reason);

template<typename T>
struct IsOptional : std::false_type
{
};
template<typename T>
struct IsOptional<std::optional<T>> : std::true_type
{
};

// Encoding of one value to a bound parameter.
template<typename T>
QVariant encode(const T& value)
{
    if constexpr (IsOptional<T>::value) {
        return value ? encode(*value) : QVariant();
    } else if constexpr (std::is_same_v<T, bool>) {
        return QVariant(qint64(value ? 1 : 0));
    } else if constexpr (std::is_enum_v<T>) {
        return QVariant(enumText(value));
    } else if constexpr (std::is_integral_v<T>) {
        return QVariant(qint64(value));
    } else {
        return QVariant::fromValue(value);
    }
}

// Decoding of the present (non-NULL) value at `index`, of storage class `kind`;
// throws on a wrong storage class.
template<typename T>
T decodePresent(const RowValues& row, int index, ValueKind kind, const QString& column)
{
    if constexpr (std::is_same_v<T, QString>) {
        if (kind != ValueKind::Text) {
            failDecoding(column, QStringLiteral("texte attendu"));
        }
        return row.textAt(index);
    } else if constexpr (std::is_same_v<T, QByteArray>) {
        if (kind != ValueKind::Blob && kind != ValueKind::Text) {
            failDecoding(column, QStringLiteral("données attendues"));
        }
        return row.bytesAt(index);
    } else if constexpr (std::is_same_v<T, bool>) {
        if (kind == ValueKind::Integer) {
            return row.integerAt(index) != 0;
        }
        if (kind == ValueKind::Real) {
            return row.realAt(index) != 0.0;
        }
        failDecoding(column, QStringLiteral("booléen attendu"));
    } else if constexpr (std::is_enum_v<T>) {
        if (kind != ValueKind::Text) {
            failDecoding(column, QStringLiteral("texte attendu"));
        }
        // Matched on the stored text in place: no string is built for a known value.
        const auto e = enumFromText<T>(row.textViewAt(index));
        if (!e) {
            failDecoding(column, QStringLiteral("valeur inconnue « %1 »").arg(row.textAt(index)));
        }
        return *e;
    } else if constexpr (std::is_integral_v<T>) {
        if (kind == ValueKind::Integer) {
            return T(row.integerAt(index));
        }
        if (kind == ValueKind::Real) {
            const double d = row.realAt(index);
            if (d == double(qint64(d))) {
                return T(qint64(d));
            }
        }
        failDecoding(column, QStringLiteral("entier attendu"));
    } else if constexpr (std::is_floating_point_v<T>) {
        if (kind == ValueKind::Integer || kind == ValueKind::Real) {
            return T(row.realAt(index));
        }
        failDecoding(column, QStringLiteral("nombre attendu"));
    } else {
        static_assert(sizeof(T) == 0, "unsupported column type");
    }
}

// The value at `index` of `row` (-1: the column is absent).
template<typename T>
T decode(const RowValues& row, int index, const QString& column)
{
    const ValueKind kind = index < 0 ? ValueKind::Null : row.kindAt(index);
    if constexpr (IsOptional<T>::value) {
        if (kind == ValueKind::Null) {
            return std::nullopt;
        }
        return decodePresent<typename T::value_type>(row, index, kind, column);
    } else {
        if (index < 0) {
            failDecoding(column, QStringLiteral("colonne absente"));
        }
        if (kind == ValueKind::Null) {
            failDecoding(column, QStringLiteral("valeur NULL"));
        }
        return decodePresent<T>(row, index, kind, column);
    }
}

} // namespace RecordCodec

template<typename R>
struct ColumnDef
{
    QString name;
    std::function<QVariant(const R&)> encode;
    // Reads the value at a position of the row (-1: the column is absent).
    std::function<void(R&, const RowValues&, int)> decode;
    bool encoded = true; // false: read from rows but never written

    ColumnDef decodeOnly() const
    {
        ColumnDef copy = *this;
        copy.encoded = false;
        return copy;
    }
};

// A column mapped to a member, with the codec of the member's type.
template<typename R, typename T>
ColumnDef<R> column(const char* name, T R::*member)
{
    const QString columnName = QString::fromLatin1(name);
    return ColumnDef<R>{
        columnName,
        [member](const R& r) { return RecordCodec::encode(r.*member); },
        [member, columnName](R& r, const RowValues& row, int index) {
            r.*member = RecordCodec::decode<T>(row, index, columnName);
        },
    };
}

// An enumeration column whose unknown or missing texts read as `fallback`.
template<typename R, typename E>
ColumnDef<R> tolerantEnumColumn(const char* name, E R::*member, E fallback)
{
    const QString columnName = QString::fromLatin1(name);
    return ColumnDef<R>{
        columnName,
        [member](const R& r) { return RecordCodec::encode(r.*member); },
        [member, fallback](R& r, const RowValues& row, int index) {
            std::optional<E> e;
            if (index >= 0 && row.kindAt(index) == ValueKind::Text) {
                e = enumFromText<E>(row.textViewAt(index));
            }
            r.*member = e.value_or(fallback);
        },
    };
}

template<typename R>
struct RecordSchema
{
    QString table;
    QList<ColumnDef<R>> columns;
    QStringList primaryKey = {QStringLiteral("id")};

    QStringList encodedColumnNames() const
    {
        QStringList names;
        for (const auto& c : columns) {
            if (c.encoded) {
                names.append(c.name);
            }
        }
        return names;
    }
};

// Writes an identifier as a double-quoted SQL identifier.
QString quoteIdentifier(const QString& name);
// Writes a text as an SQL string literal, its single quotes doubled.
QString quoteLiteral(const QString& text);

namespace Records {

template<typename R>
const RecordSchema<R>& schemaOf()
{
    return R::schema();
}

// The position of each schema column in rows named `names` (-1 when absent).
template<typename R>
QList<int> columnPositions(const QStringList& names)
{
    QList<int> positions;
    for (const auto& c : schemaOf<R>().columns) {
        positions.append(int(names.indexOf(c.name)));
    }
    return positions;
}

// Fills `record` from the row, the schema's columns found at `positions`.
template<typename R>
void decodeInto(R& record, const RowValues& row, const QList<int>& positions)
{
    const auto& schema = schemaOf<R>();
    for (int i = 0; i < schema.columns.size(); ++i) {
        try {
            schema.columns.at(i).decode(record, row, positions.at(i));
        } catch (const DatabaseError& e) {
            throw DatabaseError(QStringLiteral("%1 : %2").arg(schema.table, e.message()));
        }
    }
}

template<typename R>
R decodeAt(const RowValues& row, const QList<int>& positions)
{
    R record{};
    decodeInto(record, row, positions);
    return record;
}

template<typename R>
R decode(const RowValues& row)
{
    return decodeAt<R>(row, columnPositions<R>(row.names()));
}

// Decodes every row; the column positions are looked up once for the whole fetch.
template<typename R>
QList<R> decodeAll(const QList<Row>& rows)
{
    QList<R> out;
    if (rows.isEmpty()) {
        return out;
    }
    const QList<int> positions = columnPositions<R>(rows.first().names());
    out.reserve(rows.size());
    for (const Row& row : rows) {
        out.append(decodeAt<R>(row, positions));
    }
    return out;
}

// The encoded values, in the order of the schema's encoded columns.
template<typename R>
QVariantList encode(const R& record)
{
    QVariantList values;
    for (const auto& c : schemaOf<R>().columns) {
        if (c.encoded) {
            values.append(c.encode(record));
        }
    }
    return values;
}

template<typename R>
QVariantList keyValues(const R& record)
{
    const auto& schema = schemaOf<R>();
    QVariantList key;
    for (const QString& k : schema.primaryKey) {
        for (const auto& c : schema.columns) {
            if (c.name == k) {
                key.append(c.encode(record));
            }
        }
    }
    return key;
}

template<typename R>
QString keyClause()
{
    QStringList parts;
    for (const QString& k : schemaOf<R>().primaryKey) {
        parts.append(quoteIdentifier(k) + QStringLiteral(" = ?"));
    }
    return parts.join(QStringLiteral(" AND "));
}

// Rows of any SELECT, decoded straight from the statement as it steps; the column
// positions are looked up once, on the first row.
//
// The list is allocated up front for as many rows as the same query returned last
// time on this connection. Growing it row by row allocates and frees a run of ever
// larger blocks on every fetch of a long list; the transient memory then pushes the
// allocator into handing its heap back to the system after each fetch, and the next
// fetch pays for faulting all of it in again.
template<typename R>
QList<R> fetchAll(Database& db, const QString& sql, const QVariantList& args = {})
{
    QList<R> out;
    out.reserve(db.lastRowCount(sql));
    QList<int> positions;
    db.visitRows(sql, args, [&out, &positions](const RowValues& row) {
        if (out.isEmpty()) {
            positions = columnPositions<R>(row.names());
        }
        decodeInto(out.emplaceBack(), row, positions);
        return true;
    });
    // The same text with other arguments can return far fewer rows than last time.
    if (out.capacity() > 2 * out.size() + 16) {
        out.squeeze();
    }
    return out;
}

template<typename R>
std::optional<R> fetchOne(Database& db, const QString& sql, const QVariantList& args = {})
{
    std::optional<R> out;
    db.visitRows(sql, args, [&out](const RowValues& row) {
        out = decode<R>(row);
        return false;
    });
    return out;
}

template<typename R>
std::optional<R> find(Database& db, const QVariantList& key)
{
    return fetchOne<R>(db,
        QStringLiteral("SELECT * FROM %1 WHERE %2").arg(quoteIdentifier(schemaOf<R>().table), keyClause<R>()),
        key);
}

template<typename R>
std::optional<R> find(Database& db, const QString& id)
{
    return find<R>(db, QVariantList{id});
}

// A type's schema never changes, so its insert text is written once.
template<typename R>
const QString& insertText()
{
    static const QString text = []() {
        const auto& schema = schemaOf<R>();
        QStringList names;
        QStringList marks;
        for (const QString& n : schema.encodedColumnNames()) {
            names.append(quoteIdentifier(n));
            marks.append(QStringLiteral("?"));
        }
        return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(quoteIdentifier(schema.table), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    }();
    return text;
}

template<typename R>
void insert(Database& db, const R& record)
{
    db.execute(insertText<R>(), encode(record));
}

// Rewrites every column of the row with the record's key; false when no row has that key.
template<typename R>
bool update(Database& db, const R& record)
{
    static const QString text = []() {
        const auto& schema = schemaOf<R>();
        QStringList sets;
        for (const QString& n : schema.encodedColumnNames()) {
            sets.append(quoteIdentifier(n) + QStringLiteral(" = ?"));
        }
        return QStringLiteral("UPDATE %1 SET %2 WHERE %3")
            .arg(quoteIdentifier(schema.table), sets.join(QStringLiteral(", ")), keyClause<R>());
    }();
    QVariantList args = encode(record);
    args.append(keyValues(record));
    db.execute(text, args);
    return db.changes() > 0;
}

// Updates the row with the record's key, else inserts it.
template<typename R>
void save(Database& db, const R& record)
{
    if (!update(db, record)) {
        insert(db, record);
    }
}

template<typename R>
bool removeByKey(Database& db, const QVariantList& key)
{
    db.execute(QStringLiteral("DELETE FROM %1 WHERE %2").arg(quoteIdentifier(schemaOf<R>().table), keyClause<R>()), key);
    return db.changes() > 0;
}

template<typename R>
bool remove(Database& db, const R& record)
{
    return removeByKey<R>(db, keyValues(record));
}

} // namespace Records

// A query on one record type's table: filters (SQL conditions with bound
// arguments), ordering and a limit.
template<typename R>
class Query
{
public:
    Query& filter(const QString& condition, const QVariantList& args = {})
    {
        m_conditions.append(QStringLiteral("(") + condition + QStringLiteral(")"));
        m_args.append(args);
        return *this;
    }
    Query& orderBy(const QString& ordering)
    {
        m_order = ordering;
        return *this;
    }
    Query& limit(int count, int offset = 0)
    {
        m_limit = count;
        m_offset = offset;
        return *this;
    }

    QList<R> fetchAll(Database& db) const { return Records::fetchAll<R>(db, sql(QStringLiteral("*")), m_args); }
    std::optional<R> fetchOne(Database& db) const
    {
        Query copy = *this;
        copy.limit(1, m_offset);
        return Records::fetchOne<R>(db, copy.sql(QStringLiteral("*")), m_args);
    }
    qint64 count(Database& db) const { return db.fetchValue(sql(QStringLiteral("COUNT(*)")), m_args).toLongLong(); }
    int deleteAll(Database& db) const
    {
        QString text = QStringLiteral("DELETE FROM ") + quoteIdentifier(Records::schemaOf<R>().table);
        if (!m_conditions.isEmpty()) {
            text += QStringLiteral(" WHERE ") + m_conditions.join(QStringLiteral(" AND "));
        }
        db.execute(text, m_args);
        return db.changes();
    }

    QString sql(const QString& selection) const
    {
        QString text = QStringLiteral("SELECT %1 FROM %2").arg(selection, quoteIdentifier(Records::schemaOf<R>().table));
        if (!m_conditions.isEmpty()) {
            text += QStringLiteral(" WHERE ") + m_conditions.join(QStringLiteral(" AND "));
        }
        if (!m_order.isEmpty()) {
            text += QStringLiteral(" ORDER BY ") + m_order;
        }
        if (m_limit >= 0) {
            text += QStringLiteral(" LIMIT %1 OFFSET %2").arg(m_limit).arg(m_offset);
        }
        return text;
    }

private:
    QStringList m_conditions;
    QVariantList m_args;
    QString m_order;
    int m_limit = -1;
    int m_offset = 0;
};

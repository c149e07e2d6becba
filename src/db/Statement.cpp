/*
 * Compiles one SQLite statement, then repeats a cycle of binding, stepping and resetting. Bound
 * text and blob bytes are parked in m_texts, where SQLite reads them until reset() drops the
 * bindings and frees them. run() discards rows, while visit() shows them to a callback through one
 * CurrentRow that reads the live columns, and value() is built on visit(). SQLite errors end in
 * fail(), which composes the message, resets and throws, so the next run has to bind its values
 * again.
 */
#include "db/Statement.h"

#include <optional>

#include <sqlite3.h>

#include "db/BoundValue.h"
#include "db/Database.h"
#include "db/DatabaseError.h"

Statement::Statement(Database& db, const QString& sql)
    : m_db(db.handle())
    , m_sql(sql)
{
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &m_statement, nullptr) != SQLITE_OK) {
        // A destructor does not run when its constructor throws, so the handle is released here.
        // Nulling it makes the reset() inside fail() skip it.
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
        fail();
    }
}

Statement::~Statement()
{
    // The members are destroyed after this body, so m_texts still holds the bytes the bindings
    // point to. Finalizing null does nothing.
    sqlite3_finalize(m_statement);
}

void Statement::bindNull(int index)
{
    check(sqlite3_bind_null(m_statement, index));
}

void Statement::bindInteger(int index, qint64 value)
{
    check(sqlite3_bind_int64(m_statement, index, sqlite3_int64(value)));
}

void Statement::bindReal(int index, double value)
{
    check(sqlite3_bind_double(m_statement, index, value));
}

void Statement::bindText(int index, QStringView text)
{
    // SQLite reads the bytes where they stand: they live until the run ends.
    m_texts.push_back(text.toUtf8());
    // A growing vector moves its QByteArray objects but not their heap data, so pointers bound
    // earlier stay valid. constData() is not null even for an empty text, which therefore binds as
    // an empty string and not as NULL.
    const QByteArray& bytes = m_texts.back();
    check(sqlite3_bind_text(m_statement, index, bytes.constData(), int(bytes.size()), SQLITE_STATIC));
}

void Statement::bindValue(int index, const QVariant& value)
{
    switch (boundKind(value)) {
    case BoundKind::null:
        bindNull(index);
        break;
    case BoundKind::integer:
        bindInteger(index, value.toLongLong());
        break;
    case BoundKind::real:
        bindReal(index, value.toDouble());
        break;
    case BoundKind::blob: {
        m_texts.push_back(value.toByteArray());
        const QByteArray& bytes = m_texts.back();
        check(sqlite3_bind_blob(m_statement, index, bytes.constData(), int(bytes.size()), SQLITE_STATIC));
        break;
    }
    case BoundKind::text:
        bindText(index, value.toString());
        break;
    }
}

void Statement::run()
{
    // Starts as SQLITE_ROW only to enter the loop; rows produced on the way are ignored.
    int code = SQLITE_ROW;
    while (code == SQLITE_ROW) {
        code = sqlite3_step(m_statement);
    }
    if (code != SQLITE_DONE) {
        fail();
    }
    reset();
}

namespace {

// The current row of a running statement, read straight from SQLite.
class CurrentRow final : public RowValues
{
public:
    explicit CurrentRow(sqlite3_stmt* statement)
        : m_statement(statement)
    {
        const int count = sqlite3_column_count(statement);
        m_names.reserve(count);
        for (int i = 0; i < count; ++i) {
            m_names.append(QString::fromUtf8(sqlite3_column_name(statement, i)));
        }
    }

    const QStringList& names() const override { return m_names; }
    ValueKind kindAt(int index) const override { return columnKind(sqlite3_column_type(m_statement, index)); }
    qint64 integerAt(int index) const override { return sqlite3_column_int64(m_statement, index); }
    double realAt(int index) const override { return sqlite3_column_double(m_statement, index); }
    QString textAt(int index) const override
    {
        // The text is fetched before its size: sqlite3_column_text may convert the value to UTF-8,
        // and sqlite3_column_bytes then counts the converted bytes.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, index));
        return QString::fromUtf8(text, sqlite3_column_bytes(m_statement, index));
    }
    QAnyStringView textViewAt(int index) const override
    {
        // The view points into SQLite's own buffer, which the next step or reset invalidates.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, index));
        return QAnyStringView(QUtf8StringView(text, sqlite3_column_bytes(m_statement, index)));
    }
    QByteArray bytesAt(int index) const override
    {
        // Text goes through sqlite3_column_text because the blob reader would give the bytes in
        // the database's encoding, which may be UTF-16.
        if (sqlite3_column_type(m_statement, index) == SQLITE_TEXT) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, index));
            return QByteArray(text, sqlite3_column_bytes(m_statement, index));
        }
        const void* blob = sqlite3_column_blob(m_statement, index);
        return QByteArray(static_cast<const char*>(blob), sqlite3_column_bytes(m_statement, index));
    }
    QVariant valueAt(int index) const override
    {
        // The kind is read before the value, since SQLite leaves the column type undefined once a
        // conversion has taken place.
        switch (kindAt(index)) {
        case ValueKind::Integer:
            return QVariant(integerAt(index));
        case ValueKind::Real:
            return QVariant(realAt(index));
        case ValueKind::Text:
            return QVariant(textAt(index));
        case ValueKind::Blob:
            return QVariant(bytesAt(index));
        default:
            return QVariant();
        }
    }

private:
    sqlite3_stmt* m_statement;
    QStringList m_names;
};

} // namespace

void Statement::visit(const std::function<bool(const RowValues&)>& visit)
{
    std::optional<CurrentRow> row;
    for (;;) {
        const int code = sqlite3_step(m_statement);
        if (code == SQLITE_DONE) {
            break;
        }
        if (code != SQLITE_ROW) {
            fail();
        }
        // Built at the first row and reused, so the column names are copied once per visit. The
        // object follows the statement from row to row by itself.
        if (!row) {
            row.emplace(m_statement);
        }
        bool more = false;
        try {
            more = visit(*row);
        } catch (...) {
            // Without this reset, an exception from the callback would leave the statement in
            // mid-run, and later binds would be refused.
            reset();
            throw;
        }
        if (!more) {
            break;
        }
    }
    reset();
}

QVariant Statement::value()
{
    QVariant out;
    visit([&out](const RowValues& row) {
        if (!row.names().isEmpty()) {
            // valueAt() copies the value out, so it outlives the reset that ends visit().
            out = row.valueAt(0);
        }
        return false;
    });
    return out;
}

void Statement::check(int code)
{
    if (code != SQLITE_OK) {
        fail();
    }
}

void Statement::reset()
{
    if (m_statement) {
        // The result is ignored because sqlite3_reset repeats the error of the last step, which
        // has already been handled.
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }
    // Cleared last: until the bindings are gone, SQLite still holds pointers into these bytes.
    m_texts.clear();
}

void Statement::fail()
{
    // The message and code first: resetting may replace them.
    const QString message
        = QString::fromUtf8(sqlite3_errmsg(m_db)) + QStringLiteral(" (") + m_sql.left(200) + QStringLiteral(")");
    const int code = sqlite3_extended_errcode(m_db);
    reset();
    throw DatabaseError(message, code);
}

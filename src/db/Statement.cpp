#include "db/Statement.h"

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
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
        fail();
    }
}

Statement::~Statement()
{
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
    int code = SQLITE_ROW;
    while (code == SQLITE_ROW) {
        code = sqlite3_step(m_statement);
    }
    if (code != SQLITE_DONE) {
        fail();
    }
    reset();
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
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }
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

#pragma once

#include <sqlite3.h>

#include <QByteArray>
#include <QString>

#include "platform/Uuid.h"

// Bulk inserts on a plain SQLite connection, for building the benchmark schools: one
// prepared statement reused for every row of a table.
class BulkInsert
{
public:
    BulkInsert(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    ~BulkInsert() { sqlite3_finalize(m_stmt); }
    BulkInsert(const BulkInsert&) = delete;
    BulkInsert& operator=(const BulkInsert&) = delete;

    BulkInsert& text(int i, const QByteArray& v)
    {
        sqlite3_bind_text(m_stmt, i, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    BulkInsert& text(int i, const QString& v) { return text(i, v.toUtf8()); }
    BulkInsert& text(int i, const char* v) { return text(i, QByteArray(v)); }
    BulkInsert& integer(int i, qint64 v)
    {
        sqlite3_bind_int64(m_stmt, i, v);
        return *this;
    }
    BulkInsert& real(int i, double v)
    {
        sqlite3_bind_double(m_stmt, i, v);
        return *this;
    }
    // Inserts the row; the parameters left unbound are NULL for the next one.
    void run()
    {
        sqlite3_step(m_stmt);
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }

    // A new record id, as the application writes them.
    static QByteArray newId() { return Uuid::generate().toUtf8(); }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

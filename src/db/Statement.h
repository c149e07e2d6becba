#pragma once

#include <functional>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QVariant>

#include "db/Row.h"

class Database;
struct sqlite3;
struct sqlite3_stmt;

// One statement compiled once and run many times, its values bound anew before each
// run (positional parameters "?", numbered from 1). For the loops that write the same
// shape of row thousands of times. It must be destroyed before its database is closed.
// Every failure throws DatabaseError with SQLite's message, and leaves the statement
// ready for the next run.
class Statement
{
public:
    Statement(Database& db, const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bindNull(int index);
    void bindInteger(int index, qint64 value);
    void bindReal(int index, double value);
    // The text as UTF-8, held until the run ends.
    void bindText(int index, QStringView text);
    // The same mapping as Database::execute's arguments.
    void bindValue(int index, const QVariant& value);

    // Steps to the end, then resets the statement and clears its values.
    void run();
    // Steps through the rows, handing each to `visit` as it stands in the statement
    // (valid only during the call); stops early when `visit` returns false. Then
    // resets the statement and clears its values, as run() does.
    void visit(const std::function<bool(const RowValues&)>& visit);
    // The first column of the first row; invalid when there is no row or it is NULL.
    QVariant value();

private:
    void check(int code);
    void reset();
    [[noreturn]] void fail();

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_statement = nullptr;
    QString m_sql;
    std::vector<QByteArray> m_texts; // the bound texts of the coming run
};

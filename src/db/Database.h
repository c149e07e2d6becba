#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "db/DatabaseError.h"
#include "db/Row.h"

struct sqlite3;
class ReadHelpers;

// Where a connection's file stands: it differs from an earlier stamp of the same
// connection once a row was written through it, its tables or indexes changed, or
// another connection committed.
struct DataStamp
{
    quint64 connection = 0;
    qint64 changes = 0;
    qint64 dataVersion = 0;
    qint64 schemaVersion = 0;

    friend bool operator==(const DataStamp&, const DataStamp&) = default;
};

// A row written through a connection, as its journal keeps it (Database::journalTables).
struct RowChange
{
    QString table; // "schema.table" outside the main schema
    QVariantList before; // the row's columns before the change: none for an insert or a table not asked for
    QVariantList after; // after it: none for a delete or a table not asked for
};

// What was written through a connection since a position of its journal: how many row
// changes were seen, of every table, and each of them in order.
struct JournalChanges
{
    qint64 rows = 0;
    QList<RowChange> changes;
};

// One open SQLite connection. Values enter statements only as bound positional
// parameters ("?"). Every failure throws DatabaseError with SQLite's message.
class Database
{
public:
    enum class OpenMode {
        ReadWriteCreate,
        ReadOnly,
    };

    explicit Database(const QString& path, OpenMode mode = OpenMode::ReadWriteCreate);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    QString path() const { return m_path; }

    // Runs one statement with its arguments.
    void execute(const QString& sql, const QVariantList& args = {});
    // Runs several statements separated by ";" (no arguments).
    void executeScript(const QString& sql);

    QList<Row> fetchAll(const QString& sql, const QVariantList& args = {});
    // Steps through the rows, handing each to `visit` as it stands in the statement
    // (the values are read from SQLite on demand, valid only during the call); stops
    // early when `visit` returns false.
    void visitRows(const QString& sql, const QVariantList& args, const std::function<bool(const RowValues&)>& visit);
    // The rows the last complete run of `sql` through visitRows returned on this
    // connection, 0 when unknown: the capacity to reserve when gathering them again.
    qsizetype lastRowCount(const QString& sql) const;
    std::optional<Row> fetchOne(const QString& sql, const QVariantList& args = {});
    // The first column of the first row; invalid when there is no row or it is NULL.
    QVariant fetchValue(const QString& sql, const QVariantList& args = {});
    // The first column of every row, NULLs left out.
    QVariantList fetchColumn(const QString& sql, const QVariantList& args = {});
    QStringList fetchStrings(const QString& sql, const QVariantList& args = {});
    QSet<QString> fetchStringSet(const QString& sql, const QVariantList& args = {});
    QList<qint64> fetchIntegers(const QString& sql, const QVariantList& args = {});

    bool tableExists(const QString& table);
    QStringList columns(const QString& table);
    // Rows changed by the last INSERT, UPDATE or DELETE.
    int changes() const;
    // Rows inserted, updated or deleted on this connection since it opened, triggers
    // included; a rollback takes nothing off.
    qint64 totalChanges() const;
    DataStamp stamp();
    qint64 lastInsertRowId() const;
    bool isInTransaction() const;

    // Journals the rows written through this connection from the first call on: each
    // change's table, and for `tables` (added to those asked for before) the row's
    // columns before and after it, so that a result kept at a position can be told what
    // changed since. A rolled-back change stays in the journal. Another connection's
    // writes are not seen (the stamp's data version tells of them).
    void journalTables(const QStringList& tables);
    // The row changes seen so far; 0 before journalTables.
    qint64 journalPosition() const;
    // The changes since `position`; none when the journal no longer reaches back to it
    // (it keeps the last several thousand) or was not kept then.
    std::optional<JournalChanges> changesSince(qint64 position) const;

    void beginTransaction();
    void commit();
    void rollback();

    // Until `flushLogAtCommits`, commits leave the write-ahead log to the system instead
    // of flushing it to disk: the file stays whole through a power cut, only those
    // commits can be lost until the log is flushed (`flushFile`, from any thread, or a
    // later commit). Gives the log's file, or nothing (and changes nothing) when the file
    // keeps no such log or its commits never flush it. Both outside a transaction.
    std::optional<QString> leaveLogUnflushed();
    void flushLogAtCommits();
    // Flushes a file's written data to disk; a file no longer there has nothing to flush.
    static void flushFile(const QString& path);

    // Writes a complete copy of the open database to a new file at path (SQLite's
    // online backup, all pages in one step). Any existing file there is replaced.
    void backupTo(const QString& path);

    // Gives this connection helpers for `runTogether` (the queue's connection has them).
    void setReadHelpers(std::unique_ptr<ReadHelpers> helpers);
    // Runs each part of one read: the first on this connection, each other, where a
    // helper is free for it, at the same time on a helper connection of its own, the
    // rest here after the first. Every part reads the same state of the file, also when
    // another connection or program commits meanwhile: each connection holds a read
    // transaction taken before any part starts, and after a commit between the helpers'
    // and this connection's every part runs here in turn. Inside a transaction (whose
    // rows the helpers would not see), or without helpers, every part runs here in turn.
    // Parts only read. Returns once all have ended, rethrowing the first failure in the
    // parts' order.
    void runTogether(const std::vector<std::function<void(Database&)>>& parts);
    // How many parts runTogether runs at the same time, this connection's included.
    int partsAtOnce() const;

    // Closes the connection and its helpers; fails when a statement is still open on it.
    void close();
    bool isOpen() const;

    sqlite3* handle() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    QString m_path;
    quint64 m_serial = 0; // distinct for every connection of the process
    std::optional<int> m_flushLevel; // the safety level that flushLogAtCommits gives back
    std::unique_ptr<ReadHelpers> m_helpers;
    struct Journal;
    std::unique_ptr<Journal> m_journal;
};

// A savepoint: released by release(), rolled back when destroyed unreleased.
class Savepoint
{
public:
    Savepoint(Database& db, const QString& name = QStringLiteral("qb_savepoint"));
    ~Savepoint();
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;
    void release();

private:
    Database& m_db;
    QString m_name;
    bool m_done = false;
};

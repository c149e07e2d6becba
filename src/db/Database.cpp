// The journal of written rows reads the values before and after each change.
#define SQLITE_ENABLE_PREUPDATE_HOOK 1

#include "db/Database.h"
#include "db/ReadHelpers.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <vector>

#include <QFile>
#include <QHash>

#include "db/BoundValue.h"

namespace {

// Turns a SQLiteCpp exception into the DatabaseError that callers see, keeping the extended result
// code and quoting at most the first 200 characters of the SQL. As it is marked noreturn,
// functions that give back a value can end in a catch block without a return.
[[noreturn]] void fail(const SQLite::Exception& e, const QString& sql = {})
{
    QString message = QString::fromUtf8(e.what());
    if (!sql.isEmpty()) {
        message += QStringLiteral(" (") + sql.left(200) + QStringLiteral(")");
    }
    throw DatabaseError(message, e.getExtendedErrorCode());
}

// Binds by position: list index 0 goes to parameter 1, so { 5, "x" } fills the first and second
// placeholders. A list that is too short leaves the remaining parameters NULL; one that is too
// long makes bind throw.
void bindAll(SQLite::Statement& statement, const QVariantList& args)
{
    for (int i = 0; i < args.size(); ++i) {
        const QVariant& v = args.at(i);
        const int index = i + 1;
        switch (boundKind(v)) {
        case BoundKind::null:
            statement.bind(index);
            break;
        case BoundKind::integer:
            // A bool's toLongLong is 0 or 1.
            statement.bind(index, static_cast<int64_t>(v.toLongLong()));
            break;
        case BoundKind::real:
            statement.bind(index, v.toDouble());
            break;
        case BoundKind::blob: {
            const QByteArray bytes = v.toByteArray();
            // The array dies at the end of this case, before the statement is stepped, so this
            // needs the form of bind that copies the bytes.
            statement.bind(index, bytes.constData(), int(bytes.size()));
            break;
        }
        case BoundKind::text:
            statement.bind(index, v.toString().toStdString());
            break;
        }
    }
}

// NULL becomes an invalid QVariant. fetchColumn relies on that to leave NULLs out, and tableExists
// to tell a found row from none.
QVariant columnValue(const SQLite::Column& column)
{
    switch (column.getType()) {
    case SQLITE_INTEGER:
        return QVariant(qint64(column.getInt64()));
    case SQLITE_FLOAT:
        return QVariant(column.getDouble());
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(column.getText(), column.getBytes()));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(column.getBlob()), column.getBytes()));
    default:
        return QVariant();
    }
}

// The current row of a running statement. The cells are set up on the first row and
// read whichever row the statement stands on.
class StatementRow final : public RowValues
{
public:
    // SQLiteCpp gives out columns only while the statement stands on a row, so build this after
    // executeStep has returned true, as visitRows does.
    explicit StatementRow(SQLite::Statement& statement)
    {
        const int count = statement.getColumnCount();
        m_names.reserve(count);
        m_cells.reserve(count);
        for (int i = 0; i < count; ++i) {
            m_names.append(QString::fromUtf8(statement.getColumnName(i)));
            m_cells.push_back(statement.getColumn(i));
        }
    }

    const QStringList& names() const override { return m_names; }

    ValueKind kindAt(int index) const override { return columnKind(cell(index).getType()); }
    qint64 integerAt(int index) const override { return cell(index).getInt64(); }
    double realAt(int index) const override { return cell(index).getDouble(); }
    QString textAt(int index) const override
    {
        const SQLite::Column& c = cell(index);
        // The text is fetched before its length, so that any conversion of a number to text is
        // already done when the bytes are counted.
        const char* text = c.getText();
        return QString::fromUtf8(text, c.getBytes());
    }
    // The view points into memory that SQLite owns. It holds only until the statement steps on or
    // the cell is converted to another type, so a visitor that keeps the text must copy it.
    QAnyStringView textViewAt(int index) const override
    {
        const SQLite::Column& c = cell(index);
        const char* text = c.getText();
        return QAnyStringView(QUtf8StringView(text, c.getBytes()));
    }
    QByteArray bytesAt(int index) const override
    {
        const SQLite::Column& c = cell(index);
        // A text cell gives its UTF-8 bytes; other kinds go through SQLite's blob reading.
        if (c.getType() == SQLITE_TEXT) {
            const char* text = c.getText();
            return QByteArray(text, c.getBytes());
        }
        const void* blob = c.getBlob();
        return QByteArray(static_cast<const char*>(blob), c.getBytes());
    }
    QVariant valueAt(int index) const override { return columnValue(cell(index)); }

private:
    // An index out of range throws std::out_of_range instead of reading past the cells; a negative
    // one becomes a huge unsigned number and ends the same way.
    const SQLite::Column& cell(int index) const { return m_cells.at(std::size_t(index)); }

    QStringList m_names;
    std::vector<SQLite::Column> m_cells;
};

// SQLite counts every allocation of every connection of the process under one lock, for
// memory statistics that nothing here reads: the parts of a read that run at the same
// time on several connections then wait for each other at nearly every row. The count is
// turned off once, before SQLite starts (where it has already started, SQLite refuses
// the change and keeps counting).
void leaveAllocationsUncounted()
{
    // The static initialiser makes the call run a single time, even when several threads open
    // connections at once.
    static const int once = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    (void)once;
}

} // namespace

struct Database::Impl
{
    // Past this many distinct statements the row counts are forgotten and collected anew.
    static constexpr qsizetype maxRowCounts = 256;

    // Past this many kept statements they are all finalised and kept anew.
    static constexpr qsizetype maxKeptStatements = 128;

    // Null once closed. It is declared before the kept statements because members are destroyed in
    // reverse order: the statements must be finalised before their connection closes.
    std::unique_ptr<SQLite::Database> connection;
    // Keyed by the SQL text alone, so a run with other arguments replaces the count of the
    // previous one.
    QHash<QString, qsizetype> rowCounts;
    // The statements of `execute`, prepared once: preparing a write into a table with
    // triggers compiles the triggers too, which costs more than running the write.
    std::unordered_map<QString, std::unique_ptr<SQLite::Statement>> kept;

    // The kept statement of `sql`, taken out while it runs (a nested call with the same
    // text prepares its own), or a new one.
    std::unique_ptr<SQLite::Statement> take(const QString& sql)
    {
        if (auto it = kept.find(sql); it != kept.end()) {
            std::unique_ptr<SQLite::Statement> statement = std::move(it->second);
            // The entry is erased, not just emptied: a nested call with the same text would
            // otherwise find a null pointer and use it.
            kept.erase(it);
            return statement;
        }
        return std::make_unique<SQLite::Statement>(db(), sql.toStdString());
    }

    // Back for the next call once it ran to its end, reset and without its values.
    void giveBack(const QString& sql, std::unique_ptr<SQLite::Statement> statement)
    {
        statement->reset();
        // Without this, a later call with fewer arguments would silently run with values left from
        // the previous one.
        statement->clearBindings();
        // With 128 statements kept, the next one given back first empties the map. It survives
        // itself, as it is held outside the map at that moment.
        if (qsizetype(kept.size()) >= maxKeptStatements) {
            kept.clear();
        }
        // If a nested call has already given back its own statement for this text, that one is
        // replaced here and finalised.
        kept.insert_or_assign(sql, std::move(statement));
    }

    SQLite::Database& db()
    {
        if (!connection) {
            throw DatabaseError(QStringLiteral("La base de données est fermée."));
        }
        return *connection;
    }
};

Database::Database(const QString& path, OpenMode mode)
    : m_impl(std::make_unique<Impl>())
    , m_path(path)
{
    // Shared by every connection of the process and counted from 1. The number goes into stamp(),
    // whose other counters belong to one connection and could coincide between two.
    static std::atomic<quint64> connections { 0 };
    m_serial = ++connections;
    // A connection is only ever used by one thread at a time (the queue's worker), so
    // SQLite's own per-call locking is not needed.
    const int flags
        = mode == OpenMode::ReadOnly ? SQLite::OPEN_READONLY : (SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // This has to come before the open below, because opening a connection starts SQLite.
    leaveAllocationsUncounted();
    try {
        m_impl->connection = std::make_unique<SQLite::Database>(path.toStdString(), flags | SQLITE_OPEN_NOMUTEX);
    } catch (const SQLite::Exception& e) {
        fail(e, path);
    }
}

// The rows written through the connection, from SQLite's hook before each change.
struct Database::Journal
{
    // Past this many changes the oldest are forgotten: a reader that kept a result
    // before them reads everything again.
    static constexpr size_t mostKept = 5000;

    // One changed row. An insert has no `before` and a delete no `after`; both lists stay empty
    // for a table that was not watched when the change was made.
    struct Entry
    {
        int table = 0; // in `names`
        QVariantList before;
        QVariantList after;
    };

    // The index in this list is the table's number. Tables of the main schema appear under their
    // bare name, others as "schema.table".
    QStringList names;
    QHash<QByteArray, int> numbers; // "schema\x1ftable" -> its number in `names`
    QSet<QString> watched;
    std::vector<bool> watchedNumbers; // by number in `names`: whether its rows are kept
    std::deque<Entry> entries;
    // position - firstKept is always the size of `entries`: after 5001 changes, position is 5001,
    // firstKept is 1 and 5000 entries remain. A rollback takes nothing back from either number.
    qint64 position = 0; // the changes seen
    qint64 firstKept = 0; // the position of entries.front()
    int last = -1; // the number of the table of the last change
    QByteArray lastTable;
    QByteArray lastSchema;

    // Copies the value out, since SQLite's own value is valid only while the hook runs. The types
    // map as in columnValue.
    static QVariant valueOf(sqlite3_value* value)
    {
        switch (sqlite3_value_type(value)) {
        case SQLITE_INTEGER:
            return QVariant(qint64(sqlite3_value_int64(value)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_value_double(value));
        case SQLITE_TEXT:
            return QVariant(QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_value_text(value)), sqlite3_value_bytes(value)));
        case SQLITE_BLOB:
            return QVariant(QByteArray(static_cast<const char*>(sqlite3_value_blob(value)), sqlite3_value_bytes(value)));
        default:
            return QVariant();
        }
    }

    int tableNumber(const char* schema, const char* table)
    {
        // A statement writes its rows one table after another: the last table answers most.
        if (last >= 0 && std::strcmp(table, lastTable.constData()) == 0
            && std::strcmp(schema, lastSchema.constData()) == 0) {
            return last;
        }
        // The names are copied because SQLite's pointers need not outlive the hook call. They must
        // change together with `last`, or the shortcut above would answer with the wrong table.
        lastTable = QByteArray(table);
        lastSchema = QByteArray(schema);
        last = lookUp(schema, table);
        return last;
    }

    int lookUp(const char* schema, const char* table)
    {
        QByteArray key(schema);
        // The separator keeps pairs apart that would otherwise join to the same key, such as "a"
        // with "bc" and "ab" with "c".
        key += '\x1f';
        key += table;
        const auto found = numbers.constFind(key);
        if (found != numbers.constEnd()) {
            return *found;
        }
        QString name = QString::fromUtf8(table);
        if (std::strcmp(schema, "main") != 0) {
            name = QString::fromUtf8(schema) + QLatin1Char('.') + name;
        }
        // Grows in step with `names`, so that one number serves both. The flag is settled here on
        // the first change of a table; journalTables refreshes it for tables already numbered.
        watchedNumbers.push_back(watched.contains(name));
        names.append(name);
        numbers.insert(key, int(names.size() - 1));
        return int(names.size() - 1);
    }

    void note(sqlite3* db, int op, const char* schema, const char* table)
    {
        Entry entry;
        entry.table = tableNumber(schema, table);
        // Reading the values is the costly part and is done for watched tables alone. Changes to
        // other tables still get an entry, so the position counts every change the hook reports.
        if (watchedNumbers[std::size_t(entry.table)]) {
            const int columns = sqlite3_preupdate_count(db);
            for (int i = 0; i < columns; ++i) {
                sqlite3_value* value = nullptr;
                // SQLite offers old values for updates and deletes, and new ones for updates and
                // inserts. An update therefore fills both lists.
                if (op != SQLITE_INSERT && sqlite3_preupdate_old(db, i, &value) == SQLITE_OK && value) {
                    entry.before.append(valueOf(value));
                }
                value = nullptr;
                if (op != SQLITE_DELETE && sqlite3_preupdate_new(db, i, &value) == SQLITE_OK && value) {
                    entry.after.append(valueOf(value));
                }
            }
        }
        entries.push_back(std::move(entry));
        ++position;
        if (entries.size() > mostKept) {
            entries.pop_front();
            ++firstKept;
        }
    }

    static void hook(void* context,
        sqlite3* db,
        int op,
        const char* schema,
        const char* table,
        sqlite3_int64 /*oldKey*/,
        sqlite3_int64 /*newKey*/)
    {
        static_cast<Journal*>(context)->note(db, op, schema, table);
    }
};

Database::~Database()
{
    // The hook holds a raw pointer to the journal, so it is removed while both still exist. The
    // connection is tested first because handle() throws once the database is closed.
    if (m_journal && m_impl->connection) {
        sqlite3_preupdate_hook(handle(), nullptr, nullptr);
    }
}

// Can be called repeatedly: the watched tables add up. The first call installs the hook, and
// positions count from there.
void Database::journalTables(const QStringList& tables)
{
    if (!m_journal) {
        m_journal = std::make_unique<Journal>();
        sqlite3_preupdate_hook(handle(), &Journal::hook, m_journal.get());
    }
    for (const QString& table : tables) {
        m_journal->watched.insert(table);
    }
    // Tables that have already changed got their flag when first seen. Their values are kept from
    // now on, while entries already recorded stay without values.
    for (qsizetype i = 0; i < m_journal->names.size(); ++i) {
        m_journal->watchedNumbers[std::size_t(i)] = m_journal->watched.contains(m_journal->names.at(i));
    }
}

qint64 Database::journalPosition() const
{
    return m_journal ? m_journal->position : 0;
}

// Gives nothing when there is no journal, when the position is older than the oldest kept change,
// or when it lies ahead of the current one. The current position itself gives an empty result with
// rows 0.
std::optional<JournalChanges> Database::changesSince(qint64 position) const
{
    if (!m_journal || position < m_journal->firstKept || position > m_journal->position) {
        return std::nullopt;
    }
    JournalChanges out;
    out.rows = m_journal->position - position;
    // The entry at index i records the change made at position firstKept + i. With firstKept 1 and
    // position 5001, asking since 4999 starts at index 4998 and returns the last two changes.
    for (auto it = m_journal->entries.cbegin() + (position - m_journal->firstKept); it != m_journal->entries.cend();
         ++it) {
        out.changes.append(RowChange { m_journal->names.at(it->table), it->before, it->after });
    }
    return out;
}

void Database::execute(const QString& sql, const QVariantList& args)
{
    try {
        // A statement that failed is finalised, never kept.
        std::unique_ptr<SQLite::Statement> statement = m_impl->take(sql);
        bindAll(*statement, args);
        // Rows that the statement returns are stepped over and dropped; it must run to its end
        // before it is given back.
        while (statement->executeStep()) { }
        m_impl->giveBack(sql, std::move(statement));
    } catch (const SQLite::Exception& e) {
        fail(e, sql);
    }
}

// Runs every statement of the text in turn, without arguments. If one fails, those before it stay
// done unless a surrounding transaction is rolled back.
void Database::executeScript(const QString& sql)
{
    try {
        m_impl->db().exec(sql.toStdString());
    } catch (const SQLite::Exception& e) {
        fail(e, sql);
    }
}

QList<Row> Database::fetchAll(const QString& sql, const QVariantList& args)
{
    QList<Row> rows;
    try {
        SQLite::Statement statement(m_impl->db(), sql.toStdString());
        bindAll(statement, args);
        const int count = statement.getColumnCount();
        // All rows of the result share this one list of names.
        auto names = std::make_shared<QStringList>();
        names->reserve(count);
        for (int i = 0; i < count; ++i) {
            names->append(QString::fromUtf8(statement.getColumnName(i)));
        }
        std::shared_ptr<const QStringList> shared = names;
        while (statement.executeStep()) {
            QVariantList values;
            values.reserve(count);
            for (int i = 0; i < count; ++i) {
                values.append(columnValue(statement.getColumn(i)));
            }
            rows.append(Row(shared, std::move(values)));
        }
    } catch (const SQLite::Exception& e) {
        fail(e, sql);
    }
    return rows;
}

void Database::visitRows(
    const QString& sql, const QVariantList& args, const std::function<bool(const RowValues&)>& visit)
{
    try {
        SQLite::Statement statement(m_impl->db(), sql.toStdString());
        bindAll(statement, args);
        std::optional<StatementRow> row;
        qsizetype count = 0;
        while (statement.executeStep()) {
            if (!row) {
                row.emplace(statement);
            }
            ++count;
            // Stopping early skips the count below, so lastRowCount never reports a partial
            // reading as the size of the result.
            if (!visit(*row)) {
                return;
            }
        }
        // The table is emptied only for a text it does not yet hold; updating a known one does not
        // make it grow.
        if (m_impl->rowCounts.size() >= Impl::maxRowCounts && !m_impl->rowCounts.contains(sql)) {
            m_impl->rowCounts.clear();
        }
        m_impl->rowCounts.insert(sql, count);
    } catch (const SQLite::Exception& e) {
        fail(e, sql);
    }
}

qsizetype Database::lastRowCount(const QString& sql) const
{
    // 0 stands both for a result that was empty and for a text with no count recorded.
    return m_impl->rowCounts.value(sql, 0);
}

std::optional<Row> Database::fetchOne(const QString& sql, const QVariantList& args)
{
    try {
        SQLite::Statement statement(m_impl->db(), sql.toStdString());
        bindAll(statement, args);
        if (!statement.executeStep()) {
            return std::nullopt;
        }
        const int count = statement.getColumnCount();
        auto names = std::make_shared<QStringList>();
        QVariantList values;
        for (int i = 0; i < count; ++i) {
            names->append(QString::fromUtf8(statement.getColumnName(i)));
            values.append(columnValue(statement.getColumn(i)));
        }
        return Row(names, std::move(values));
    } catch (const SQLite::Exception& e) {
        fail(e, sql);
    }
}

QVariant Database::fetchValue(const QString& sql, const QVariantList& args)
{
    try {
        SQLite::Statement statement(m_impl->db(), sql.toStdString());
        bindAll(statement, args);
        // No row and a NULL in the first column look the same to the caller: an invalid QVariant.
        if (!statement.executeStep() || statement.getColumnCount() == 0) {
            return {};
        }
        return columnValue(statement.getColumn(0));
    } catch (const SQLite::Exception& e) {
        fail(e, sql);
    }
}

QVariantList Database::fetchColumn(const QString& sql, const QVariantList& args)
{
    QVariantList values;
    try {
        SQLite::Statement statement(m_impl->db(), sql.toStdString());
        bindAll(statement, args);
        while (statement.executeStep()) {
            QVariant v = columnValue(statement.getColumn(0));
            // NULLs are left out, so the list can be shorter than the number of rows and its
            // indexes need not match them.
            if (v.isValid()) {
                values.append(std::move(v));
            }
        }
    } catch (const SQLite::Exception& e) {
        fail(e, sql);
    }
    return values;
}

QStringList Database::fetchStrings(const QString& sql, const QVariantList& args)
{
    QStringList out;
    for (const QVariant& v : fetchColumn(sql, args)) {
        out.append(v.toString());
    }
    return out;
}

QSet<QString> Database::fetchStringSet(const QString& sql, const QVariantList& args)
{
    QSet<QString> out;
    for (const QVariant& v : fetchColumn(sql, args)) {
        out.insert(v.toString());
    }
    return out;
}

// Text that is not a whole number becomes 0 rather than an error.
QList<qint64> Database::fetchIntegers(const QString& sql, const QVariantList& args)
{
    QList<qint64> out;
    for (const QVariant& v : fetchColumn(sql, args)) {
        out.append(v.toLongLong());
    }
    return out;
}

bool Database::tableExists(const QString& table)
{
    // Looks in the main schema, for tables and not views, and compares the name with its exact
    // case.
    return fetchValue(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"), { table })
        .isValid();
}

QStringList Database::columns(const QString& table)
{
    return fetchStrings(QStringLiteral("SELECT name FROM pragma_table_info(?)"), { table });
}

int Database::changes() const
{
    return sqlite3_changes(handle());
}

qint64 Database::totalChanges() const
{
    return sqlite3_total_changes64(handle());
}

// Each part catches a different change: totalChanges() the rows written through this connection,
// data_version the commits of other connections, and schema_version changes of structure. The
// serial sets connections apart.
DataStamp Database::stamp()
{
    return { m_serial,
        totalChanges(),
        fetchValue(QStringLiteral("PRAGMA data_version")).toLongLong(),
        fetchValue(QStringLiteral("PRAGMA schema_version")).toLongLong() };
}

qint64 Database::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(handle());
}

bool Database::isInTransaction() const
{
    // Autocommit is off inside a transaction, including one that was started by an outermost
    // savepoint.
    return sqlite3_get_autocommit(handle()) == 0;
}

void Database::beginTransaction()
{
    // IMMEDIATE takes the write lock at once, so a conflict with another writer shows here and not
    // halfway through the work.
    execute(QStringLiteral("BEGIN IMMEDIATE"));
}

void Database::commit()
{
    execute(QStringLiteral("COMMIT"));
}

// Lowers the flush level for a WAL database and returns the path of its log. Returns nothing when
// it changed nothing: already lowered, no file behind the database, another journal mode, or a
// level that is low enough. Until the log is flushed, recent commits may be lost in a power cut.
std::optional<QString> Database::leaveLogUnflushed()
{
    const char* name = sqlite3_db_filename(handle(), "main");
    if (m_flushLevel || !name || !*name
        || fetchValue(QStringLiteral("PRAGMA journal_mode"))
                .toString()
                .compare(QLatin1String("wal"), Qt::CaseInsensitive)
            != 0) {
        return std::nullopt;
    }
    // NORMAL: in WAL mode the log is flushed only before a checkpoint.
    const int level = fetchValue(QStringLiteral("PRAGMA synchronous")).toInt();
    // SQLite numbers the levels OFF 0, NORMAL 1, FULL 2 and EXTRA 3, so only 2 and 3 are lowered.
    if (level <= 1) {
        return std::nullopt;
    }
    // SQLite refuses to change this level inside a transaction, so call this outside one; the same
    // holds for flushLogAtCommits.
    execute(QStringLiteral("PRAGMA synchronous = NORMAL"));
    m_flushLevel = level;
    // sqlite3_filename_wal accepts only a name that came from SQLite itself, which is why `name`
    // is passed and not a converted path.
    return QString::fromUtf8(sqlite3_filename_wal(name));
}

void Database::flushLogAtCommits()
{
    if (m_flushLevel) {
        execute(QStringLiteral("PRAGMA synchronous = %1").arg(*m_flushLevel));
        // Forgotten only once the old level is back, so a failed attempt can be repeated.
        m_flushLevel.reset();
    }
}

void Database::flushFile(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        return; // gone, its content elsewhere (a log is removed once copied into its database)
    }
    if (fd < 0) {
        throw DatabaseError(QStringLiteral("%1 : %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    const int rc = ::fdatasync(fd);
    // Saved before close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (rc != 0) {
        throw DatabaseError(QStringLiteral("%1 : %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
    }
}

void Database::rollback()
{
    // SQLite ends the transaction by itself after some errors, such as a full disk; a ROLLBACK
    // would then fail and hide the first error.
    if (isInTransaction()) {
        execute(QStringLiteral("ROLLBACK"));
    }
}

void Database::backupTo(const QString& path)
{
    sqlite3* source = handle();
    sqlite3* target = nullptr;
    const QByteArray targetPath = path.toUtf8();
    int rc = sqlite3_open_v2(targetPath.constData(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle, which holds the message and must be closed.
        // The text is therefore copied before the close.
        const QString message
            = target ? QString::fromUtf8(sqlite3_errmsg(target)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(target);
        throw DatabaseError(message + QStringLiteral(" (") + path + QStringLiteral(")"), rc);
    }
    // The copy replaces whatever the target database held.
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
    if (!backup) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(target));
        sqlite3_close(target);
        throw DatabaseError(message + QStringLiteral(" (") + path + QStringLiteral(")"));
    }
    // -1 copies all the pages in a single step.
    const int stepResult = sqlite3_backup_step(backup, -1);
    // Must run even when the step failed, as it frees the backup object; the target could not be
    // closed otherwise.
    const int finishResult = sqlite3_backup_finish(backup);
    // The step's error wins; when the step reached SQLITE_DONE, the result of finishing decides.
    const int failure = stepResult != SQLITE_DONE ? stepResult : finishResult;
    if (failure != SQLITE_DONE && failure != SQLITE_OK) {
        const QString message = QString::fromUtf8(sqlite3_errstr(failure));
        sqlite3_close(target);
        throw DatabaseError(message + QStringLiteral(" (") + path + QStringLiteral(")"), failure);
    }
    if (sqlite3_close(target) != SQLITE_OK) {
        throw DatabaseError(
            QStringLiteral("Impossible de fermer la copie de la base de données (") + path + QStringLiteral(")"));
    }
}

void Database::close()
{
    if (!m_impl->connection) {
        return;
    }
    // Kept statements are idle but still count as open for the check below, so they are finalised
    // first.
    m_impl->kept.clear();
    m_helpers.reset();
    // Asks for the first statement still alive on the connection. If there is one, the connection
    // stays open and close() can be called again once that statement is gone.
    if (sqlite3_next_stmt(m_impl->connection->getHandle(), nullptr) != nullptr) {
        throw DatabaseError(
            QStringLiteral("Impossible de fermer la base de données : une requête est encore ouverte."));
    }
    m_impl->connection.reset();
}

bool Database::isOpen() const
{
    return m_impl->connection != nullptr;
}

// Methods that go through here throw a DatabaseError after close(), where a null handle would
// reach SQLite.
sqlite3* Database::handle() const
{
    if (!m_impl->connection) {
        throw DatabaseError(QStringLiteral("La base de données est fermée."));
    }
    return m_impl->connection->getHandle();
}

Savepoint::Savepoint(Database& db, const QString& name)
    : m_db(db)
    , m_name(name)
{
    // The name is placed between double quotes without escaping, so it must not contain one
    // itself.
    m_db.execute(QStringLiteral("SAVEPOINT \"%1\"").arg(m_name));
}

Savepoint::~Savepoint()
{
    if (m_done) {
        return;
    }
    try {
        // ROLLBACK TO undoes the work but leaves the savepoint in place; the RELEASE after it
        // removes it. Errors are swallowed because an exception leaving a destructor would end the
        // program.
        m_db.execute(QStringLiteral("ROLLBACK TO \"%1\"").arg(m_name));
        m_db.execute(QStringLiteral("RELEASE \"%1\"").arg(m_name));
    } catch (...) {
    }
}

void Savepoint::release()
{
    m_db.execute(QStringLiteral("RELEASE \"%1\"").arg(m_name));
    // Set only after the RELEASE succeeded: if it throws, the destructor still rolls the work
    // back.
    m_done = true;
}

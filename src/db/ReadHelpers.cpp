#include "db/ReadHelpers.h"

#include <algorithm>
#include <exception>
#include <thread>

#include <QThread>

#include "db/Database.h"

ReadHelpers::ReadHelpers(QString path, Preparation prepare, int count)
    : m_path(std::move(path))
    , m_prepare(std::move(prepare))
    , m_connections(std::size_t(std::max(count, 0)))
{
}

ReadHelpers::~ReadHelpers() = default;

Database& ReadHelpers::connection(int index)
{
    std::unique_ptr<Database>& slot = m_connections.at(std::size_t(index));
    if (!slot || !slot->isOpen()) {
        auto db = std::make_unique<Database>(m_path, Database::OpenMode::ReadOnly);
        mapForReads(*db);
        if (m_prepare) {
            m_prepare(*db);
        }
        slot = std::move(db);
    }
    return *slot;
}

void ReadHelpers::mapForReads(Database& db)
{
    // SQLite lowers a larger request to the bound it was built with (2 GB by default).
    db.execute(QStringLiteral("PRAGMA mmap_size = 4294967296"));
}

int ReadHelpers::countFor(int most)
{
    return std::clamp(QThread::idealThreadCount() - 1, 0, most);
}

void Database::setReadHelpers(std::unique_ptr<ReadHelpers> helpers)
{
    m_helpers = std::move(helpers);
}

int Database::partsAtOnce() const
{
    return 1 + (m_helpers && !isInTransaction() ? m_helpers->count() : 0);
}

namespace {

// A read transaction held open on one connection: every statement in it reads the file
// as it stood at its first read. Ended when it goes, whatever happened meanwhile.
class HeldRead
{
public:
    HeldRead() = default;
    HeldRead(const HeldRead&) = delete;
    HeldRead& operator=(const HeldRead&) = delete;
    ~HeldRead()
    {
        if (m_db && m_db->isInTransaction()) {
            try {
                m_db->execute(QStringLiteral("COMMIT"));
            } catch (...) {
                // a read transaction has nothing to lose: the connection ends it on its own
            }
        }
    }

    // Opens the transaction and reads at once, so that its state of the file is taken
    // now; gives the connection's data version in that state.
    qint64 hold(Database& db)
    {
        db.execute(QStringLiteral("BEGIN DEFERRED"));
        m_db = &db;
        return db.fetchValue(QStringLiteral("PRAGMA data_version")).toLongLong();
    }

private:
    Database* m_db = nullptr;
};

} // namespace

void Database::runTogether(const std::vector<std::function<void(Database&)>>& parts)
{
    // A helper sees only committed rows: inside a transaction, or without helpers, every
    // part runs here in turn.
    const int helpers = partsAtOnce() - 1;
    std::vector<std::exception_ptr> errors(parts.size());
    std::vector<Database*> on(parts.size(), this);
    // Every part reads one and the same state of the file. Each helper takes and holds its
    // state before any part starts, then this connection takes its own; when no other
    // connection committed since before the first helper took its state (this connection's
    // data version tells), all hold the same one. Otherwise every part runs here in turn,
    // inside this connection's state, as they do without helpers.
    std::vector<std::unique_ptr<HeldRead>> held;
    HeldRead here;
    if (parts.size() > 1 && !isInTransaction()) {
        const qint64 before = fetchValue(QStringLiteral("PRAGMA data_version")).toLongLong();
        for (std::size_t i = 1; i < parts.size() && int(i) <= helpers; ++i) {
            try {
                Database& helper = m_helpers->connection(int(i) - 1);
                held.push_back(std::make_unique<HeldRead>());
                held.back()->hold(helper);
                on[i] = &helper;
            } catch (...) {
                // A helper that cannot open or read leaves its part to this connection.
            }
        }
        if (here.hold(*this) != before) {
            std::fill(on.begin(), on.end(), this);
        }
    }
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (on[i] == this) {
            continue;
        }
        threads.emplace_back([&parts, &errors, helper = on[i], i]() {
            try {
                parts[i](*helper);
            } catch (...) {
                errors[i] = std::current_exception();
            }
        });
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (on[i] != this) {
            continue;
        }
        try {
            parts[i](*this);
        } catch (...) {
            errors[i] = std::current_exception();
        }
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const std::exception_ptr& error : errors) {
        if (error) {
            std::rethrow_exception(error);
        }
    }
}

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

void Database::runTogether(const std::vector<std::function<void(Database&)>>& parts)
{
    // A helper sees only committed rows: inside a transaction, or without helpers, every
    // part runs here in turn.
    const int helpers = partsAtOnce() - 1;
    std::vector<std::exception_ptr> errors(parts.size());
    std::vector<std::size_t> here;
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i == 0 || int(i) > helpers) {
            here.push_back(i);
            continue;
        }
        Database* helper = nullptr;
        try {
            helper = &m_helpers->connection(int(i) - 1);
        } catch (...) {
            // A helper that cannot open leaves its part to this connection.
            here.push_back(i);
            continue;
        }
        threads.emplace_back([&parts, &errors, helper, i]() {
            try {
                parts[i](*helper);
            } catch (...) {
                errors[i] = std::current_exception();
            }
        });
    }
    for (std::size_t i : here) {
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

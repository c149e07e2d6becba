/*
 * Queries the database for students or courses and publishes the answer unless a newer read has
 * begun.
 */
#include "app/DataPresence.h"

#include <exception>

#include "services/core/LocalDataReads.h"

DataPresence::DataPresence(DatabaseService& database, QObject* parent)
    : QObject(parent)
    , m_database(database)
{
}

void DataPresence::read(bool ready)
{
    // A read that is not ready still takes a ticket, superseding one in flight.
    readTask(m_loads.begin(this), ready);
}

QCoro::Task<> DataPresence::readTask(LoadGuard::Ticket ticket, bool ready)
{
    if (!ready) {
        co_return;
    }
    bool present = true;
    try {
        present = co_await LocalDataReads(m_database).hasStudentsOrCourses();
    } catch (const std::exception&) {
        present = true; // the doors stay hidden
    }
    if (!ticket.isCurrent()) {
        co_return;
    }
    // An empty optional differs from either bool, so the first answer counts as changed.
    const bool changed = m_hasStudentsOrCourses != present;
    m_hasStudentsOrCourses = present;
    Q_EMIT readBack(changed);
}

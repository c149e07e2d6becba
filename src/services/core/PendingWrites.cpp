/*
 * Counts the held writes and emits drained when the count returns to zero. A moved Hold hands over
 * its share without changing the count.
 */
#include "services/core/PendingWrites.h"

#include <utility>

PendingWrites::PendingWrites(QObject* parent)
    : QObject(parent)
{
}

PendingWrites& PendingWrites::shared()
{
    static PendingWrites writes;
    return writes;
}

PendingWrites::Hold::Hold(PendingWrites& writes)
    : m_writes(&writes)
{
    ++writes.m_count;
}

PendingWrites::Hold::~Hold()
{
    release();
}

PendingWrites::Hold::Hold(Hold&& other) noexcept
    : m_writes(std::exchange(other.m_writes, nullptr))
{
}

PendingWrites::Hold& PendingWrites::Hold::operator=(Hold&& other) noexcept
{
    if (this != &other) {
        release();
        m_writes = std::exchange(other.m_writes, nullptr);
    }
    return *this;
}

void PendingWrites::Hold::release()
{
    // Clearing the pointer first makes a second release, or the destructor after one, do nothing.
    PendingWrites* writes = std::exchange(m_writes, nullptr);
    if (writes && --writes->m_count == 0) {
        Q_EMIT writes->drained();
    }
}

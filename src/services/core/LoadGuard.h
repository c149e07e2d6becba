#pragma once

#include <cstdint>
#include <memory>

#include <QObject>
#include <QPointer>

// Guards the resumptions of a coroutine that works for an object (a widget or a
// store) and may outlive it, and keeps overlapping loads in order.
//
//     QCoro::Task<> CoursesView::reload()
//     {
//         const LoadGuard::Ticket ticket = m_loads.begin(this);
//         auto rows = co_await m_queue.read(...);
//         if (!ticket.isCurrent()) {
//             co_return; // this view is gone, or a newer reload started meanwhile
//         }
//         publish(rows);
//     }
//
// A ticket is current while its owner is alive and no newer ticket was taken from
// the same guard (and the guard was not invalidated). Check it after every
// `co_await`, before touching the owner. Tickets are cheap values kept in the
// coroutine frame; they stay safe to check after the guard and its owner are gone.
class LoadGuard
{
public:
    class Ticket
    {
    public:
        Ticket() = default;

        // True while the owner lives and this is the newest ticket of its guard.
        bool isCurrent() const
        {
            if (!m_hasOwner || m_owner.isNull()) {
                return false;
            }
            return !m_generation || *m_generation == m_taken;
        }
        explicit operator bool() const { return isCurrent(); }

        // True while the owner lives, whether or not a newer ticket exists.
        bool ownerAlive() const { return m_hasOwner && !m_owner.isNull(); }

    private:
        friend class LoadGuard;
        Ticket(QObject* owner, std::shared_ptr<const std::uint64_t> generation, std::uint64_t taken)
            : m_owner(owner)
            , m_hasOwner(owner != nullptr)
            , m_generation(std::move(generation))
            , m_taken(taken)
        {
        }

        QPointer<QObject> m_owner;
        bool m_hasOwner = false;
        std::shared_ptr<const std::uint64_t> m_generation; // null: only the owner's life counts
        std::uint64_t m_taken = 0;
    };

    LoadGuard() = default;
    LoadGuard(const LoadGuard&) = delete;
    LoadGuard& operator=(const LoadGuard&) = delete;

    // Starts a new load for `owner`: every earlier ticket of this guard stops being current.
    Ticket begin(QObject* owner)
    {
        ++*m_generation;
        return Ticket(owner, m_generation, *m_generation);
    }

    // Makes every ticket taken so far stale (for instance when the data shown are cleared).
    void invalidate() { ++*m_generation; }

    // A ticket that only watches `owner`'s life (for one-off work that never overlaps).
    static Ticket watch(QObject* owner) { return Ticket(owner, nullptr, 0); }

private:
    std::shared_ptr<std::uint64_t> m_generation = std::make_shared<std::uint64_t>(0);
};

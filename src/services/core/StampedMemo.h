#pragma once

#include <optional>

#include <QHash>

#include "db/Database.h"

// An answer read with the stamp of the file it was read from; no answer when the file
// had not changed since the stamp the caller knew, whose answer the caller kept.
template <typename T> struct Stamped
{
    DataStamp stamp;
    std::optional<T> value;
};

// Inside a job on the queue: `read()` unless the file is still where `known` says.
template <typename F>
auto readStamped(Database& db, const std::optional<DataStamp>& known, F read) -> Stamped<decltype(read())>
{
    Stamped<decltype(read())> out;
    out.stamp = db.stamp();
    if (!known || *known != out.stamp) {
        out.value = read();
    }
    return out;
}

// Answers of reads kept while the database file stays as it was when they were read.
// A read passes `stampFor(key)` to `readStamped` in its job, which computes the answer
// only when the file changed since; `settle` then keeps the new answer or gives the kept
// one. Any change to the file makes every kept answer stale at once, so keeping an
// answer under a newer stamp drops the others.
template <typename Key, typename Value> class StampedMemo
{
public:
    // The stamp under which an answer for `key` is kept; none when there is none.
    std::optional<DataStamp> stampFor(const Key& key) const
    {
        if (!m_stamp || !m_values.contains(key)) {
            return std::nullopt;
        }
        return m_stamp;
    }

    // The answer kept for `key` under `stamp`; null when there is none.
    const Value* find(const Key& key, const DataStamp& stamp) const
    {
        if (!m_stamp || *m_stamp != stamp) {
            return nullptr;
        }
        const auto it = m_values.constFind(key);
        return it == m_values.constEnd() ? nullptr : &*it;
    }

    void keep(const Key& key, const DataStamp& stamp, Value value)
    {
        if (!m_stamp || *m_stamp != stamp) {
            m_values.clear();
            m_stamp = stamp;
        }
        m_values.insert(key, std::move(value));
    }

    // The answer of a read made with `stampFor(key)`: the new one, now kept, or the one
    // kept; none only when the kept one is gone meanwhile.
    std::optional<Value> settle(const Key& key, Stamped<Value> read)
    {
        if (read.value) {
            keep(key, read.stamp, *read.value);
            return std::move(read.value);
        }
        if (const Value* kept = find(key, read.stamp)) {
            return *kept;
        }
        return std::nullopt;
    }

    void clear()
    {
        m_values.clear();
        m_stamp.reset();
    }

private:
    std::optional<DataStamp> m_stamp;
    QHash<Key, Value> m_values;
};

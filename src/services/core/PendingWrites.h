#pragma once

#include <QObject>

// The writes a screen has started and that must reach the database before the run
// ends: a typed score that first reads its criterion's maximum, a group value written
// member after member, a roll-call mark that first looks up its session. Each holds a
// `Hold` from its start to its last write; the end of the run keeps the event loop
// turning until none is held, so that their continuations still run. GUI thread only.
class PendingWrites : public QObject
{
    Q_OBJECT

public:
    class Hold
    {
    public:
        Hold() = default;
        explicit Hold(PendingWrites& writes);
        ~Hold();
        Hold(Hold&& other) noexcept;
        Hold& operator=(Hold&& other) noexcept;
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

        // Ends the hold before the holder goes (its writes are done).
        void release();

    private:
        PendingWrites* m_writes = nullptr;
    };

    explicit PendingWrites(QObject* parent = nullptr);
    static PendingWrites& shared();

    Hold hold() { return Hold(*this); }
    int count() const { return m_count; }

Q_SIGNALS:
    // The last hold was released.
    void drained();

private:
    int m_count = 0;
};

#pragma once

#include <QObject>
#include <QPointer>

// Counts the tasks of the evaluation sheet that are still running: its loads and every
// write they or its parts started (tests wait until none is). A task holds a Scope for
// its whole run; the counter may go before the task ends.
class SheetTaskCounter : public QObject
{
    Q_OBJECT

public:
    class Scope
    {
    public:
        explicit Scope(SheetTaskCounter* counter);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        QPointer<SheetTaskCounter> m_counter;
    };

    explicit SheetTaskCounter(QObject* parent = nullptr);

    bool isIdle() const { return m_running == 0; }

Q_SIGNALS:
    // The last running task ended.
    void allEnded();

private:
    int m_running = 0;
};

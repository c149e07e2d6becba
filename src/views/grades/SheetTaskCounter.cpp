/*
 * Each Scope raises the shared count while it lives; the destructor that brings it back to zero
 * emits allEnded.
 */
#include "views/grades/SheetTaskCounter.h"

SheetTaskCounter::SheetTaskCounter(QObject* parent)
    : QObject(parent)
{
}

SheetTaskCounter::Scope::Scope(SheetTaskCounter* counter)
    : m_counter(counter)
{
    ++counter->m_running;
}

SheetTaskCounter::Scope::~Scope()
{
    if (m_counter) {
        --m_counter->m_running;
        if (m_counter->m_running == 0) {
            Q_EMIT m_counter->allEnded();
        }
    }
}

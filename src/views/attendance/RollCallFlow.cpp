/*
 * Keeps the position in the roster and decides whether a step moves to another student, opens or
 * leaves the summary, or is refused.
 */
#include "views/attendance/RollCallFlow.h"

#include <algorithm>

#include "views/attendance/AttendanceStatusStyle.h"

void RollCallFlow::setRoster(int count, std::optional<int> keptIndex)
{
    m_count = std::max(0, count);
    if (keptIndex && *keptIndex >= 0 && *keptIndex < m_count) {
        m_index = *keptIndex;
    } else {
        // With the position at 5 and a new count of 3 this gives 2; an empty roster gives 0, which
        // canChoose() then rejects.
        m_index = std::min(m_index, std::max(m_count - 1, 0));
    }
}

bool RollCallFlow::move(int delta)
{
    if (m_flash || m_count == 0) {
        return false;
    }
    if (m_summary) {
        if (delta >= 0) {
            return false;
        }
        m_forward = false;
        m_summary = false;
        return true;
    }
    const int target = m_index + delta;
    m_forward = delta > 0;
    // The index stays on the last student, so a step back from the summary shows that student
    // again.
    if (target >= m_count) {
        m_summary = true;
        return true;
    }
    if (target >= 0) {
        m_index = target;
        return true;
    }
    return false;
}

void RollCallFlow::review()
{
    m_forward = false;
    m_summary = false;
    m_index = 0;
}

std::optional<AttendanceStatus> RollCallFlow::statusForKey(const QString& text, Qt::KeyboardModifiers modifiers)
{
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        return std::nullopt;
    }
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return AttendanceStatusStyle::forKey(text.at(0));
}

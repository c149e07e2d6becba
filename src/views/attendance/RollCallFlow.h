#pragma once

#include <optional>

#include <QString>
#include <Qt>

#include "models/attendance/AttendanceRecord.h"

// The walk of the roll-call window through a roster: the student shown, the summary
// after the last one, and the status being written (while it is set, nothing moves
// and nothing else is chosen). No wrap-around: back on the first student does
// nothing, forward past the last one shows the summary.
class RollCallFlow
{
public:
    int count() const { return m_count; }
    int index() const { return m_index; }
    bool showsSummary() const { return m_summary; }
    bool forward() const { return m_forward; }
    const std::optional<AttendanceStatus>& flash() const { return m_flash; }

    // A new roster of `count` students; `keptIndex` is the position of the student
    // shown before, when that student is still there. Otherwise the same position,
    // kept within the roster.
    void setRoster(int count, std::optional<int> keptIndex);

    // −1 or +1; false when nothing changed.
    bool move(int delta);
    // Back to the first student from the summary.
    void review();

    // Whether a status may be chosen now (besides the rights, checked by the window).
    bool canChoose() const { return !m_flash && !m_summary && m_index >= 0 && m_index < m_count; }
    // The chosen status is being written.
    void startFlash(AttendanceStatus status) { m_flash = status; }
    void endFlash() { m_flash.reset(); }

    // The status of a typed key: a key letter in either case, with or without Shift,
    // and no Ctrl, Alt or Meta held. None for any other key.
    static std::optional<AttendanceStatus> statusForKey(const QString& text, Qt::KeyboardModifiers modifiers);

private:
    int m_count = 0;
    int m_index = 0;
    bool m_summary = false;
    bool m_forward = true;
    std::optional<AttendanceStatus> m_flash;
};

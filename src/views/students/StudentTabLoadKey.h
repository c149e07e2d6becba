#pragma once

#include <optional>

#include <QSet>
#include <QString>

// The key of the attendance and grades loads: the student, "-", the year or "nil",
// "-", and the shown options sorted as a printed list ("[1, 3]"). A change of any part
// loads again.
QString studentTabLoadKey(const QString& studentId, const std::optional<QString>& yearId, const QSet<int>& options);

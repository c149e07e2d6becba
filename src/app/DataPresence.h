#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QObject>

#include "services/core/LoadGuard.h"

class DatabaseService;

// Whether this computer holds students or courses: the first-launch doors are shown
// only without. Read again at each unlock and after each round that changed data; a
// newer read supersedes an older one.
class DataPresence : public QObject
{
    Q_OBJECT

public:
    explicit DataPresence(DatabaseService& database, QObject* parent = nullptr);

    // None until the first read that came back.
    std::optional<bool> hasStudentsOrCourses() const { return m_hasStudentsOrCourses; }
    // Reads again; nothing is read unless `ready` (unlocked, database open).
    void read(bool ready);

Q_SIGNALS:
    // A read came back; `changed` when it changed the answer.
    void readBack(bool changed);

private:
    QCoro::Task<> readTask(LoadGuard::Ticket ticket, bool ready);

    DatabaseService& m_database;
    std::optional<bool> m_hasStudentsOrCourses;
    LoadGuard m_loads;
};

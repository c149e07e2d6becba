#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QString>

class DatabaseService;

// What the root view asks of the data on this computer before it chooses a screen:
// whether it holds any student or course, and the server that a restored backup's
// data had joined. Both reads go through the database queue and throw its errors.
class LocalDataReads
{
public:
    explicit LocalDataReads(DatabaseService& database);

    QCoro::Task<bool> hasStudentsOrCourses() const;
    // The "joined_server" entry of the synchronisation state; none when absent or null.
    QCoro::Task<std::optional<QString>> joinedServer() const;

private:
    DatabaseService& m_database;
};

/*
 * Gives room tests a database, the store, the edit-access service and the importer, with helpers
 * that insert rows by plain SQL. Those rows bypass the store, so a test has to load it before
 * looking them up there. The insert helpers return the generated id, which later rows use to refer
 * to earlier ones.
 */
#pragma once

#include <memory>

#include <QFile>

#include "services/access/EditAccess.h"
#include "services/core/AppNotifications.h"
#include "services/core/StoreLoads.h"
#include "services/rooms/RoomImportService.h"
#include "services/rooms/RoomsViewModel.h"
#include "support/SchoolFixture.h"

// A school with its rooms store, an edit-access service that allows every change
// (not synchronised) and the rows of the inventory written directly.
class RoomsFixture : public SchoolFixture
{
protected:
    // The base comes first because it provides the database, queue and settings used here. The
    // importer is given the access service by reference, so that one is built and refreshed before
    // it.
    void SetUp() override
    {
        SchoolFixture::SetUp();
        m_store = std::make_unique<RoomsViewModel>(*m_database, nullptr, fixedQueue(*m_queue), m_loads);
        m_access = std::make_unique<EditAccess>(fixedQueue(*m_queue), m_settings, inputs(false));
        TestSupport::await(m_access->refresh());
        m_importer = std::make_unique<RoomImporter>(fixedQueue(*m_queue), *m_access, m_notifications);
    }

    // The fixed day keeps the clock out of the tests. The flag is captured by value because the
    // callbacks outlive this call.
    EditAccess::Inputs inputs(bool synchronised)
    {
        return { [synchronised]() { return synchronised; },
            []() { return std::optional<QString>(); },
            []() { return QStringLiteral("2025-10-01"); } };
    }

    QString addBuilding(const QString& code, const QString& name, int order = 0, const QVariant& designation = {})
    {
        const QString id = Uuid::generate();
        exec(QStringLiteral("INSERT INTO buildings (id, code, name, designation, sort_order, created_at) VALUES (?, ?, "
                            "?, ?, ?, '2025-09-01T08:00:00Z')"),
            { id, code, name, designation, order });
        return id;
    }
    // A type or capacity left out is stored as NULL, and the room is offered for courses without
    // being a workspace.
    QString addRoom(const QString& building,
        const QString& code,
        const QString& name,
        double level = 0,
        const QVariant& type = {},
        const QVariant& capacity = {})
    {
        const QString id = Uuid::generate();
        exec(QStringLiteral("INSERT INTO rooms (id, building_id, code, name, level, type, capacity, is_workspace, "
                            "offered_for_courses, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, 0, 1, "
                            "'2025-09-01T08:00:00Z')"),
            { id, building, code, name, level, type, capacity });
        return id;
    }
    QString addItem(const QString& name, const QVariant& room, int quantity = 1)
    {
        const QString id = Uuid::generate();
        exec(QStringLiteral("INSERT INTO equipment (id, name, quantity, room_id, created_at) VALUES (?, ?, ?, ?, "
                            "'2025-09-01T08:00:00Z')"),
            { id, name, quantity, room });
        return id;
    }
    QString addSlot(const QString& course, const QString& period, const QVariant& room)
    {
        const QString id = Uuid::generate();
        exec(QStringLiteral("INSERT INTO teaching_schedule_slots (id, course_id, period_id, day_of_week, start_time, "
                            "end_time, created_at, room_id) VALUES (?, ?, ?, 1, '08:00', '10:00', "
                            "'2025-09-01T08:00:00Z', ?)"),
            { id, course, period, room });
        return id;
    }
    // The counter gives each file its own name, locaux-1.json, then locaux-2.json, so one test can
    // use several. The local QFile flushes and closes on return, before the caller uses the path.
    QString writeFile(const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("locaux-%1.json").arg(++m_files));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // The inventory as rows of text, to compare before and after a refused write.
    QStringList inventory()
    {
        // Joining a NULL would make the row's text NULL, hence the dashes. Sorting by the text
        // puts buildings first, then items, then rooms, whatever the order of insertion. A room's
        // level and building are not included.
        return strings(QStringLiteral(
            "SELECT 'b:' || code || '|' || name || '|' || IFNULL(designation, '-') || '|' || sort_order FROM buildings "
            "UNION ALL SELECT 'r:' || code || '|' || name || '|' || IFNULL(type, '-') || '|' || IFNULL(capacity, '-') "
            "FROM rooms UNION ALL SELECT 'e:' || name || '|' || quantity || '|' || IFNULL((SELECT code FROM rooms r "
            "WHERE r.id = room_id), '-') FROM equipment ORDER BY 1"));
    }

    StoreLoads m_loads;
    AppNotifications m_notifications;
    std::unique_ptr<RoomsViewModel> m_store;
    std::unique_ptr<EditAccess> m_access;
    // Declared after the access service and the notifications it was given, so it is destroyed
    // before them.
    std::unique_ptr<RoomImporter> m_importer;
    int m_files = 0;
};

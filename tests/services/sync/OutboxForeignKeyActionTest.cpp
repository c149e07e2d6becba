// A row already waiting in the outbox must not make a delete fail when a foreign-key
// action (ON DELETE SET NULL) updates it and fires its outbox trigger again.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "db/Database.h"
#include "platform/Settings.h"
#include "services/core/DatabaseService.h"

namespace {

TEST(OutboxForeignKeyAction, DeletingARoomEmptiesItsCoursesAndQueuesThemAgain)
{
    QTemporaryDir dir;
    Database db(dir.filePath(QStringLiteral("quillbrook.db")));
    DatabaseService::prepareConnection(db);
    Settings settings;
    MigrationContext context;
    context.settings = &settings;
    DatabaseService::makeMigrator(context).migrate(db);

    // These inserts run after the migrations, so the outbox triggers are in place and the course
    // c1 is already waiting in the queue, linked to room r1, when the room goes.
    db.executeScript(QStringLiteral(
        "INSERT INTO academic_years (id, label, is_active) VALUES ('y1', '2025-2026', 1);"
        "INSERT INTO buildings (id, code, name, created_at) VALUES ('b1', 'A', 'Bâtiment A', 'x');"
        "INSERT INTO rooms (id, building_id, code, name, created_at) VALUES ('r1', 'b1', 'A101', 'Atelier', 'x');"
        "INSERT INTO courses (id, created_in_year_id, name, code, room_id) VALUES ('c1', 'y1', 'Dessin', 'DES1', 'r1');"));
    // The place c1 holds from its own insert, kept to be compared with its place after the delete.
    const qint64 before = db.fetchValue(QStringLiteral("SELECT seq FROM sync_outbox WHERE record_id = 'c1'")).toLongLong();

    // One statement sets off two queue writes: the room's own deletion, and the update of c1 when
    // its room_id is set to null.
    db.execute(QStringLiteral("DELETE FROM rooms WHERE id = 'r1'"));

    // An invalid value stands for SQL NULL: the course outlives its room and only loses the link.
    EXPECT_FALSE(db.fetchValue(QStringLiteral("SELECT room_id FROM courses WHERE id = 'c1'")).isValid());
    const auto entry = db.fetchOne(QStringLiteral("SELECT op, seq FROM sync_outbox WHERE entity = 'courses' AND record_id = 'c1'"));
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->at(0).toString(), QStringLiteral("upsert"));
    // A strictly greater seq shows that c1 was queued afresh by the update; had its old entry
    // merely been left alone, the two numbers would be equal.
    EXPECT_GT(entry->at(1).toLongLong(), before);
    EXPECT_EQ(db.fetchValue(QStringLiteral("SELECT op FROM sync_outbox WHERE entity = 'rooms' AND record_id = 'r1'")).toString(),
        QStringLiteral("delete"));
}

} // namespace

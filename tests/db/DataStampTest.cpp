#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "db/Database.h"

namespace {

// A stamp tells whether the file may have changed since it was taken: every write of
// the connection, a rolled-back one included, a change of its tables, and every commit of another connection
// move it; reads do not; two connections never share one.
TEST(DataStampTest, MovesWithEveryWriteOfEitherConnectionAndNeverWithReads)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("t.db"));
    Database db(path);
    db.execute(QStringLiteral("PRAGMA journal_mode = WAL"));
    db.execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)"));
    db.execute(QStringLiteral("INSERT INTO t (v) VALUES ('a')"));

    DataStamp before = db.stamp();
    EXPECT_EQ(db.stamp(), before);
    db.fetchAll(QStringLiteral("SELECT * FROM t"));
    EXPECT_EQ(db.stamp(), before) << "a read";

    db.execute(QStringLiteral("UPDATE t SET v = 'b'"));
    EXPECT_NE(db.stamp(), before) << "a write of this connection";

    before = db.stamp();
    db.beginTransaction();
    db.execute(QStringLiteral("DELETE FROM t"));
    db.rollback();
    EXPECT_NE(db.stamp(), before) << "a rolled-back write";

    before = db.stamp();
    db.execute(QStringLiteral("CREATE INDEX t_v ON t (v)"));
    EXPECT_NE(db.stamp(), before) << "a change of the tables";

    before = db.stamp();
    Database other(path);
    EXPECT_NE(other.stamp(), before) << "another connection";
    other.execute(QStringLiteral("UPDATE t SET v = 'c'"));
    EXPECT_NE(db.stamp(), before) << "a commit of another connection";
}

} // namespace

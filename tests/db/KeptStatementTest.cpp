#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "db/Database.h"
#include "db/DatabaseError.h"

namespace {

// `execute` keeps its statements prepared from one call to the next: a kept statement
// must behave as a new one after a failure, after a change of its table, inside a
// statement of the same text, and must not keep the connection from closing.
TEST(KeptStatementTest, AKeptWriteRunsAsANewOneWhateverHappenedBefore)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Database db(dir.filePath(QStringLiteral("t.db")));
    db.execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT NOT NULL UNIQUE)"));
    db.execute(QStringLiteral("CREATE TABLE log (v TEXT)"));
    const QString insert = QStringLiteral("INSERT INTO t (v) VALUES (?)");

    db.execute(insert, { QStringLiteral("a") });
    EXPECT_THROW(db.execute(insert, { QStringLiteral("a") }), DatabaseError) << "a duplicate";
    EXPECT_THROW(db.execute(insert, { QVariant() }), DatabaseError) << "no value left bound from before";
    db.execute(insert, { QStringLiteral("b") });
    EXPECT_EQ(db.fetchValue(QStringLiteral("SELECT COUNT(*) FROM t")).toInt(), 2);

    // The table changes under the kept statement: it is prepared again, and the new
    // trigger runs.
    db.execute(QStringLiteral("CREATE TRIGGER t_log AFTER INSERT ON t BEGIN INSERT INTO log VALUES (NEW.v); END"));
    db.execute(insert, { QStringLiteral("c") });
    EXPECT_EQ(db.fetchValue(QStringLiteral("SELECT v FROM log")).toString(), QStringLiteral("c"));

    // The same text run again while it runs: a trigger that writes with it is not
    // possible in SQL, so a nested call is made from a row visit.
    db.visitRows(QStringLiteral("SELECT v FROM t WHERE v = 'c'"), {}, [&](const RowValues&) {
        db.execute(insert, { QStringLiteral("d") });
        return true;
    });
    EXPECT_EQ(db.fetchValue(QStringLiteral("SELECT COUNT(*) FROM t")).toInt(), 4);

    db.beginTransaction();
    db.execute(insert, { QStringLiteral("e") });
    db.rollback();
    EXPECT_EQ(db.fetchValue(QStringLiteral("SELECT COUNT(*) FROM t")).toInt(), 4);

    EXPECT_NO_THROW(db.close()) << "kept statements are finalised with the connection";
    EXPECT_THROW(db.execute(insert, { QStringLiteral("f") }), DatabaseError);
}

} // namespace

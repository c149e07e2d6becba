/*
 * Checks the mapping between a struct and a table row through one sample record that has plain,
 * optional, enum, tolerant and read-only columns. The schema names the column for each member, and
 * the tests send records through it to a temporary database and back. Strict decoding is tested
 * with rows written as raw SQL, since a bad value could not be written through the record itself.
 * The reader that decodes straight from a statement is held to the same records and the same error
 * messages as decoding from fetched rows.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "db/LenientFetch.h"
#include "db/Record.h"

namespace {

enum class Colour {
    Red,
    Blue,
};

} // namespace

// A specialisation has to stand in a namespace that encloses its template, so the unnamed
// namespace is closed before it and opened again after it.
template<>
struct EnumTexts<Colour>
{
    static const QList<std::pair<Colour, QString>>& all()
    {
        // Built at the first call and kept, so the returned reference stays valid. The match on
        // these texts is exact: a test below expects 'Red' to be refused.
        static const QList<std::pair<Colour, QString>> values{{Colour::Red, "red"}, {Colour::Blue, "blue"}};
        return values;
    }
};

namespace {

// The tests fill this struct by position, so a member moved or inserted changes what their
// initialisers mean. Members left out of an initialiser keep the defaults given here.
struct Sample
{
    QString id;
    QString label;
    bool isActive = false;
    std::optional<qint64> count;
    double weight = 0;
    Colour colour = Colour::Red;
    std::optional<Colour> accent;
    Colour tolerant = Colour::Red;
    QString derived; // read, never written

    // The fallback of `tolerant` is Blue while the member's own default is Red, so a test can tell
    // a fallback from a member never assigned. `derived` is marked decodeOnly: it is read from
    // rows but left out of writes.
    static const RecordSchema<Sample>& schema()
    {
        static const RecordSchema<Sample> s{QStringLiteral("samples"),
            {
                column("id", &Sample::id),
                column("label", &Sample::label),
                column("is_active", &Sample::isActive),
                column("count", &Sample::count),
                column("weight", &Sample::weight),
                column("colour", &Sample::colour),
                column("accent", &Sample::accent),
                tolerantEnumColumn("tolerant", &Sample::tolerant, Colour::Blue),
                column("derived", &Sample::derived).decodeOnly(),
            }};
        return s;
    }
};

class RecordTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tests insert rows without a column list, so this column order is part of their data.
        // Only `id` and `derived` are NOT NULL, and SQLite keeps a text such as 'many' in an
        // INTEGER column as text, which lets the tests store rows the record must refuse. The
        // default of `derived` shows when a write left the column out.
        m_db.execute(QStringLiteral(
            "CREATE TABLE samples (id TEXT PRIMARY KEY NOT NULL, label TEXT, is_active INTEGER, count INTEGER, "
            "weight REAL, colour TEXT, accent TEXT, tolerant TEXT, derived TEXT NOT NULL DEFAULT 'kept')"));
    }

    QTemporaryDir m_dir;
    // Declared after the folder, so it is opened once the folder exists and closed before the
    // folder is removed.
    Database m_db{m_dir.filePath(QStringLiteral("r.db"))};
};

TEST_F(RecordTest, InsertFetchUpdateSaveAndRemoveRoundTrip)
{
    Sample s{QStringLiteral("a"), QStringLiteral("Élève"), true, std::nullopt, 2, Colour::Blue, Colour::Red};
    Records::insert(m_db, s);
    auto back = Records::find<Sample>(m_db, QStringLiteral("a"));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->label, QStringLiteral("Élève"));
    EXPECT_TRUE(back->isActive);
    EXPECT_FALSE(back->count.has_value());
    EXPECT_EQ(back->colour, Colour::Blue);
    EXPECT_EQ(back->accent, std::optional<Colour>(Colour::Red));
    // `s` holds an empty `derived`; the column default is there because the insert did not name
    // the column.
    EXPECT_EQ(back->derived, QStringLiteral("kept"));
    EXPECT_EQ(m_db.fetchValue(QStringLiteral("SELECT is_active FROM samples")).toLongLong(), 1);

    s.count = 7;
    EXPECT_TRUE(Records::update(m_db, s));
    EXPECT_EQ(Records::find<Sample>(m_db, QStringLiteral("a"))->count, std::optional<qint64>(7));
    Sample other{QStringLiteral("b"), QStringLiteral("x")};
    // No row 'b' exists yet: update reports false and adds nothing, while save then inserts the
    // row, which makes two.
    EXPECT_FALSE(Records::update(m_db, other));
    Records::save(m_db, other);
    EXPECT_EQ(Query<Sample>().orderBy(QStringLiteral("id")).fetchAll(m_db).size(), 2);
    EXPECT_EQ(Query<Sample>().filter(QStringLiteral("label = ?"), {QStringLiteral("x")}).count(m_db), 1);
    EXPECT_TRUE(Records::remove(m_db, other));
    EXPECT_FALSE(Records::find<Sample>(m_db, QStringLiteral("b")).has_value());
}

TEST_F(RecordTest, StrictDecodingFailsTheWholeFetchButAListOnlyLeavesThatRowOut)
{
    // `insert` is a full statement that adds the row 'x' with one value its column cannot decode.
    struct Case
    {
        const char* name;
        const char* insert;
    };
    const Case cases[] = {
        {"required text NULL", "INSERT INTO samples VALUES ('x', NULL, 0, NULL, 1, 'red', NULL, 'red', 'd')"},
        {"unknown enum text", "INSERT INTO samples VALUES ('x', 'l', 0, NULL, 1, 'green', NULL, 'red', 'd')"},
        {"unknown optional enum", "INSERT INTO samples VALUES ('x', 'l', 0, NULL, 1, 'red', 'green', 'red', 'd')"},
        {"integer holding text", "INSERT INTO samples VALUES ('x', 'l', 0, 'many', 1, 'red', NULL, 'red', 'd')"},
        {"boolean holding text", "INSERT INTO samples VALUES ('x', 'l', 'yes', NULL, 1, 'red', NULL, 'red', 'd')"},
        {"text holding a blob", "INSERT INTO samples VALUES ('x', X'00', 0, NULL, 1, 'red', NULL, 'red', 'd')"},
    };
    for (const Case& c : cases) {
        m_db.execute(QStringLiteral("DELETE FROM samples"));
        m_db.execute(QStringLiteral("INSERT INTO samples VALUES ('ok', 'l', 0, NULL, 1, 'red', NULL, 'red', 'd')"));
        m_db.execute(QString::fromLatin1(c.insert));
        m_db.execute(QStringLiteral("INSERT INTO samples VALUES ('z', 'l', 1, 3, 1, 'blue', NULL, 'red', 'd')"));
        // One bad row among three is enough to make the strict fetch throw.
        EXPECT_THROW(Records::fetchAll<Sample>(m_db, QStringLiteral("SELECT * FROM samples")), DatabaseError) << c.name;
        // The undecodable row comes first, so the column positions are not taken from a decoded one.
        QStringList leftOut;
        // The comparison `id = 'x'` gives 1 for the bad row and 0 for the others, so descending
        // order puts it first; 'ok' and 'z' follow by id.
        const QList<Sample> kept = Records::fetchDecodable<Sample>(
            m_db, QStringLiteral("SELECT * FROM samples ORDER BY id = 'x' DESC, id"), {}, leftOut);
        ASSERT_EQ(kept.size(), 2) << c.name;
        EXPECT_EQ(kept.at(0).id, QStringLiteral("ok")) << c.name;
        EXPECT_EQ(kept.at(1).id, QStringLiteral("z")) << c.name;
        EXPECT_EQ(kept.at(1).count, std::optional<qint64>(3)) << c.name;
        ASSERT_EQ(leftOut.size(), 1) << c.name;
        // The entry for a row left out begins with the table name.
        EXPECT_TRUE(leftOut.first().startsWith(QStringLiteral("samples"))) << c.name << leftOut.first().toStdString();
    }
    QStringList leftOut;
    // Only rows that fail to decode are left out; a statement SQLite cannot prepare still throws.
    EXPECT_THROW(
        Records::fetchDecodable<Sample>(m_db, QStringLiteral("SELECT * FROM nowhere"), {}, leftOut), DatabaseError);
}

TEST_F(RecordTest, MissingRequiredColumnFailsAndTolerantColumnFallsBack)
{
    m_db.execute(QStringLiteral("INSERT INTO samples VALUES ('x', 'l', 0, NULL, 1, 'red', NULL, 'purple', 'd')"));
    // 'purple' is no known text, so the fallback Blue is read instead of an error.
    EXPECT_EQ(Records::find<Sample>(m_db, QStringLiteral("x"))->tolerant, Colour::Blue);
    EXPECT_THROW(Records::fetchAll<Sample>(m_db, QStringLiteral("SELECT id, label FROM samples")), DatabaseError);
}

// The rows of `sql` decoded from fetched Rows: the reference for the reader that decodes
// straight from the statement. Either the records or the error message.
std::pair<QList<Sample>, QString> decodedFromRows(Database& db, const QString& sql)
{
    // The fetch and the decoding both stand inside the try, so a failure of either comes back as
    // its message with an empty list.
    try {
        return {Records::decodeAll<Sample>(db.fetchAll(sql)), QString()};
    } catch (const DatabaseError& e) {
        return {{}, e.message()};
    }
}

// Returns the same shape as decodedFromRows, with an empty message for success, so the two results
// can be compared directly.
std::pair<QList<Sample>, QString> decodedFromStatement(Database& db, const QString& sql)
{
    try {
        return {Records::fetchAll<Sample>(db, sql), QString()};
    } catch (const DatabaseError& e) {
        return {{}, e.message()};
    }
}

// Compares field by field: a member added to Sample must be added here too, or a difference in it
// goes unnoticed. The weights are compared exactly, since both sides decode the same stored
// number.
bool sameSample(const Sample& a, const Sample& b)
{
    return a.id == b.id && a.label == b.label && a.isActive == b.isActive && a.count == b.count
        && a.weight == b.weight && a.colour == b.colour && a.accent == b.accent && a.tolerant == b.tolerant
        && a.derived == b.derived;
}

TEST_F(RecordTest, StatementReaderDecodesLikeFetchedRows)
{
    // `values` is the bracketed list of a row 'x', and `decodes` tells whether both readers must
    // accept it.
    struct Case
    {
        const char* name;
        const char* values;
        bool decodes;
    };
    // The column types act before decoding: 4 in the REAL column is stored as 4.0, while 2.5 in
    // the INTEGER column cannot become an integer without loss and stays a real, which `count`
    // refuses.
    const Case cases[] = {
        {"plain row", "('x', 'Élève', 1, 3, 2.5, 'blue', 'red', 'red', 'd')", true},
        {"integral real as integer", "('x', 'l', 0, 3.0, 1, 'red', NULL, 'red', 'd')", true},
        {"real as boolean", "('x', 'l', 0.5, NULL, 1, 'red', NULL, 'red', 'd')", true},
        {"integer as real", "('x', 'l', 0, NULL, 4, 'red', NULL, 'red', 'd')", true},
        {"tolerant blob falls back", "('x', 'l', 0, NULL, 1, 'red', NULL, X'726564', 'd')", true},
        {"empty text", "('x', '', 0, NULL, 1, 'red', NULL, 'red', '')", true},
        {"fractional real as integer", "('x', 'l', 0, 2.5, 1, 'red', NULL, 'red', 'd')", false},
        {"text as real", "('x', 'l', 0, NULL, 'heavy', 'red', NULL, 'red', 'd')", false},
        {"enum text as blob", "('x', 'l', 0, NULL, 1, X'726564', NULL, 'red', 'd')", false},
        {"enum text in another case", "('x', 'l', 0, NULL, 1, 'Red', NULL, 'red', 'd')", false},
        {"unknown accented enum text", "('x', 'l', 0, NULL, 1, 'rouge é', NULL, 'red', 'd')", false},
        {"required text NULL", "('x', NULL, 0, NULL, 1, 'red', NULL, 'red', 'd')", false},
    };
    const QString sql = QStringLiteral("SELECT * FROM samples ORDER BY id");
    for (const Case& c : cases) {
        m_db.execute(QStringLiteral("DELETE FROM samples"));
        // The good row 'a' sorts before 'x', so the statement reader has already decoded a record
        // when it meets a bad one.
        m_db.execute(QStringLiteral("INSERT INTO samples VALUES ('a', 'l', 0, NULL, 1, 'red', NULL, 'red', 'd')"));
        m_db.execute(QStringLiteral("INSERT INTO samples VALUES ") + QString::fromUtf8(c.values));
        const auto [expected, expectedError] = decodedFromRows(m_db, sql);
        const auto [records, error] = decodedFromStatement(m_db, sql);
        // An empty message stands for success, so this holds both for rows that decode and for
        // rows that must fail.
        EXPECT_EQ(error.isEmpty(), c.decodes) << c.name << ": " << error.toStdString();
        EXPECT_EQ(error, expectedError) << c.name;
        // The loop indexes both lists, so it must not run when their sizes differ. After a failure
        // both are empty.
        ASSERT_EQ(records.size(), expected.size()) << c.name;
        for (int i = 0; i < records.size(); ++i) {
            EXPECT_TRUE(sameSample(records.at(i), expected.at(i))) << c.name;
        }
    }
}

TEST_F(RecordTest, FetchesStayCompleteWhenTheRowCountChanges)
{
    const QString sql = QStringLiteral("SELECT * FROM samples ORDER BY id");
    // The count grows from 3 to 40, repeats, shrinks to 2 and then 0, and grows again, so a fetch
    // follows a larger, an equal and a smaller result of the same text.
    const int counts[] = {3, 40, 40, 2, 0, 5};
    for (int count : counts) {
        m_db.execute(QStringLiteral("DELETE FROM samples"));
        for (int i = 0; i < count; ++i) {
            // The number is padded to three digits, 7 giving 's007', so the text order of the ids
            // is the numeric order. Without the padding 's10' would sort before 's2' and the check
            // by index would fail.
            m_db.execute(QStringLiteral("INSERT INTO samples VALUES (?, ?, 0, ?, 1, 'red', NULL, 'red', 'd')"),
                {QStringLiteral("s%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("l"), qint64(i)});
        }
        const QList<Sample> rows = Records::fetchAll<Sample>(m_db, sql);
        ASSERT_EQ(rows.size(), count);
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(rows.at(i).count, std::optional<qint64>(i));
        }
        EXPECT_EQ(m_db.lastRowCount(sql), count);
    }
    // A fetch that stops at its first row says nothing about the count.
    EXPECT_TRUE(Records::fetchOne<Sample>(m_db, QStringLiteral("SELECT * FROM samples")).has_value());
    // This text has no ORDER BY, so it is not the `sql` counted above, and only the fetchOne has
    // run it in this test.
    EXPECT_EQ(m_db.lastRowCount(QStringLiteral("SELECT * FROM samples")), 0);
}

TEST(SqlQuoting, LiteralsDoubleTheirQuotes)
{
    // The single quote inside the text becomes two and the whole is wrapped in single quotes. An
    // identifier is treated the same way with double quotes.
    EXPECT_EQ(quoteLiteral(QStringLiteral("Création d'Intérieurs")), QStringLiteral("'Création d''Intérieurs'"));
    EXPECT_EQ(quoteIdentifier(QStringLiteral("a\"b")), QStringLiteral("\"a\"\"b\""));
}

} // namespace

/*
 * Checks the built-in grading schemes, the JSON text that holds their components, and their
 * storage as database records. The first tests compare the generated text and its decoded form
 * with fixed values. The next ones alter a small valid component to find what decoding refuses and
 * what it tolerates. The last tests use a database file in a temporary folder to write a scheme
 * and read it back, and to read a row with a missing value.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "db/Database.h"
#include "db/Record.h"
#include "models/grades/EvaluationScheme.h"
#include "platform/DateTexts.h"

namespace {

// The exact text expected from the standard scheme, so the order of the members, the number format
// and the unescaped accent all count. A change in how the components are written fails the
// comparison even if the text still decodes to the same values.
const QString kStandardJson = QStringLiteral(
    "[{\"id\":\"course_grade\",\"label\":\"Note de cours\",\"weight\":0.7,\"maxScore\":20,\"displayScale\":20,"
    "\"isExternal\":false,\"isOptional\":false},"
    "{\"id\":\"jury_appreciation\",\"label\":\"Appréciation jury\",\"weight\":0.3,\"maxScore\":20,"
    "\"displayScale\":100,\"isExternal\":false,\"isOptional\":false}]");

// A bare object without array brackets, so a test can read it alone or wrap it in a list.
const QString kOneComponent = QStringLiteral("{\"id\":\"a\",\"label\":\"A\",\"weight\":0.5,\"maxScore\":20,"
                                             "\"displayScale\":20,\"isExternal\":true,\"isOptional\":false}");

// Text that is not a JSON object would give an empty object here rather than an error.
QJsonObject objectOf(const QString& json)
{
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

TEST(EvaluationSchemeTest, EachBuiltInCallHasItsOwnIdButTheSameContents)
{
    const QRegularExpression uuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    // The array holds pointers to the two factory functions, so both go through the same checks.
    for (const auto& build : { &EvaluationScheme::standardScheme, &EvaluationScheme::bac3FinalScheme }) {
        const EvaluationScheme first = build();
        const EvaluationScheme second = build();
        EXPECT_NE(first.id, second.id);
        EXPECT_TRUE(uuid.match(first.id).hasMatch()) << first.id.toStdString();
        // Creation times are left out of the comparison, since the two calls may fall at different
        // instants.
        EXPECT_EQ(first.name, second.name);
        EXPECT_EQ(first.schemeId, second.schemeId);
        EXPECT_EQ(first.componentsJson, second.componentsJson);
        EXPECT_TRUE(first.isSystem);
        EXPECT_TRUE(second.isSystem);
        EXPECT_TRUE(first.createdAt.endsWith(QLatin1Char('Z')));
        EXPECT_TRUE(DateTexts::parseIsoInstant(first.createdAt).has_value());
    }
}

TEST(EvaluationSchemeTest, BuiltInsCarryTheirNamesAndKeys)
{
    const EvaluationScheme standard = EvaluationScheme::standardScheme();
    EXPECT_EQ(standard.name, QStringLiteral("Jury standard (BAC 1 & 2)"));
    EXPECT_EQ(standard.schemeId, QStringLiteral("standard"));
    const EvaluationScheme bac3 = EvaluationScheme::bac3FinalScheme();
    EXPECT_EQ(bac3.name, QStringLiteral("Jury de fin d'études BAC 3"));
    EXPECT_EQ(bac3.schemeId, QStringLiteral("bac3_final"));
}

TEST(EvaluationSchemeTest, StandardComponentsAreWrittenCompactWithShortestNumbersAndPlainUtf8)
{
    EXPECT_EQ(EvaluationScheme::standardScheme().componentsJson, kStandardJson);
}

TEST(EvaluationSchemeTest, StandardJsonDecodesToItsTwoComponents)
{
    const auto components = GradeComponents::decode(EvaluationScheme::standardScheme().componentsJson);
    // A fatal check, because reading an empty optional further down would be undefined behaviour.
    ASSERT_TRUE(components.has_value());
    // The values follow the order of the fields: id, label, weight, maximum, display scale,
    // external, optional. The two flags at the end have the same type, so swapping them would
    // still compile.
    const QList<GradeComponent> expected {
        { QStringLiteral("course_grade"), QStringLiteral("Note de cours"), 0.7, 20, 20, false, false },
        { QStringLiteral("jury_appreciation"), QStringLiteral("Appréciation jury"), 0.3, 20, 100, false, false },
    };
    EXPECT_EQ(*components, expected);
}

TEST(EvaluationSchemeTest, Bac3JsonDecodesToItsTwoComponents)
{
    const auto components = GradeComponents::decode(EvaluationScheme::bac3FinalScheme().componentsJson);
    ASSERT_TRUE(components.has_value());
    // Both parts weigh 0.5 and only the second is external, which is what sets the flags of this
    // scheme apart from the standard one.
    const QList<GradeComponent> expected {
        { QStringLiteral("internal_grades"),
            QStringLiteral("Notes internes (cours + jury)"),
            0.5,
            20,
            20,
            false,
            false },
        { QStringLiteral("external_jury"), QStringLiteral("Jury externe (professionnels)"), 0.5, 20, 20, true, false },
    };
    EXPECT_EQ(*components, expected);
}

TEST(EvaluationSchemeTest, ComponentMissingAMemberOrOfTheWrongTypeDoesNotDecode)
{
    const QStringList members { "id", "label", "weight", "maxScore", "displayScale", "isExternal", "isOptional" };
    // Shows that the untouched component decodes, so each refusal in the loop comes from the one
    // member that was changed.
    ASSERT_TRUE(GradeComponent::fromJson(objectOf(kOneComponent)).has_value());
    for (const QString& member : members) {
        QJsonObject missing = objectOf(kOneComponent);
        missing.remove(member);
        EXPECT_FALSE(GradeComponent::fromJson(missing).has_value()) << "missing " << member.toStdString();

        // Starts again from the full object, so the removal above does not affect this check.
        QJsonObject wrongType = objectOf(kOneComponent);
        // Text members receive a number, and numbers and flags receive a text, so the new value
        // has the wrong type for any of the seven.
        wrongType.insert(
            member, wrongType.value(member).isString() ? QJsonValue(1.0) : QJsonValue(QStringLiteral("x")));
        EXPECT_FALSE(GradeComponent::fromJson(wrongType).has_value()) << "wrong type " << member.toStdString();
    }
    // One incomplete element makes the whole list fail instead of being skipped. The same goes for
    // a root that is not an array and for text that is not JSON.
    EXPECT_FALSE(GradeComponents::decode(QStringLiteral("[") + kOneComponent + QStringLiteral(",{\"id\":\"b\"}]")));
    EXPECT_FALSE(GradeComponents::decode(QStringLiteral("{}")));
    EXPECT_FALSE(GradeComponents::decode(QStringLiteral("not json")));
}

TEST(EvaluationSchemeTest, MemberOrderAndExtraMembersDoNotMatter)
{
    const QString reordered = QStringLiteral("[{\"isOptional\":false,\"displayScale\":20,\"label\":\"A\",\"extra\":[1],"
                                             "\"isExternal\":true,\"maxScore\":20,\"weight\":0.5,\"id\":\"a\"}]");
    // The unknown member "extra" is ignored, even though its value is an array.
    EXPECT_EQ(GradeComponents::decode(reordered), GradeComponents::decode(QStringLiteral("[") + kOneComponent + "]"));
    const auto component = GradeComponent::fromJson(objectOf(kOneComponent));
    ASSERT_TRUE(component.has_value());
    // Writing a component and reading it again must give an equal one.
    EXPECT_EQ(GradeComponent::fromJson(component->toJson()), component);
}

// Each test gets its own folder and database file, because the framework builds a new fixture
// object for each test.
class EvaluationSchemeRecordTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The table is created by hand here, so its columns have to be kept in step with those the
        // record type reads and writes.
        m_db.execute(
            QStringLiteral("CREATE TABLE evaluation_schemes (id TEXT PRIMARY KEY NOT NULL, name TEXT NOT NULL, "
                           "scheme_id TEXT NOT NULL, components_json TEXT NOT NULL, is_system INTEGER NOT NULL "
                           "DEFAULT 0, created_at TEXT NOT NULL)"));
    }

    // The folder must be declared before the database. Members are built in this order, and the
    // database needs the path. They are destroyed in reverse, so the database goes before its
    // folder is removed.
    QTemporaryDir m_dir;
    Database m_db { m_dir.filePath(QStringLiteral("schemes.db")) };
};

TEST_F(EvaluationSchemeRecordTest, InsertedSchemeReadsBackUnchanged)
{
    const EvaluationScheme scheme = EvaluationScheme::bac3FinalScheme();
    Records::insert(m_db, scheme);
    // Reads the raw column, which shows that the flag is stored as the integer 1, apart from how
    // the record type converts it back.
    EXPECT_EQ(m_db.fetchValue(QStringLiteral("SELECT is_system FROM evaluation_schemes")).toLongLong(), 1);
    const auto read = Records::find<EvaluationScheme>(m_db, scheme.id);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->name, scheme.name);
    EXPECT_EQ(read->schemeId, scheme.schemeId);
    EXPECT_EQ(read->componentsJson, scheme.componentsJson);
    EXPECT_EQ(read->isSystem, scheme.isSystem);
    EXPECT_EQ(read->createdAt, scheme.createdAt);
}

TEST_F(EvaluationSchemeRecordTest, RowMissingARequiredValueFailsTheRead)
{
    // The row is made of literals and does not come from the table, whose NOT NULL rule would
    // refuse such a row. The missing components must raise an error and not turn into an empty
    // text.
    EXPECT_THROW(Records::fetchAll<EvaluationScheme>(m_db,
                     QStringLiteral("SELECT 'x' AS id, 'n' AS name, 's' AS scheme_id, NULL AS components_json, "
                                    "1 AS is_system, '2026-01-01T00:00:00Z' AS created_at")),
        DatabaseError);
}

} // namespace

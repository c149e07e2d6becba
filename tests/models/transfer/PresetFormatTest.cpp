/*
 * Checks reading and writing of JSON presets. The parameterized cases feed single documents to
 * PresetFormat::decode and compare "ok" or the error text; unlike the CSV import, one bad element
 * rejects the whole document. The remaining tests encode a payload and look at the result, either
 * by decoding it again and comparing, or by searching the bytes and keys. Writing and reading are
 * not fully symmetric: bac1_split is checked when read but is not written.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "models/transfer/PresetFormat.h"

namespace {

// A document and what reading it gives: "ok" or the start of the error's text.
struct ReadCase
{
    const char* name;
    // Only the pointer is kept, so text built at run time must outlive the tests. The long
    // documents are namespace constants for that reason, and their c_str() stays valid.
    const char* json;
    // Compared as a prefix, so a case can stop before the part of the message it does not care
    // about.
    const char* outcome;
};

class PresetReadTest : public ::testing::TestWithParam<ReadCase>
{
};

// Single-line texts have the form's limit of 200 characters; notes have none.
const std::string nameOf200 = std::string(200, 'x');
const std::string nameOf201 = std::string(199, 'x') + "Ã©Ã©";
// The notes are long as well, but the error must name last_name, the only one of the two with a
// limit.
const std::string longLastName = R"({"students": [{"internal_code": "E", "first_name": "A", "last_name": ")" + nameOf201
    + R"(", "notes": ")" + std::string(5000, 'n') + "\"}]}";
// The last name is exactly at the limit and passes, so the error has to come from the email.
const std::string longEmail
    = R"({"teachers": [{"first_name": "A", "last_name": ")" + nameOf200 + R"(", "email": ")" + nameOf201 + "\"}]}";
// The accepted counterpart of the two documents above: 200 characters are still allowed, and 5000
// characters of notes do not matter.
const std::string longNotesOnly = R"({"students": [{"internal_code": "E", "first_name": "A", "last_name": ")"
    + nameOf200 + R"(", "notes": ")" + std::string(5000, 'n') + "\"}]}";

TEST_P(PresetReadTest, AcceptsOrRejectsTheWholeDocument)
{
    QString outcome = QStringLiteral("ok");
    try {
        // The text is taken up to its first zero byte, so notUtf8Json arrives as three bytes, the
        // last one an opening brace.
        PresetFormat::decode(QByteArray(GetParam().json));
    } catch (const PresetFormatError& error) {
        // Other exceptions are not caught here and fail the test, so decode must report a bad
        // document as a PresetFormatError.
        outcome = error.message();
    }
    EXPECT_TRUE(outcome.startsWith(QString::fromUtf8(GetParam().outcome))) << outcome.toStdString();
}

// For an optional key, null means the same as absent; for a required one it is an error, while an
// empty text is accepted. A course must carry its teachers and branches lists even when they are
// empty. Numbers must be whole and in range, so 5.5, 1e30 and "3" are refused, and positions in
// messages count from 1. In malformed the trailing comma is at column 23 and the brace at 24; the
// expected text stops after the first digit and fits either.
INSTANTIATE_TEST_SUITE_P(Documents,
    PresetReadTest,
    ::testing::Values(ReadCase { "emptyObject", "{}", "ok" },
        ReadCase { "nullLists", R"({"students": null, "preferences": null})", "ok" },
        ReadCase { "emptyPreferences", R"({"preferences": {}})", "ok" },
        ReadCase { "notAnObject", "[1, 2]", "Préréglage invalide : le document n'est pas un objet JSON." },
        ReadCase { "malformed",
            "{\n  \"teachers\": [\n    {\"first_name\": \"A\",}\n  ]\n}",
            "Préréglage invalide : le JSON est mal formé à la ligne 3, colonne 2" },
        ReadCase { "listNotArray",
            R"({"teachers": {}})",
            "Préréglage invalide : la valeur de « teachers » devrait être une liste." },
        ReadCase { "elementNotObject", R"({"teachers": [1]})", "Préréglage invalide : l'élément 1 de « teachers »" },
        ReadCase { "courseWithoutTeachers",
            R"({"courses": [{"code": "C1", "name": "Dessin", "type": "atelier", "color": "#FF0000", "branches": []}]})",
            "Préréglage invalide : l'élément 1 de « courses » : la clé « teachers » manque." },
        ReadCase { "courseWithEmptyLists",
            R"({"courses": [{"code": "C1", "name": "D", "type": "x", "color": "y", "teachers": [], "branches": []}]})",
            "ok" },
        ReadCase { "branchNull",
            R"({"students": [{"internal_code": "E1", "last_name": "R", "first_name": "T", "branch": null}]})",
            "ok" },
        ReadCase { "branchAsText",
            R"({"students": [{"internal_code": "E1", "last_name": "R", "first_name": "T", "branch": "3"}]})",
            "Préréglage invalide : l'élément 1 de « students » : la valeur de « branch » devrait être un nombre "
            "entier." },
        ReadCase { "ectsFraction",
            R"({"courses": [{"code": "C", "name": "D", "type": "x", "color": "y", "teachers": [], "branches": [], "ects": 5.5}]})",
            "Préréglage invalide : l'élément 1 de « courses » : la valeur de « ects »" },
        ReadCase { "numberAsText", R"({"teachers": [{"first_name": 5, "last_name": "B"}]})", "Préréglage invalide" },
        ReadCase { "requiredNull", R"({"teachers": [{"first_name": null, "last_name": "B"}]})", "Préréglage invalide" },
        ReadCase { "emptyTextAccepted", R"({"teachers": [{"first_name": "", "last_name": "B"}]})", "ok" },
        ReadCase { "extraKeysIgnored",
            R"({"id": 1, "teachers": [{"id": "x", "created_at": 3, "first_name": "A", "last_name": "B"}]})",
            "ok" },
        ReadCase { "integerTooLarge",
            R"({"teaching_units": [{"code": "U", "name": "N", "branch": 1e30}]})",
            "Préréglage invalide" },
        ReadCase { "boolAsNumber", R"({"preferences": {"bac1_split": {"1": 1}}})", "Préréglage invalide" },
        ReadCase { "levelGroupsNotCounts",
            R"({"preferences": {"level_groups": {"1": {"BAC1": "2"}}}})",
            "Préréglage invalide" },
        ReadCase { "branchEntryWithoutCode",
            R"({"courses": [{"code": "C", "name": "D", "type": "x", "color": "y", "teachers": [], "branches": [{"branch_id": 1}]}]})",
            "Préréglage invalide : l'option 1 du cours « C » : la clé « branch_code » manque." },
        ReadCase { "notUtf8Json", "\xFF\xFE{\0}\0", "Préréglage invalide : le JSON est mal formé" },
        ReadCase { "lastNameAboveItsLimit",
            longLastName.c_str(),
            "Préréglage invalide : l'élément 1 de « students » : « last_name » est trop long (200 caractères au "
            "plus)." },
        ReadCase { "emailAboveItsLimit",
            longEmail.c_str(),
            "Préréglage invalide : l'élément 1 de « teachers » : « email » est trop long (200 caractères au plus)." },
        ReadCase { "namesAtTheLimitAndLongNotes", longNotesOnly.c_str(), "ok" }),
    [](const auto& info) { return std::string(info.param.name); });

// Covers each list with both filled and absent optional values, so that the round trip shows
// whether absence survives. Values in braces follow the order in which the members are declared;
// reordering those members would silently change this data.
ImportPayload sample()
{
    ImportPayload p;
    p.teachingUnits = { { "U1", "Arts", "BAC1", 2 }, { "U2", "", std::nullopt, std::nullopt } };
    p.teachers = { { "Anne", "Roy", "anne@x.be" }, { "Luc", "Sans", std::nullopt } };
    ImportCourse c;
    c.code = "C1";
    c.name = "Dessin « libre »";
    c.type = "atelier";
    c.color = "#FF0000";
    c.teachingUnitCode = "U1";
    c.ects = 5;
    c.teachers = { "anne@x.be" };
    c.branches = { { 2, "GR" } };
    p.courses = { c, ImportCourse { "C2", "Photo", "technique", "#00FF00" } };
    ImportStudent s;
    s.internalCode = "E1";
    s.lastName = "Dubois";
    s.firstName = "Léa";
    s.classGroup = "BAC1A";
    s.academicYear = "2025-2026";
    s.branch = 2;
    // A line break and quotes, which JSON must escape, so a writer that copied text unchanged
    // would fail the round trip.
    s.notes = "ligne 1\nligne \"2\"";
    p.students = { s };
    // bac1Split stays unset because it is not written: setting it would make the decoded payload
    // differ from this one.
    ImportPreferences prefs;
    prefs.activeBranches = QList<qint64> { 2, 3 };
    prefs.levelGroups = QMap<QString, QMap<QString, qint64>> { { "2", { { "BAC1", 2 }, { "BAC2", 1 } } } };
    prefs.colors = QMap<QString, QString> { { "BAC1A", "#112233" } };
    prefs.startupView = "students";
    p.preferences = prefs;
    return p;
}

TEST(PresetFormat, WrittenDocumentReadsBackTheSame)
{
    const ImportPayload payload = sample();
    const QByteArray bytes = PresetFormat::encode(payload);
    EXPECT_EQ(PresetFormat::decode(bytes), payload);
    // An absent value must lose its key instead of being written as null. The search covers all
    // the bytes, so no text in the sample may contain that word.
    EXPECT_FALSE(bytes.contains("null"));
    EXPECT_FALSE(bytes.contains("bac1_split"));
    // Keys sorted: "courses" comes before "preferences", "students", "teachers", "teaching_units".
    EXPECT_LT(bytes.indexOf("\"courses\""), bytes.indexOf("\"preferences\""));
    EXPECT_LT(bytes.indexOf("\"teachers\": ["), bytes.indexOf("\"teaching_units\""));
    // The number is written as an integer, not 5.0. The pattern also relies on the indented
    // layout, with a space after the colon, and on a key that sorts after ects, here name, to
    // supply the comma.
    EXPECT_TRUE(bytes.contains("\"ects\": 5,"));
}

TEST(PresetFormat, EmptyPayloadWritesTheFourListsAndNoPreferences)
{
    // The lists are written even when empty, so the four keys are there for an empty payload,
    // whereas preferences appears only when set.
    const QJsonObject top = QJsonDocument::fromJson(PresetFormat::encode({})).object();
    EXPECT_EQ(top.keys(), (QStringList { "courses", "students", "teachers", "teaching_units" }));
    ImportPayload bac1;
    bac1.preferences = ImportPreferences {};
    bac1.preferences->bac1Split = QMap<QString, bool> { { "1", true } };
    // The value is set this time, so its absence shows that encode leaves it out on purpose and
    // not for want of a value.
    EXPECT_FALSE(PresetFormat::encode(bac1).contains("bac1_split"));
}

} // namespace

/*
 * Checks the backup manifest from both ends: the JSON text it writes and reads back, and the
 * values it takes from settings, a clock time and version strings. The writing and round-trip
 * tests start from one fully populated manifest and clear its optional fields as needed. Decoding,
 * trimming and server comparison are table-driven, so a new input is usually one more row. Values
 * are trimmed when a manifest is built, while looser matching of server addresses is left to the
 * comparison.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/Settings.h"
#include "services/backup/BackupManifest.h"

namespace {

// Fixed and in UTC, so the expected createdAt text can be compared exactly, down to the trailing
// Z.
const QDateTime kNow(QDate(2025, 3, 14), QTime(8, 30, 12), Qt::UTC);

BackupManifest full()
{
    BackupManifest m;
    m.format = 1;
    m.kind = QStringLiteral("quillbrook-backup");
    m.createdAt = QStringLiteral("2025-03-14T08:30:12Z");
    m.appVersion = QStringLiteral("1.4");
    m.appBuild = QStringLiteral("212");
    m.schemaVersion = QStringLiteral("v54");
    m.server = QStringLiteral("https://sync.example.org/api");
    m.schoolName = QStringLiteral("Lycée du Port");
    return m;
}

// Collects the first quoted string of each line that starts with a quote, in file order. For the
// line "format": 1, the closing quote is at index 7, so mid(1, 6) gives format. It relies on a
// flat object with one key per line; compact JSON starts with a brace and would yield no keys.
QStringList keyLines(const QByteArray& json)
{
    QStringList keys;
    for (const QByteArray& line : json.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith('"')) {
            keys.append(QString::fromUtf8(trimmed.mid(1, trimmed.indexOf('"', 1) - 1)));
        }
    }
    return keys;
}

TEST(BackupManifestTest, WritesOneKeyPerLineInSortedOrder)
{
    const QByteArray json = full().toJson();
    // The list comparison fixes both the set of keys and their order. The extra parentheses stop
    // the macro from splitting the braced list at its commas.
    EXPECT_EQ(keyLines(json),
        (QStringList{"appBuild", "appVersion", "createdAt", "format", "kind", "schemaVersion", "schoolName", "server"}));
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    EXPECT_TRUE(object.value("format").isDouble());
    EXPECT_EQ(object.value("format").toInt(), 1);
    EXPECT_EQ(object.value("server").toString(), "https://sync.example.org/api");
    // Looks at the raw bytes, because parsing turns an escaped slash back into a plain one and
    // would hide the difference.
    EXPECT_TRUE(json.contains("https:\\/\\/sync.example.org\\/api"));
    EXPECT_TRUE(json.contains("Lycée du Port"));
}

TEST(BackupManifestTest, LeavesAbsentOptionalsOut)
{
    BackupManifest m = full();
    m.schemaVersion.reset();
    m.server.reset();
    m.schoolName.reset();
    const QByteArray json = m.toJson();
    EXPECT_EQ(keyLines(json), (QStringList{"appBuild", "appVersion", "createdAt", "format", "kind"}));
    // An absent optional must drop its key, not appear with a null value; none of the remaining
    // field values contains this text.
    EXPECT_FALSE(json.contains("null"));
}

TEST(BackupManifestTest, RoundTripsThroughJson)
{
    for (bool withOptionals : {true, false}) {
        BackupManifest m = full();
        if (!withOptionals) {
            m.schemaVersion.reset();
            m.server.reset();
            m.schoolName.reset();
        }
        // fromJson returns an optional, so a failed decode compares unequal to m and fails here
        // too. The streamed flag tells which pass broke.
        EXPECT_EQ(BackupManifest::fromJson(m.toJson()), m) << withOptionals;
    }
}

struct DecodeCase
{
    const char* name;
    const char* json;
    // Covers only whether a manifest comes back, not what its fields hold.
    bool decodes;
};

class BackupManifestDecodeTest : public ::testing::TestWithParam<DecodeCase>
{
};

TEST_P(BackupManifestDecodeTest, RequiresTheFiveFields)
{
    EXPECT_EQ(BackupManifest::fromJson(GetParam().json).has_value(), GetParam().decodes);
}

// A createdAt of "x" still decodes, so the date text is not validated on reading. A number given
// as text is rejected, not converted.
INSTANTIATE_TEST_SUITE_P(Cases, BackupManifestDecodeTest,
    ::testing::Values(
        DecodeCase{"unknownKeysIgnored",
            R"({"format":1,"kind":"quillbrook-backup","createdAt":"x","appVersion":"1","appBuild":"2","extra":[1]})", true},
        DecodeCase{"noAppBuild", R"({"format":1,"kind":"quillbrook-backup","createdAt":"x","appVersion":"1"})", false},
        DecodeCase{"formatAsText",
            R"({"format":"1","kind":"quillbrook-backup","createdAt":"x","appVersion":"1","appBuild":"2"})", false},
        DecodeCase{"serverNotText",
            R"({"format":1,"kind":"k","createdAt":"x","appVersion":"1","appBuild":"2","server":3})", false},
        DecodeCase{"notAnObject", R"([1,2])", false},
        DecodeCase{"notJson", "quillbrook", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct TrimCase
{
    const char* name;
    // nullopt leaves the key unset, whereas an empty string is stored; both must end as an absent
    // field.
    std::optional<QString> stored;
    std::optional<QString> written;
};

class BackupManifestTrimTest : public ::testing::TestWithParam<TrimCase>
{
};

TEST_P(BackupManifestTrimTest, TrimsServerAndInstitution)
{
    for (const QString& key : {QStringLiteral("sync.serverURL"), QStringLiteral("preferences.institution.name")}) {
        Settings settings;
        if (GetParam().stored) {
            settings.setString(key, *GetParam().stored);
        }
        const BackupManifest m = BackupManifest::current(std::nullopt, settings, kNow, "1.4", "212");
        const std::optional<QString>& written = key == "sync.serverURL" ? m.server : m.schoolName;
        EXPECT_EQ(written, GetParam().written) << key.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BackupManifestTrimTest,
    ::testing::Values(TrimCase{"missing", std::nullopt, std::nullopt},
        TrimCase{"empty", QString(), std::nullopt},
        TrimCase{"spacesOnly", QStringLiteral("   "), std::nullopt},
        TrimCase{"lineBreaksOnly", QStringLiteral("\n \t\r\n"), std::nullopt},
        TrimCase{"surroundingSpacesKeepCaseAndSlash", QStringLiteral("  https://Sync.Example.org/ \n"),
            QStringLiteral("https://Sync.Example.org/")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BackupManifestTest, CurrentFillsTheFixedFields)
{
    Settings settings;
    const BackupManifest m = BackupManifest::current(QStringLiteral("v54"), settings, kNow, "1.4", "212");
    EXPECT_EQ(m.format, 1);
    EXPECT_EQ(m.kind, "quillbrook-backup");
    EXPECT_EQ(m.createdAt, "2025-03-14T08:30:12Z");
    EXPECT_EQ(m.appVersion, "1.4");
    EXPECT_EQ(m.appBuild, "212");
    EXPECT_EQ(m.schemaVersion, QStringLiteral("v54"));

    // Empty version and build texts become "?", so these required fields still have a value, while
    // an unknown schema version is left out altogether.
    const BackupManifest unknown = BackupManifest::current(std::nullopt, settings, kNow, QString(), QString());
    EXPECT_EQ(unknown.appVersion, "?");
    EXPECT_EQ(unknown.appBuild, "?");
    EXPECT_FALSE(unknown.schemaVersion.has_value());
    EXPECT_FALSE(unknown.toJson().contains("schemaVersion"));
}

struct ServerCase
{
    const char* first;
    const char* second;
    bool same;
};

class BackupManifestServerTest : public ::testing::TestWithParam<ServerCase>
{
};

TEST_P(BackupManifestServerTest, ComparesNormalForms)
{
    EXPECT_EQ(BackupManifest::sameServer(GetParam().first, GetParam().second), GetParam().same);
    // The swapped call checks that the result does not depend on argument order.
    EXPECT_EQ(BackupManifest::sameServer(GetParam().second, GetParam().first), GetParam().same);
}

// Letter case in scheme and host, outer whitespace and any number of trailing slashes are ignored,
// so "/" equals "". Scheme, port and path still tell servers apart.
INSTANTIATE_TEST_SUITE_P(Cases, BackupManifestServerTest,
    ::testing::Values(ServerCase{"https://sync.example.org", "HTTPS://Sync.Example.ORG", true},
        ServerCase{"  https://sync.example.org\n", "https://sync.example.org", true},
        ServerCase{"https://sync.example.org///", "https://sync.example.org/", true},
        ServerCase{"", "", true},
        ServerCase{"", "/", true},
        ServerCase{"http://sync.example.org", "https://sync.example.org", false},
        ServerCase{"https://sync.example.org:8443", "https://sync.example.org", false},
        ServerCase{"https://sync.example.org/a", "https://sync.example.org/b", false}));

} // namespace

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "services/sync/SyncValues.h"

namespace {

// The portraits the server says it did not install: only an array of objects is read,
// and of each only a text id with the type "students" or "teachers", as written.
TEST(SyncValuesTest, InstallFailuresAreReadOnlyFromAnArrayOfObjectsOfTheTwoTypes)
{
    const struct
    {
        const char* name;
        const char* json; // the value of "portrait_failed"
        QStringList keys;
    } cases[] = {
        { "both types",
            R"([{"type": "students", "id": "s1"}, {"type": "teachers", "id": "t1"}])",
            { QStringLiteral("students:s1"), QStringLiteral("teachers:t1") } },
        { "a repeat collapses",
            R"([{"type": "students", "id": "s1"}, {"type": "students", "id": "s1"}])",
            { QStringLiteral("students:s1") } },
        { "singular and other spellings are no type",
            R"([{"type": "student", "id": "s1"}, {"type": "Teachers", "id": "t1"}, {"type": "students ", "id": "s2"}])",
            {} },
        { "values of another kind", R"([{"type": "students", "id": 7}, {"type": ["students"], "id": "s1"}, {}])", {} },
        { "an array that also holds a text", R"([{"type": "students", "id": "s1"}, "teachers:t1"])", {} },
        { "an array that also holds null", R"([null, {"type": "students", "id": "s1"}])", {} },
        { "an object", R"({"type": "students", "id": "s1"})", {} },
        { "a text", R"("students:s1")", {} },
        { "an empty array", "[]", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(R"({"v": )") + c.json + "}");
        ASSERT_TRUE(doc.isObject());
        QStringList keys = SyncValues::installFailures(doc.object().value(QLatin1String("v"))).values();
        keys.sort();
        EXPECT_EQ(keys, c.keys);
    }
    EXPECT_TRUE(SyncValues::installFailures(QJsonValue(QJsonValue::Undefined)).isEmpty());
}

} // namespace

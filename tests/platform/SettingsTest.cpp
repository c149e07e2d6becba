#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include "platform/Settings.h"

namespace {

TEST(SettingsTest, ValuesKeepTheirKindAcrossAReopen)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("cfg/settings.dat"));
    {
        Settings s(file);
        s.setBool(QStringLiteral("preferences.bac1split.3"), false);
        s.setInt(QStringLiteral("count"), 42);
        s.setDouble(QStringLiteral("ratio"), 0.5);
        s.setString(QStringLiteral("sync.serverURL"), QStringLiteral("https://école.example"));
        s.setIntList(QStringLiteral("preferences.branch.known"), {1, 2, 6});
        s.setStringList(QStringLiteral("names"), {QStringLiteral("a"), QStringLiteral("b")});
        s.setData(QStringLiteral("blob"), QByteArray("\x00\x01", 2));
    }
    Settings s(file);
    EXPECT_EQ(s.boolValue(QStringLiteral("preferences.bac1split.3")), std::optional<bool>(false));
    EXPECT_EQ(s.intValue(QStringLiteral("count")), std::optional<qint64>(42));
    EXPECT_EQ(s.doubleValue(QStringLiteral("ratio")), std::optional<double>(0.5));
    EXPECT_EQ(s.stringValue(QStringLiteral("sync.serverURL")), QStringLiteral("https://école.example"));
    EXPECT_EQ(s.intListValue(QStringLiteral("preferences.branch.known")), (QList<qint64>{1, 2, 6}));
    EXPECT_EQ(s.stringListValue(QStringLiteral("names")), (QStringList{"a", "b"}));
    EXPECT_EQ(s.dataValue(QStringLiteral("blob")), QByteArray("\x00\x01", 2));
    EXPECT_EQ(s.kind(QStringLiteral("preferences.branch.known")), Settings::Kind::IntList);
}

TEST(SettingsTest, AGetterAnswersOnlyForItsOwnKind)
{
    Settings s;
    s.setInt(QStringLiteral("preferences.bac1split.1"), 1);
    s.setString(QStringLiteral("flag"), QStringLiteral("true"));
    EXPECT_FALSE(s.boolValue(QStringLiteral("preferences.bac1split.1")).has_value());
    EXPECT_FALSE(s.boolValue(QStringLiteral("flag")).has_value());
    EXPECT_FALSE(s.intListValue(QStringLiteral("preferences.bac1split.1")).has_value());
    EXPECT_TRUE(s.boolValue(QStringLiteral("missing"), true));
}

TEST(SettingsTest, ChangeSignalNamesTheKeyOnlyOnARealChange)
{
    Settings s;
    QSignalSpy spy(&s, &Settings::changed);
    s.setBool(QStringLiteral("k"), true);
    s.setBool(QStringLiteral("k"), true);
    s.setInt(QStringLiteral("k"), 1); // same key, another kind: a change
    s.remove(QStringLiteral("k"));
    s.remove(QStringLiteral("k"));
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("k"));
}

TEST(SettingsTest, ACorruptFileReadsAsEmpty)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings.dat"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a settings file");
    f.close();
    Settings s(file);
    EXPECT_TRUE(s.keys().isEmpty());
}

} // namespace

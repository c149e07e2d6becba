/*
 * Exercises the settings store against real files: typed values, file mode, change signals, and an
 * entry at its path that cannot be read or written. Where persistence matters, values are set
 * through one object and read through a second one on the same path, since only the file links the
 * two. Damage is found on opening, but the entry stays in place until the first write or until the
 * notice is taken; either moves it to a copy beside the settings. The damage notice is given once,
 * whereas the one about an unwritable link comes back on the next opening.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "platform/Settings.h"

namespace {

TEST(SettingsTest, ValuesKeepTheirKindAcrossAReopen)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("cfg/settings.dat"));
    {
        // The inner scope destroys this object before the second one opens, so the values below
        // come from the file and not from memory. The cfg folder does not exist yet and is made on
        // the way.
        Settings s(file);
        s.setBool(QStringLiteral("preferences.bac1split.3"), false);
        s.setInt(QStringLiteral("count"), 42);
        s.setDouble(QStringLiteral("ratio"), 0.5);
        s.setString(QStringLiteral("sync.serverURL"), QStringLiteral("https://école.example"));
        s.setIntList(QStringLiteral("preferences.branch.known"), { 1, 2, 6 });
        s.setStringList(QStringLiteral("names"), { QStringLiteral("a"), QStringLiteral("b") });
        // The length is passed because the first byte is zero, which would end a plain C string at
        // once.
        s.setData(QStringLiteral("blob"), QByteArray("\x00\x01", 2));
    }
    Settings s(file);
    EXPECT_EQ(s.boolValue(QStringLiteral("preferences.bac1split.3")), std::optional<bool>(false));
    EXPECT_EQ(s.intValue(QStringLiteral("count")), std::optional<qint64>(42));
    EXPECT_EQ(s.doubleValue(QStringLiteral("ratio")), std::optional<double>(0.5));
    EXPECT_EQ(s.stringValue(QStringLiteral("sync.serverURL")), QStringLiteral("https://école.example"));
    EXPECT_EQ(s.intListValue(QStringLiteral("preferences.branch.known")), (QList<qint64> { 1, 2, 6 }));
    EXPECT_EQ(s.stringListValue(QStringLiteral("names")), (QStringList { "a", "b" }));
    EXPECT_EQ(s.dataValue(QStringLiteral("blob")), QByteArray("\x00\x01", 2));
    EXPECT_EQ(s.kind(QStringLiteral("preferences.branch.known")), Settings::Kind::IntList);
}

// The settings name the school's server and folders: this account's only, also for a
// file an earlier version left readable by every account.
TEST(SettingsTest, TheFileIsReadableByItsOwnerOnly)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("cfg/settings.dat"));
    auto mode = [&file]() {
        struct stat status;
        return ::stat(QFile::encodeName(file).constData(), &status) == 0 ? status.st_mode & 07777 : 07777;
    };
    {
        Settings s(file);
        s.setInt(QStringLiteral("count"), 1);
    }
    EXPECT_EQ(mode(), 0600u);
    EXPECT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    Settings reopened(file);
    // Opening alone has narrowed 0644 to 0600; this object has not been asked to write anything
    // yet.
    EXPECT_EQ(mode(), 0600u);
    EXPECT_EQ(reopened.intValue(QStringLiteral("count")), std::optional<qint64>(1));
    reopened.setInt(QStringLiteral("count"), 2);
    EXPECT_EQ(mode(), 0600u);
}

TEST(SettingsTest, AGetterAnswersOnlyForItsOwnKind)
{
    Settings s;
    s.setInt(QStringLiteral("preferences.bac1split.1"), 1);
    s.setString(QStringLiteral("flag"), QStringLiteral("true"));
    // Kinds are not converted: the integer 1 is not read as true, nor is the text "true", nor is a
    // single integer read as a list of one.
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
    // The three are the first setBool, the setInt and the first remove. Setting an equal value or
    // removing an absent key emits nothing.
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

// A damaged file is kept aside, byte for byte, before the first write replaces it,
// and only then: later writes and a healthy file make no copy.
TEST(SettingsTest, ADamagedFileIsKeptAsideOnceBeforeTheFirstWrite)
{
    // Told before any write: the copy is made then.
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("settings.dat"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not settings");
        f.close();
        Settings s(file);
        ASSERT_TRUE(s.takeDamageNotice());
        // Taking the notice moves the file, so the copy its text names already exists when the
        // user reads it.
        EXPECT_FALSE(QFileInfo::exists(file));
        EXPECT_TRUE(QFileInfo::exists(s.damagedCopyPath()));
    }
    QByteArray healthy;
    {
        QTemporaryDir dir;
        Settings s(dir.filePath(QStringLiteral("settings.dat")));
        s.setString(QStringLiteral("sync.serverURL"), QStringLiteral("https://ecole.example"));
        s.setInt(QStringLiteral("preferences.security.autoLockTimeout"), 300);
        QFile f(s.filePath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Read while the object is still alive: the setters have written the file by the time they
        // return. These bytes serve below both as the healthy case and, cut short, as the
        // truncated one.
        healthy = f.readAll();
    }
    QByteArray random(300, Qt::Uninitialized);
    for (int i = 0; i < random.size(); ++i) {
        // A fixed sequence, so a failure can be repeated: 13, 110, 207, then 304 - 256 = 48. As 97
        // is odd, the first 256 bytes take every value once.
        random[i] = char((i * 97 + 13) % 256);
    }
    const struct
    {
        const char* name;
        QByteArray bytes;
        // Whether the store has to set the file aside. An empty file counts as damaged, as does
        // one that lacks its last three bytes.
        bool damaged;
    } cases[] = {
        { "random", random, true },
        { "truncated", healthy.left(healthy.size() - 3), true },
        { "empty", QByteArray(), true },
        { "healthy", healthy, false },
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("settings.dat"));
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        Settings s(file);
        const QString copy = s.damagedCopyPath();
        EXPECT_EQ(copy, file + QStringLiteral(".damaged"));
        EXPECT_FALSE(QFileInfo::exists(copy)) << c.name << ": nothing is moved before a write";

        s.setBool(QStringLiteral("app.setupDoorsDone"), true);
        EXPECT_EQ(QFileInfo::exists(copy), c.damaged) << c.name;
        if (c.damaged) {
            QFile kept(copy);
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), c.bytes) << c.name;
        }
        // These writes go to a file that is healthy again. Making the copy anew here would replace
        // the damaged bytes with sound ones, which the check below would show.
        s.setBool(QStringLiteral("app.setupDoorsDone"), false);
        s.setString(QStringLiteral("k"), QStringLiteral("v"));
        if (c.damaged) {
            QFile kept(copy);
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), c.bytes) << c.name << ": later writes leave the copy alone";
        }
        // The user is told once, after the first write too, where the damaged copy is.
        const std::optional<QString> notice = s.takeDamageNotice();
        EXPECT_EQ(notice.has_value(), c.damaged) << c.name;
        if (notice) {
            EXPECT_EQ(*notice,
                QStringLiteral("Les réglages de Quillbrook n'ont pas pu être lus : ils ont été remis à leurs valeurs "
                               "par défaut. Le fichier endommagé est conservé dans « ")
                    + copy + QStringLiteral(" »."));
        }
        EXPECT_FALSE(s.takeDamageNotice()) << c.name;
        // The next opening finds the rewritten file and has nothing to tell. The server address
        // held in the healthy bytes survives; after damage the store started empty, so it is gone.
        Settings reopened(file);
        EXPECT_FALSE(reopened.takeDamageNotice()) << c.name;
        EXPECT_EQ(reopened.stringValue(QStringLiteral("k")), QStringLiteral("v")) << c.name;
        EXPECT_EQ(reopened.boolValue(QStringLiteral("app.setupDoorsDone")), false) << c.name;
        EXPECT_EQ(reopened.stringValue(QStringLiteral("sync.serverURL")).has_value(), !c.damaged) << c.name;
    }
}

// What stands at the settings path but is no regular file (a pipe, a folder) reads as
// damaged at once, without waiting on it: the start goes on with the defaults, is
// told, and the first write puts a file in its place, the odd one kept aside.
TEST(SettingsTest, AnEntryThatIsNoRegularFileIsSetAsideAsADamagedFile)
{
    for (const bool pipe : { true, false }) {
        SCOPED_TRACE(pipe ? "pipe" : "folder");
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("settings.dat"));
        if (pipe) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        } else {
            ASSERT_TRUE(QDir().mkdir(file));
        }
        // Opening a pipe for reading can block until a writer appears, so the store runs on a
        // thread of its own and the test can give up after five seconds.
        std::future<std::optional<QString>> opened = std::async(std::launch::async, [file]() {
            Settings s(file);
            s.setString(QStringLiteral("k"), QStringLiteral("v"));
            return s.takeDamageNotice();
        });
        const bool answered = opened.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        if (!answered && pipe) {
            // A reader waiting on the pipe: a writer that comes and goes lets it end.
            const int writer = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_NONBLOCK);
            // A non-blocking open for writing fails when nobody reads the pipe, so it cannot hang
            // in its turn.
            if (writer >= 0) {
                ::close(writer);
            }
        }
        // Comes after the release of the pipe: a failed assertion returns from the test, and the
        // destructor of a future made by std::async waits for its thread.
        ASSERT_TRUE(answered) << "the settings waited on what stands at their path";
        const std::optional<QString> notice = opened.get();
        ASSERT_TRUE(notice.has_value());
        EXPECT_TRUE(notice->contains(file + QStringLiteral(".damaged")));
        struct stat kept;
        // lstat looks at the entry itself without opening it, which shows that the pipe or folder
        // was moved and not copied into a regular file.
        ASSERT_EQ(::lstat(QFile::encodeName(file + QStringLiteral(".damaged")).constData(), &kept), 0);
        EXPECT_EQ(pipe ? S_ISFIFO(kept.st_mode) : S_ISDIR(kept.st_mode), true);
        EXPECT_TRUE(QFileInfo(file).isFile());
        EXPECT_EQ(Settings(file).stringValue(QStringLiteral("k")), QStringLiteral("v"));
    }
}

// A link at the settings' path to a file that cannot be made: the start says that the
// settings cannot be kept and where. One whose target can be made is written through.
TEST(SettingsTest, ALinkToAFileThatCannotBeMadeIsSaidAtEachReading)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings.dat"));
    struct Case
    {
        const char* name;
        QString target;
        // Whether the target's folder exists. In neither case does the target itself exist yet.
        bool writable;
    };
    const QList<Case> cases {
        { "target in a missing folder", dir.filePath(QStringLiteral("unplugged/settings.dat")), false },
        { "target in an existing folder", dir.filePath(QStringLiteral("elsewhere.dat")), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the link of the previous round, not its target; QFile::link does not replace an
        // existing entry.
        QFile::remove(file);
        ASSERT_TRUE(QFile::link(c.target, file));
        {
            Settings s(file);
            const std::optional<QString> notice = s.unwritableNotice();
            EXPECT_EQ(notice.has_value(), !c.writable);
            if (notice) {
                EXPECT_TRUE(notice->contains(QStringLiteral("« %1 »").arg(file))) << notice->toStdString();
                EXPECT_TRUE(notice->contains(QStringLiteral("« %1 »").arg(c.target))) << notice->toStdString();
                EXPECT_TRUE(notice->startsWith(QStringLiteral("Les réglages de Quillbrook ne peuvent pas être "
                                                              "enregistrés")));
            }
            // A link without a target is not damage: there are no bytes to keep aside.
            EXPECT_FALSE(s.takeDamageNotice().has_value());
            s.setString(QStringLiteral("k"), QStringLiteral("v"));
        }
        // What the next start reads tells whether the write reached a file.
        Settings again(file);
        EXPECT_EQ(again.stringValue(QStringLiteral("k")).has_value(), c.writable);
        EXPECT_EQ(again.unwritableNotice().has_value(), !c.writable);
        // A store that renamed a new file over this path would replace the link; it has to stay
        // one in both cases.
        EXPECT_TRUE(QFileInfo(file).isSymLink());
    }
}

} // namespace

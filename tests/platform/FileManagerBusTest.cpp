/*
 * Runs the file manager call against a real D-Bus session without touching the desktop's own. The
 * outer test starts this same test program again under dbus-run-session, with an environment
 * variable set and a filter that selects the inner test. The inner test asks once with no file
 * manager on the bus, then registers a fake one and asks again. The variable decides which of the
 * two tests skips itself, so a plain run reaches the inner checks through the outer test.
 */
#include <gtest/gtest.h>

#include <optional>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include "platform/FileManagerBus.h"
#include "support/TestSupport.h"

namespace {

// Set by the outer test for the run inside a session bus of its own.
constexpr const char* insideBusFlag = "QB_INSIDE_PRIVATE_BUS";

// A file manager on the bus: it notes what it was asked to show.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // Grows with each call instead of being replaced, so the single entry expected at the end also
    // shows that the earlier, unanswered request was not delivered late.
    QStringList shown;

public Q_SLOTS:
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        Q_UNUSED(startupId);
        shown += uris;
    }
};

std::optional<bool> showItem(const QString& path)
{
    std::optional<bool> answer;
    // The callback writes into a local of this function, so the wait comes before the return. If
    // the wait ends without an answer the result stays empty, which equals neither true nor false
    // in the callers' checks.
    FileManagerBus::showItem(path, [&answer](bool shown) { answer = shown; });
    EXPECT_FALSE(answer.has_value()) << "answers after the call returns";
    TestSupport::waitUntil([&answer]() { return answer.has_value(); });
    return answer;
}

TEST(FileManagerBus, AsksTheFileManagerOnAPrivateBus)
{
    if (qEnvironmentVariableIsSet(insideBusFlag)) {
        GTEST_SKIP() << "this is the outer run";
    }
    const QString runner = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    ASSERT_FALSE(runner.isEmpty()) << "dbus-run-session is installed by scripts/install-deps";
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(insideBusFlag), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(runner,
        { QStringLiteral("--"),
            QCoreApplication::applicationFilePath(),
            QStringLiteral("--gtest_filter=FileManagerBusInside.*") });
    ASSERT_TRUE(process.waitForStarted()) << process.errorString().toStdString();
    process.waitForFinished(60000);
    const QString output = QString::fromUtf8(process.readAll());
    ASSERT_EQ(process.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
    // An exit code of 0 is not enough: a run whose only test was skipped ends with 0 too.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

// The file is named by its URI, spaces and accents encoded; with no file manager on
// the bus the answer is "not shown", so the caller opens the folder instead.
TEST(FileManagerBusInside, ShowsTheFileOrSaysItCouldNot)
{
    if (!qEnvironmentVariableIsSet(insideBusFlag)) {
        GTEST_SKIP() << "runs only inside a session bus of its own";
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    const QString path = QStringLiteral("/tmp/Exports/Liste été 2025.csv");
    EXPECT_EQ(showItem(path), false) << "nobody answers yet";

    FakeFileManager manager;
    ASSERT_TRUE(
        bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager, QDBusConnection::ExportAllSlots));
    // The name is taken after the object stands at its path, so whoever finds the service can call
    // it at once.
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    EXPECT_EQ(showItem(path), true);
    EXPECT_EQ(manager.shown, QStringList { QStringLiteral("file:///tmp/Exports/Liste%20%C3%A9t%C3%A9%202025.csv") });
}

} // namespace

#include "FileManagerBusTest.moc"

#include <gtest/gtest.h>

#include <csignal>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "app/Relaunch.h"
#include "support/TestSupport.h"

namespace {

// A new instance starts only where the display and the session bus outlive this
// process: not under the virtual display or the private bus that wrapper scripts made
// for this process alone (the `make run` of a bare machine).
TEST(RelaunchTest, ANewInstanceStartsOnlyUnderASessionThatOutlivesThisOne)
{
    struct Case
    {
        QStringList ancestors; // the nearest first
        bool outlives;
    };
    const QList<Case> cases = {
        { { "bash", "gnome-terminal-", "systemd" }, true },
        { { "make", "bash", "konsole", "systemd" }, true },
        { { "gnome-shell", "gnome-session-b", "dbus-run-session", "gdm-wayland-ses" }, true },
        { { "xvfb-run", "dbus-run-session", "with-keyring", "run-app", "make", "bash" }, false },
        { { "dbus-run-session", "with-keyring", "run-app", "make", "bash" }, false },
        { { "xvfb-run", "bash", "sshd" }, false },
        { {}, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ancestors.join(QLatin1Char('<')).toStdString());
        EXPECT_EQ(Relaunch::sessionOutlivesThisProcess(c.ancestors), c.outlives);
    }
    EXPECT_TRUE(Relaunch::restartYourselfText().endsWith(QStringLiteral("Relancez Quillbrook.")));
}

// The session's wrappers are told by the names /proc gives, where the kernel cuts the
// short name to 15 characters ("dbus-run-sessio") and a script shows as its shell.
TEST(RelaunchTest, AncestorsAreToldByTheirFullNamesNotTheCutShortName)
{
    struct Case
    {
        const char* comm;
        QByteArray cmdline;
        const char* exe;
    };
    const auto names = [](const Case& c) {
        return Relaunch::namesOf(QString::fromUtf8(c.comm), c.cmdline, QString::fromUtf8(c.exe));
    };
    // The words of a command line as /proc gives them, each ended by NUL.
    const auto words = [](std::initializer_list<const char*> list) {
        QByteArray out;
        for (const char* word : list) {
            out += QByteArray(word) + '\0';
        }
        return out;
    };
    const Case xvfb { "xvfb-run\n", words({ "/bin/sh", "/usr/bin/xvfb-run", "-n", "99" }), "/usr/bin/dash" };
    const Case bus { "dbus-run-sessio\n", words({ "dbus-run-session", "--", "bash" }), "/usr/bin/dbus-run-session" };
    const Case keyring {
        "bash\n", words({ "bash", "scripts/with-keyring", "build/src/app/quillbrook" }), "/usr/bin/bash"
    };
    const Case runApp { "run-app\n", words({ "bash", "scripts/run-app" }), "/usr/bin/bash" };
    const Case make { "make\n", words({ "make", "run" }), "/usr/bin/make" };
    const Case terminal { "gnome-terminal-\n", words({ "/usr/libexec/gnome-terminal-server" }), "" };
    const Case shell { "bash\n", words({ "-bash" }), "/usr/bin/bash" };

    EXPECT_TRUE(names(bus).contains(QStringLiteral("dbus-run-session")));
    EXPECT_TRUE(names(keyring).contains(QStringLiteral("with-keyring")));
    EXPECT_TRUE(names(xvfb).contains(QStringLiteral("xvfb-run")));
    EXPECT_FALSE(Relaunch::sessionOutlivesThisProcess(
        { names(bus), names(keyring), names(runApp), names(make), names(shell), names(terminal) }));
    EXPECT_FALSE(Relaunch::sessionOutlivesThisProcess({ names(xvfb), names(bus), names(keyring), names(make) }));
    EXPECT_TRUE(Relaunch::sessionOutlivesThisProcess({ names(make), names(shell), names(terminal) }));
    EXPECT_TRUE(Relaunch::sessionOutlivesThisProcess({ names(shell), names(terminal), names(bus) }));
}

TEST(RelaunchTest, AProcessWithALongNameIsFoundByItsFullName)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString program = folder.filePath(QStringLiteral("dbus-run-session-long-name"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), program));
    QProcess process;
    process.start(program, { QStringLiteral("30") });
    ASSERT_TRUE(process.waitForStarted());
    const QStringList names = Relaunch::namesOf(process.processId());
    EXPECT_TRUE(names.contains(QStringLiteral("dbus-run-session-long-name"))) << names.join(',').toStdString();
    EXPECT_TRUE(Relaunch::isRunning(process.processId()));
    process.kill();
    process.waitForFinished();
    EXPECT_TRUE(Relaunch::namesOf(process.processId()).isEmpty());
}

// A new instance that ends at once is seen as gone, so that the user is told to start
// Quillbrook again; one that stays up lets this one end.
TEST(RelaunchTest, TheNewInstanceIsWatchedUntilItHasStayedUp)
{
    for (const bool staysUp : { false, true }) {
        qint64 pid = 0;
        ASSERT_TRUE(QProcess::startDetached(QStringLiteral("/bin/sh"),
            { QStringLiteral("-c"), staysUp ? QStringLiteral("sleep 5") : QStringLiteral("exit 1") },
            QString(),
            &pid));
        int gone = 0;
        int stayed = 0;
        Relaunch::watchNewInstance(
            pid, 300, [&gone]() { ++gone; }, [&stayed]() { ++stayed; });
        ASSERT_TRUE(TestSupport::waitUntil([&]() { return gone + stayed > 0; }));
        EXPECT_EQ(gone, staysUp ? 0 : 1);
        EXPECT_EQ(stayed, staysUp ? 1 : 0);
        if (staysUp) {
            ::kill(pid_t(pid), SIGKILL);
        }
    }
}

} // namespace

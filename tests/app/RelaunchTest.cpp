#include <gtest/gtest.h>

#include "app/Relaunch.h"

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

} // namespace

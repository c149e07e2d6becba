/*
 * Builds the application's menu commands on a bare main window, then checks which actions are
 * enabled, what they post when triggered and how the menus answer the keyboard. The fixture stores
 * a password, unlocks with it, creates the commands and attaches a spy to the notification
 * signals, because most commands are expected to be disabled while nothing observes what they
 * post. Each test then changes an input, such as the published edit rights, the loaded courses,
 * the share provider or the lock, and reads the result from the QAction found by object name.
 * After changing the observers or the transfer pane flag, the tests call refreshEnabled()
 * themselves.
 */
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include "app/AppCommands.h"
#include "models/courses/Course.h"
#include "platform/Settings.h"
#include "services/access/EditAccess.h"
#include "services/core/AppNotifications.h"
#include "services/core/DatabaseService.h"
#include "services/core/ShareCenter.h"
#include "services/courses/CoursesViewModel.h"
#include "services/sync/SyncService.h"
#include "services/updates/UpdateService.h"
#include "support/AuthFixture.h"
#include "support/MemorySecretStore.h"

namespace {

class FixedProvider : public ShareProvider
{
public:
    // A reason makes sharing unavailable; nullopt means there is something to share. The share
    // test passes both and expects the action disabled for the first and enabled for the second.
    explicit FixedProvider(std::optional<QString> reason)
        : m_reason(std::move(reason))
    {
    }
    std::optional<QString> unavailableReason() const override { return m_reason; }

private:
    std::optional<QString> m_reason;
};

// The id doubles as the name because the tests need no more. It has to equal the key used for the
// course's writers ("c1") for a teacher's right to apply to the loaded course.
Course courseWithId(const QString& id)
{
    Course course;
    course.id = id;
    course.name = id;
    return course;
}

class AppCommandsTest : public ::testing::Test
{
protected:
    // The order is fixed: the password is stored before it can unlock, the unlock has ended before
    // the commands are built, and observeAll() comes last because it uses the commands. Each test
    // therefore starts unlocked and observed.
    void SetUp() override
    {
        AppCommands::Dependencies deps;
        deps.editAccess = &access;
        deps.updates = &updates;
        deps.shareCenter = &share;
        deps.sync = &sync;
        deps.notifications = &notifications;
        deps.auth = &lock.auth;
        deps.quit = [this]() { ++quitCount; };
        // Reads the member each time it is called, so a test can flip transferPane after the
        // commands exist and have the next refresh see it.
        deps.hasTransferPane = [this]() { return transferPane; };
        lock.storePassword(QStringLiteral("motdepasse"));
        TestSupport::await(lock.auth.unlockWithPassword(QStringLiteral("motdepasse")));
        EXPECT_TRUE(lock.waitForState(AuthState::unlocked));
        commands = new AppCommands(&window, courses, deps);
        observeAll();
    }

    // Something observes every notification, as the main window's screens do.
    void observeAll()
    {
        const QMetaObject& meta = AppNotifications::staticMetaObject;
        // Starting at methodOffset() leaves out the signals inherited from QObject, such as
        // destroyed(), so what gets observed is what AppNotifications declares itself.
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
            const QMetaMethod method = meta.method(i);
            if (method.methodType() == QMetaMethod::Signal && method.name().startsWith("quillbrook")) {
                // The "2" is the prefix that the SIGNAL() macro puts before a signature, and this
                // QSignalSpy constructor needs it to recognise a signal. The spies sit behind
                // pointers because a QObject can be neither copied nor moved inside a vector.
                observers.push_back(
                    std::make_unique<QSignalSpy>(&notifications, QByteArray("2") + method.methodSignature()));
            }
        }
        // The spies were connected after the commands were built, so the enabled states are
        // computed again now that there are receivers.
        commands->refreshEnabled();
    }

    // Takes the name without its prefix: "navigate.students" looks for
    // "app.menu.navigate.students". A name that is not found fails the test and prints the short
    // form.
    QAction* action(const QString& name) const
    {
        QAction* found = window.findChild<QAction*>(QStringLiteral("app.menu.") + name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    // Returns each match rather than the first, so that callers can assert a size of 1 and catch
    // two commands sharing the same keys. QAction::shortcut() gives the primary shortcut alone, so
    // an alternative one would not be found.
    QList<QAction*> actionsWithShortcut(const QKeySequence& keys) const
    {
        QList<QAction*> found;
        for (QAction* candidate : window.findChildren<QAction*>()) {
            if (candidate->shortcut() == keys) {
                found.append(candidate);
            }
        }
        return found;
    }

    // The order of these members matters. The settings come before the services built from them,
    // and destruction runs in reverse: the spies go first, then the window, and only then the
    // services whose addresses the commands received.
    Settings settings;
    EditAccess access { QueueSource {}, settings, EditAccess::Inputs {} };
    UpdateService updates;
    ShareCenter share;
    SyncService sync { settings, QueueSource {}, std::make_shared<MemorySecretStore>() };
    AppNotifications notifications;
    // The tests fill the course list with setCourses(), so none of them needs a database at this
    // path.
    DatabaseService database { QStringLiteral("/nonexistent/unused.db") };
    CoursesViewModel courses { database };
    AuthFixture lock;
    QMainWindow window;
    AppCommands* commands = nullptr;
    std::vector<std::unique_ptr<QSignalSpy>> observers;
    bool transferPane = true;
    int quitCount = 0;
};

// The edit context published, the courses loaded, and what each creation item shows.
struct EnabledCase
{
    const char* name;
    bool publish; // false: the service has not refreshed yet
    EditContext context;
    // Makes "t1" a writer of course "c1". It has no effect unless publish is true, since the
    // writers are part of what gets published.
    bool teacherInCourseTeam;
    QStringList loadedCourses;
    // new-student, new-teacher, new-course, new-teaching-unit, new-evaluation,
    // new-attendance, new-report, new-jury, import
    std::array<bool, 9> enabled;
};

// Without synchronisation there is no caller to check, and all nine items are expected to be
// enabled, even with no course loaded.
EditContext offlineContext()
{
    EditContext c;
    c.synchronised = false;
    return c;
}

// An administrator is expected to get the nine items without being in a course team and without
// any course loaded.
EditContext adminContext()
{
    EditContext c;
    c.synchronised = true;
    c.callerKnown = true;
    c.isAdmin = true;
    c.me = QStringLiteral("admin");
    c.permissionsKnown = true;
    return c;
}

// The identifier "t1" has to match the writer that the parameterised test inserts for "c1"; with
// another value the teacher would count as outside the team.
EditContext teacherContext()
{
    EditContext c;
    c.synchronised = true;
    c.callerKnown = true;
    c.isAdmin = false;
    c.me = QStringLiteral("t1");
    c.permissionsKnown = true;
    return c;
}

// Synchronised, but the caller has not been identified. The expected items are the same as before
// the first refresh: the report alone.
EditContext unknownCallerContext()
{
    EditContext c;
    c.synchronised = true;
    c.callerKnown = false;
    return c;
}

// The parameter interface is added here rather than to AppCommandsTest, so the TEST_F cases can
// share the fixture without needing a parameter.
class AppCommandsEnabledTest : public AppCommandsTest, public ::testing::WithParamInterface<EnabledCase>
{
};

// Publishes the rights, then the courses, and never calls refreshEnabled(), so the commands have
// to follow both changes by themselves. For "teacherWithCourse", t1 is a writer of c1 and c1 is
// loaded, which enables indexes 4, 5 and 6: evaluation, attendance and report.
// "teacherWithoutCourses" keeps the same writer but loads nothing, and index 6 alone remains.
TEST_P(AppCommandsEnabledTest, CreationAndImportFollowTheEditRights)
{
    const EnabledCase& c = GetParam();
    if (c.publish) {
        EditAccess::Loaded loaded;
        loaded.context = c.context;
        if (c.teacherInCourseTeam) {
            loaded.writers.insert(QStringLiteral("c1"), { QStringLiteral("t1") });
        }
        access.publish(loaded, std::nullopt);
    }
    QList<Course> list;
    for (const QString& id : c.loadedCourses) {
        list.append(courseWithId(id));
    }
    courses.setCourses(list);

    // These names are matched by index with EnabledCase::enabled, so an item added or moved here
    // needs the same change in the array and in each case.
    const char* names[] = { "new-student",
        "new-teacher",
        "new-course",
        "new-teaching-unit",
        "new-evaluation",
        "new-attendance",
        "new-report",
        "new-jury",
        "import" };
    for (size_t i = 0; i < std::size(names); ++i) {
        EXPECT_EQ(action(QString::fromLatin1(names[i]))->isEnabled(), c.enabled[i]) << c.name << " " << names[i];
    }
}

// The last argument turns each case's name into part of the test name, so the names must be unique
// and made of letters, digits or underscores. In "beforeRefresh" the empty context is never used,
// because nothing is published.
INSTANTIATE_TEST_SUITE_P(Contexts,
    AppCommandsEnabledTest,
    ::testing::Values(EnabledCase { "beforeRefresh",
                          false,
                          {},
                          false,
                          { QStringLiteral("c1") },
                          { false, false, false, false, false, false, true, false, false } },
        EnabledCase {
            "offline", true, offlineContext(), false, {}, { true, true, true, true, true, true, true, true, true } },
        EnabledCase {
            "admin", true, adminContext(), false, {}, { true, true, true, true, true, true, true, true, true } },
        EnabledCase { "teacherWithCourse",
            true,
            teacherContext(),
            true,
            { QStringLiteral("c1") },
            { false, false, false, false, true, true, true, false, false } },
        EnabledCase { "teacherOutsideTheTeam",
            true,
            teacherContext(),
            false,
            { QStringLiteral("c1") },
            { false, false, false, false, false, false, true, false, false } },
        EnabledCase { "teacherWithoutCourses",
            true,
            teacherContext(),
            true,
            {},
            { false, false, false, false, false, false, true, false, false } },
        EnabledCase { "callerUnknown",
            true,
            unknownCallerContext(),
            false,
            { QStringLiteral("c1") },
            { false, false, false, false, false, false, true, false, false } }),
    [](const ::testing::TestParamInfo<EnabledCase>& info) { return std::string(info.param.name); });

// Finds each command by its shortcut rather than its name, which also proves that no two commands
// share a digit.
TEST_F(AppCommandsTest, NavigationItemsPostTheirSection)
{
    const struct
    {
        int digit;
        const char* section;
    } cases[] = {
        { 1, "dashboard" },
        { 2, "students" },
        { 3, "teachers" },
        { 4, "teachingUnits" },
        { 5, "courses" },
        { 6, "attendance" },
        { 7, "grades" },
        { 8, "alerts" },
        { 9, "reminders" },
        { 0, "mySchedule" },
    };
    QSignalSpy navigated(&notifications, &AppNotifications::quillbrookNavigateTo);
    for (const auto& c : cases) {
        // The digit keys follow each other in Qt::Key, so the digit can be added to Key_0: 3 gives
        // Key_3, and Ctrl+3 must post "teachers". The tenth section uses 0.
        const QKeySequence keys(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_0 + c.digit));
        const QList<QAction*> found = actionsWithShortcut(keys);
        ASSERT_EQ(found.size(), 1) << c.digit;
        EXPECT_TRUE(found.first()->isEnabled());
        found.first()->trigger();
        ASSERT_FALSE(navigated.isEmpty());
        // Taking the entry out empties the spy after a single post, so the isEmpty() check of the
        // next round cannot be satisfied by this command's signal.
        EXPECT_EQ(navigated.takeLast().at(0).value<QVariant>(), QVariant(QString::fromLatin1(c.section))) << c.digit;
    }
    EXPECT_EQ(window.findChild<QAction*>(QStringLiteral("app.menu.navigate.rooms")), nullptr);
}

TEST_F(AppCommandsTest, ImportAndExportSettingsOpenTheTransferPane)
{
    // The offline rights enable the import; a disabled action would ignore trigger() and leave the
    // spy empty.
    access.publish(EditAccess::Loaded { offlineContext() }, std::nullopt);
    QSignalSpy opened(&notifications, &AppNotifications::quillbrookOpenSettings);
    for (const char* name : { "import", "export-settings" }) {
        action(QString::fromLatin1(name))->trigger();
        ASSERT_EQ(opened.size(), 1) << name;
        // Both commands ask for pane 3, whereas the preferences command below posts an invalid
        // QVariant, which stands for no particular pane.
        EXPECT_EQ(opened.takeFirst().at(0).value<QVariant>(), QVariant(3)) << name;
    }
    action(QStringLiteral("preferences"))->trigger();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_FALSE(opened.takeFirst().at(0).value<QVariant>().isValid());
}

// Ctrl+N is the usual shortcut for a new window, so besides checking what it creates, the test
// searches the texts of the window's actions for a "nouvelle fenêtre" command.
TEST_F(AppCommandsTest, CtrlNCreatesAStudentAndNoWindowCommandExists)
{
    access.publish(EditAccess::Loaded { offlineContext() }, std::nullopt);
    const QList<QAction*> ctrlN = actionsWithShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    ASSERT_EQ(ctrlN.size(), 1);
    EXPECT_EQ(ctrlN.first()->objectName(), QStringLiteral("app.menu.new-student"));
    QSignalSpy created(&notifications, &AppNotifications::quillbrookCreateStudent);
    ctrlN.first()->trigger();
    EXPECT_EQ(created.size(), 1);
    for (QAction* each : window.findChildren<QAction*>()) {
        EXPECT_FALSE(each->text().contains(QStringLiteral("nouvelle fenêtre"), Qt::CaseInsensitive))
            << each->text().toStdString();
    }
}

// The provider changes on the same ShareCenter without a call to refreshEnabled(), so the action
// has to follow the change itself. The unavailable case comes after the available one, which shows
// that the action is also switched off again.
TEST_F(AppCommandsTest, ShareFollowsTheProviderOfTheShownScreen)
{
    const struct
    {
        const char* name;
        std::shared_ptr<ShareProvider> provider;
        bool enabled;
    } cases[] = {
        { "none", nullptr, false },
        { "available", std::make_shared<FixedProvider>(std::nullopt), true },
        { "unavailable", std::make_shared<FixedProvider>(QStringLiteral("Rien à partager")), false },
    };
    for (const auto& c : cases) {
        share.setProvider(c.provider);
        EXPECT_EQ(action(QStringLiteral("share"))->isEnabled(), c.enabled) << c.name;
    }
}

// The fixture is unlocked and observed, so the two disabled commands are not held back by the lock
// or by missing observers. The two enabled ones serve as the comparison.
TEST_F(AppCommandsTest, UpdateCheckAndSyncReportStartDisabled)
{
    EXPECT_FALSE(action(QStringLiteral("checkForUpdates"))->isEnabled());
    EXPECT_FALSE(action(QStringLiteral("sync-report"))->isEnabled());
    EXPECT_TRUE(action(QStringLiteral("save"))->isEnabled());
    EXPECT_TRUE(action(QStringLiteral("about"))->isEnabled());
}

// What each command offers while locked, unlocked before anything observes the
// notifications (no screen built), and unlocked with every screen there.
TEST_F(AppCommandsTest, CommandsNeedTheUnlockAndSomethingThatObservesThem)
{
    access.publish(EditAccess::Loaded { offlineContext() }, std::nullopt);
    const struct
    {
        // The states run in this order on a single fixture. The first locks what SetUp unlocked,
        // the second unlocks and removes the spies, and the third finds the lock already open and
        // puts the spies back.
        const char* name;
        bool locked;
        bool observed;
    } states[] = { { "locked", true, true }, { "unobserved", false, false }, { "observed", false, true } };
    const struct
    {
        const char* action;
        bool locked;
        bool unobserved;
        bool observed;
    } rows[] = {
        { "about", true, false, true },
        { "preferences", false, false, true },
        { "quit", true, true, true },
        { "new-student", false, false, true },
        { "new-report", false, false, true },
        { "import", false, false, true },
        { "export-settings", false, false, true },
        { "navigate.students", false, false, true },
        { "save", true, true, true },
    };
    for (const auto& state : states) {
        if (state.locked) {
            lock.auth.lock();
            ASSERT_TRUE(lock.waitForState(AuthState::locked));
        } else if (lock.auth.authState() != AuthState::unlocked) {
            TestSupport::await(lock.auth.unlockWithPassword(QStringLiteral("motdepasse")));
            ASSERT_TRUE(lock.waitForState(AuthState::unlocked));
        }
        if (state.observed) {
            // The spies from SetUp are still there in the first round; observing again would only
            // connect a second set.
            if (observers.empty()) {
                observeAll();
            }
        } else {
            // Destroying the spies disconnects them, which leaves the notification signals without
            // these receivers.
            observers.clear();
        }
        commands->refreshEnabled();
        for (const auto& row : rows) {
            const bool expected = state.locked ? row.locked : (state.observed ? row.observed : row.unobserved);
            EXPECT_EQ(action(QString::fromLatin1(row.action))->isEnabled(), expected)
                << state.name << " " << row.action;
        }
    }
}

TEST_F(AppCommandsTest, ImportAndExportSettingsWaitForTheirPane)
{
    access.publish(EditAccess::Loaded { offlineContext() }, std::nullopt);
    // The offline rights would allow the import, so the missing pane is the one thing that can
    // disable these two commands.
    transferPane = false;
    commands->refreshEnabled();
    EXPECT_FALSE(action(QStringLiteral("import"))->isEnabled());
    EXPECT_FALSE(action(QStringLiteral("export-settings"))->isEnabled());
}

// The letter after "&" in a menu text; none when it has none or several.
std::optional<QChar> mnemonic(const QString& text)
{
    // A doubled "&" shows a literal ampersand and marks no letter, so the pairs go first. "Son &&
    // &Image" keeps a single "&", before "I", and gives 'i'.
    const QString plain = QString(text).replace(QStringLiteral("&&"), QString());
    if (plain.count(QLatin1Char('&')) != 1) {
        return std::nullopt;
    }
    const qsizetype at = plain.indexOf(QLatin1Char('&'));
    // An "&" at the very end has no letter after it and gives none. Lower case makes "&Fichier"
    // and "&fermer" count as the same letter.
    return at + 1 < plain.size() ? std::optional<QChar>(plain.at(at + 1).toLower()) : std::nullopt;
}

// Every menu of the bar and every item has one underlined letter, never shared by
// two entries of the same menu.
TEST_F(AppCommandsTest, EveryMenuAndItemHasItsOwnLetter)
{
    QList<QMenu*> menus { nullptr }; // the bar itself first
    menus += window.findChildren<QMenu*>();
    // The null entry for the bar plus four menus. findChildren() also returns submenus, so adding
    // one changes this number.
    ASSERT_EQ(menus.size(), 5);
    for (QMenu* menu : menus) {
        const QList<QAction*> actions = menu ? menu->actions() : window.menuBar()->actions();
        QSet<QChar> letters;
        for (QAction* action : actions) {
            if (action->isSeparator()) {
                continue;
            }
            const std::optional<QChar> letter = mnemonic(action->text());
            // Stops the test before an empty optional would be dereferenced.
            ASSERT_TRUE(letter) << action->text().toStdString();
            EXPECT_FALSE(letters.contains(*letter)) << action->text().toStdString();
            letters.insert(*letter);
        }
    }
}

// From the keyboard: Alt with a title's letter opens its menu, F10 the first menu.
TEST_F(AppCommandsTest, TheKeyboardOpensTheMenus)
{
    // Shortcuts and menu letters are handled for the active window, so no key is sent before the
    // window is shown and active.
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const struct
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* menu;
    } cases[] = {
        { "Alt+F", Qt::Key_F, Qt::AltModifier, "app.menu.file" },
        { "F10", Qt::Key_F10, Qt::NoModifier, "app.menu.application" },
        { "Alt+N", Qt::Key_N, Qt::AltModifier, "app.menu.window" },
    };
    for (const auto& c : cases) {
        QTest::keyClick(&window, c.key, c.modifiers);
        ASSERT_TRUE(TestSupport::waitUntil([] { return QApplication::activePopupWidget() != nullptr; })) << c.name;
        EXPECT_EQ(QApplication::activePopupWidget()->objectName(), QString::fromLatin1(c.menu)) << c.name;
        // Escape closes the menu, a second one leaves the bar.
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        QTest::keyClick(window.menuBar(), Qt::Key_Escape);
        ASSERT_TRUE(TestSupport::waitUntil([] { return QApplication::activePopupWidget() == nullptr; })) << c.name;
        // The next key would be lost if the window were not active again after its popup closed.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Alt alone puts the keyboard on the bar, on its first menu.
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
    // Pressing and releasing Alt with no key in between moves to the menu bar without opening a
    // menu, hence the check on activeAction() rather than on a popup. With no focused widget, the
    // window itself gets the keys.
    QTest::keyPress(focus, Qt::Key_Alt, Qt::AltModifier);
    QTest::keyRelease(focus, Qt::Key_Alt, Qt::AltModifier);
    ASSERT_TRUE(window.menuBar()->activeAction());
    EXPECT_EQ(window.menuBar()->activeAction()->menu()->objectName(), QStringLiteral("app.menu.application"));
}

} // namespace

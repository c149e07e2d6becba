/*
 * Builds a window's menus once, in the constructor, and from then on changes nothing but which
 * items are enabled. Items are kept under their test id in m_actions, and those that post a
 * notification have its name in m_postings as well. Choosing an item either runs a function or
 * posts through AppNotifications, where the views listen, so the menus need no knowledge of what
 * opens. refreshEnabled reads both tables together with the services' present state; signals from
 * those services and the opening of a menu call it.
 */
#include "app/AppCommands.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>

#include "services/access/EditAccess.h"
#include "services/auth/AuthenticationService.h"
#include "services/core/AppNotifications.h"
#include "services/core/ShareCenter.h"
#include "services/courses/CoursesViewModel.h"
#include "services/sync/SyncService.h"
#include "services/updates/UpdateService.h"
#include "views/widgets/TestId.h"

namespace {

// The prefix goes into the widget's test id only. m_actions and m_postings are keyed by the bare
// id, so a lookup with the result of this function finds nothing there.
QString menuId(const QString& name)
{
    return TestId::id({ QStringLiteral("app.menu"), name });
}

// Plain pointers to literals, so that the table can be constexpr. The title needs decoding as
// UTF-8 for its accents, while the id is plain ASCII and read as Latin-1.
struct CreateItem
{
    const char* title; // UTF-8
    const char* id;
    const char* notification;
};

// The order is the menu's order, and the first entry also receives Ctrl+N. The ids are repeated in
// refreshEnabled: one renamed here alone would silently lose its edit-right rule there, since an
// unknown id is skipped. "new-report" has no such rule and depends on the unlock and an observer
// alone.
constexpr CreateItem kCreateItems[] = {
    { "Nouvel &étudiant", "new-student", "quillbrookCreateStudent" },
    { "Nouvel e&nseignant", "new-teacher", "quillbrookCreateTeacher" },
    { "Nouveau &cours", "new-course", "quillbrookCreateCourse" },
    { "Nouvelle &unité d'enseignement", "new-teaching-unit", "quillbrookCreateTeachingUnit" },
    { "Nouvelle é&valuation", "new-evaluation", "quillbrookCreateEvaluation" },
    { "Nouvelle liste de &présences", "new-attendance", "quillbrookCreateAttendance" },
    { "Nouveau &rapport", "new-report", "quillbrookCreateReport" },
    { "Nouveau &jury", "new-jury", "quillbrookCreateJury" },
};

struct NavigationItem
{
    const char* title; // UTF-8
    int digit;
    const char* section;
};

// The digits must stay distinct and between 0 and 9, because each becomes a Ctrl shortcut. The
// section string is sent with the notification, so it has to match what the receiver expects,
// whatever the title says.
constexpr NavigationItem kNavigationItems[] = {
    { "&Tableau de bord", 1, "dashboard" },
    { "&Étudiants", 2, "students" },
    { "E&nseignants", 3, "teachers" },
    { "&Unités d'enseignement", 4, "teachingUnits" },
    { "&Cours", 5, "courses" },
    { "Mon &horaire", 0, "mySchedule" },
    { "&Présences", 6, "attendance" },
    { "É&valuations", 7, "grades" },
    { "&Alertes", 8, "alerts" },
    { "&Rapports", 9, "reminders" },
};

// The preferences pane of import and export.
constexpr int kTransferPane = 3;

} // namespace

// The window is the QObject parent, so this object and its connections end with it. The services
// in the dependencies are used without a null check from here on.
AppCommands::AppCommands(QMainWindow* window, CoursesViewModel& courses, Dependencies dependencies)
    : QObject(window)
    , m_courses(courses)
    , m_deps(std::move(dependencies))
{
    // Calling an empty std::function throws, so both optional functions get a default before an
    // item can use them. Without hasTransferPane the import and export items stay disabled.
    if (!m_deps.quit) {
        m_deps.quit = []() { QCoreApplication::quit(); };
    }
    if (!m_deps.hasTransferPane) {
        m_deps.hasTransferPane = []() { return false; };
    }

    QMenuBar* bar = window->menuBar();

    // The application menu.
    QMenu* application
        = TestId::set(bar->addMenu(QStringLiteral("&Quillbrook")), menuId(QStringLiteral("application")));
    addPosting(application, QStringLiteral("À &propos de Quillbrook"), QStringLiteral("about"), "quillbrookShowAbout");
    // Not a posting item, so neither the lock nor a missing observer disables it; its state comes
    // from canCheck alone.
    addAction(
        application, QStringLiteral("Rechercher les &mises à jour…"), QStringLiteral("checkForUpdates"), [this]() {
            m_deps.updates->requestUserCheck();
        });
    application->addSeparator();
    QAction* preferences = addPosting(
        application, QStringLiteral("Pré&férences…"), QStringLiteral("preferences"), "quillbrookOpenSettings");
    preferences->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    preferences->setMenuRole(QAction::PreferencesRole);
    application->addSeparator();
    // Goes through m_deps.quit rather than quitting directly, so that the application can put its
    // own end of the run in its place. The item is in no rule of refreshEnabled and therefore
    // stays enabled.
    QAction* quit
        = addAction(application, QStringLiteral("&Quitter"), QStringLiteral("quit"), [this]() { m_deps.quit(); });
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setMenuRole(QAction::QuitRole);

    // The file menu: creation, import and export, saving.
    QMenu* file = TestId::set(bar->addMenu(QStringLiteral("&Fichier")), menuId(QStringLiteral("file")));
    QMenu* create = TestId::set(file->addMenu(QStringLiteral("&Nouveau")), menuId(QStringLiteral("new")));
    bool first = true;
    // In the first pass the separator is added right after the first action, which sets the
    // student item apart from the seven that follow.
    for (const CreateItem& item : kCreateItems) {
        QAction* action
            = addPosting(create, QString::fromUtf8(item.title), QString::fromLatin1(item.id), item.notification);
        if (first) {
            action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
            create->addSeparator();
            first = false;
        }
    }
    // The pane number travels as the notification's object. ContentView stores it as the selected
    // tab before it asks for the settings window, which can then open on pane 3.
    QAction* import = addPosting(
        file, QStringLiteral("&Importer…"), QStringLiteral("import"), "quillbrookOpenSettings", kTransferPane);
    import->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I));
    file->addSeparator();
    QAction* share
        = addPosting(file, QStringLiteral("P&artager…"), QStringLiteral("share"), "quillbrookOpenSharePanel");
    share->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    addPosting(file,
        QStringLiteral("Réglages d'&export…"),
        QStringLiteral("export-settings"),
        "quillbrookOpenSettings",
        kTransferPane);
    file->addSeparator();
    QAction* report = addPosting(file,
        QStringLiteral("Dernier &rapport de synchronisation…"),
        QStringLiteral("sync-report"),
        "quillbrookShowSyncReport");
    report->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    file->addSeparator();
    // Always offered, as the desktop's other programs offer it; every change is written
    // at once, so choosing it has nothing left to do.
    QAction* save = addAction(file, QStringLiteral("&Sauvegarder"), QStringLiteral("save"), []() {});
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));

    // The window menu: one item per section (the rooms section has none).
    QMenu* windows = TestId::set(bar->addMenu(QStringLiteral("Fe&nêtre")), menuId(QStringLiteral("window")));
    // These items have no rule of their own in refreshEnabled: being unlocked and having an
    // observer for quillbrookNavigateTo is enough, so they become available together.
    for (const NavigationItem& item : kNavigationItems) {
        const QString section = QString::fromLatin1(item.section);
        QAction* action = addPosting(windows,
            QString::fromUtf8(item.title),
            TestId::id({ QStringLiteral("navigate"), section }),
            "quillbrookNavigateTo",
            section);
        // Qt's digit keys are consecutive, so the digit is an offset from Key_0: 4 gives Key_4 and
        // thus Ctrl+4 for the teaching units, and 0 gives Ctrl+0 for the schedule.
        action->setShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_0 + item.digit)));
    }

    // F10 opens the first menu, as on the desktop's other applications (Alt alone
    // and the underlined letters with Alt are the menu bar's own).
    auto* openMenus = new QShortcut(QKeySequence(Qt::Key_F10), window);
    openMenus->setObjectName(menuId(QStringLiteral("open-bar")));
    connect(openMenus, &QShortcut::activated, bar, [bar]() {
        // constFirst on an empty list is undefined, hence the check.
        if (!bar->actions().isEmpty()) {
            bar->setActiveAction(bar->actions().constFirst());
        }
    });

    // A refresh on opening catches what no signal announces, such as hasTransferPane, which is a
    // plain function. The signals connected below are needed as well: a shortcut works without a
    // menu being opened, and a disabled action ignores its shortcut.
    for (QMenu* menu : { application, file, create, windows }) {
        connect(menu, &QMenu::aboutToShow, this, &AppCommands::refreshEnabled);
    }
    connect(m_deps.editAccess, &EditAccess::contextChanged, this, &AppCommands::refreshEnabled);
    connect(m_deps.editAccess, &EditAccess::snapshotChanged, this, &AppCommands::refreshEnabled);
    connect(&m_courses, &CoursesViewModel::coursesChanged, this, &AppCommands::refreshEnabled);
    connect(m_deps.updates, &UpdateService::canCheckChanged, this, &AppCommands::refreshEnabled);
    connect(m_deps.shareCenter, &ShareCenter::providerChanged, this, &AppCommands::refreshEnabled);
    connect(m_deps.sync, &SyncService::hasLastReportChanged, this, &AppCommands::refreshEnabled);
    connect(m_deps.auth, &AuthenticationService::authStateChanged, this, &AppCommands::refreshEnabled);
    connect(m_deps.notifications, &AppNotifications::receiversChanged, this, &AppCommands::refreshEnabled);
    // Comes last, when all the items are in the tables; an item added after this would keep Qt's
    // default of enabled until the next refresh.
    refreshEnabled();
}

// The test id must be unique across all the menus, because a second insert under the same key
// would replace the first action and leave it out of refreshEnabled.
QAction* AppCommands::addAction(QMenu* menu, const QString& title, const QString& testId, std::function<void()> action)
{
    auto* item = TestId::set(menu->addAction(title), menuId(testId));
    connect(item, &QAction::triggered, this, [action = std::move(action)]() { action(); });
    m_actions.insert(testId, item);
    return item;
}

// The notification is kept as a pointer, both in m_postings and in the lambda, so it must be a
// literal or live as long as the menus. Without an object an invalid QVariant is posted, which a
// receiver can tell from a real value.
QAction* AppCommands::addPosting(
    QMenu* menu, const QString& title, const QString& testId, const char* notification, const QVariant& object)
{
    AppNotifications* notifications = m_deps.notifications;
    m_postings.insert(testId, notification);
    return addAction(
        menu, title, testId, [notifications, notification, object]() { notifications->post(notification, object); });
}

// An id that posts nothing yields a null pointer from the lookup and counts as not observed.
bool AppCommands::observed(const QString& testId) const
{
    const char* notification = m_postings.value(testId);
    return notification && m_deps.notifications->hasReceivers(notification);
}

// Gathers the ids of the courses loaded at this moment and leaves the decision to EditAccess. The
// answer can change with the course list, which is why coursesChanged triggers a refresh.
bool AppCommands::canCreateActivity(const QString& table) const
{
    QList<QString> ids;
    ids.reserve(m_courses.courses().size());
    for (const Course& course : m_courses.courses()) {
        ids.append(course.id);
    }
    return m_deps.editAccess->canCreateActivity(table, ids);
}

// Works in two steps. The first gives each posting item a fresh starting state from the lock and
// its observers; the second can only narrow that. Starting afresh is what lets an item return
// after a rule had switched it off.
void AppCommands::refreshEnabled()
{
    const EditAccess& access = *m_deps.editAccess;
    const bool unlocked = m_deps.auth->authState() == AuthState::unlocked;
    // Posting items: only while unlocked (but "À propos") and while observed.
    for (auto it = m_postings.cbegin(); it != m_postings.cend(); ++it) {
        // "about" is exempt from the lock but still needs an observer.
        const bool always = it.key() == QLatin1String("about");
        if (QAction* action = m_actions.value(it.key())) {
            action->setEnabled((always || unlocked) && observed(it.key()));
        }
    }
    // Leaves an item alone when the first step disabled it. While locked, "new-student" is already
    // off, so a granted edit right cannot switch it on; when unlocked and observed it is on, and a
    // refused right switches it off.
    const auto enable = [this](const char* id, bool enabled) {
        if (QAction* action = m_actions.value(QString::fromLatin1(id)); action && action->isEnabled()) {
            action->setEnabled(enabled);
        }
    };
    // Set directly and not through the helper above: the first step does not reset this item, so
    // once disabled it could never be enabled again that way.
    if (QAction* check = m_actions.value(QStringLiteral("checkForUpdates"))) {
        check->setEnabled(m_deps.updates->canCheck());
    }
    enable("new-student", access.canEditShared(QStringLiteral("students")));
    enable("new-teacher", access.canEditShared(QStringLiteral("teachers")));
    enable("new-course", access.canEditShared(QStringLiteral("courses")));
    enable("new-teaching-unit", access.canEditShared(QStringLiteral("teaching_units")));
    enable("new-evaluation", canCreateActivity(QStringLiteral("evaluations")));
    enable("new-attendance", canCreateActivity(QStringLiteral("attendance_sessions")));
    enable("new-jury", access.canEditShared(QStringLiteral("jury_sessions")));
    // Importing writes data, so it needs a state in which nothing is locked besides the pane; the
    // export settings below need the pane alone.
    enable("import", !access.locksAnything() && m_deps.hasTransferPane());
    enable("export-settings", m_deps.hasTransferPane());
    const ShareProvider* provider = m_deps.shareCenter->provider();
    // A reason for being unavailable counts as much as having no provider at all.
    enable("share", provider && !provider->unavailableReason());
    enable("sync-report", m_deps.sync->hasLastReport());
}

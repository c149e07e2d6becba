#pragma once

#include <array>
#include <functional>
#include <optional>

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include "views/shell/NavEntry.h"
#include "views/shell/SidebarItem.h"

// What a section's list has chosen, kept by the main window for every section.
struct NavSelections
{
    // A room or an equipment item of the rooms section.
    struct Rooms
    {
        bool equipment = false;
        QString id;
        friend bool operator==(const Rooms&, const Rooms&) = default;
    };

    QSet<QString> students;
    QSet<QString> courses;
    QSet<QString> teachers;
    std::optional<QString> unitId;
    std::optional<QString> sessionId;
    std::optional<QString> evaluationId;
    std::optional<QString> jurySessionId;
    std::optional<QString> reportId;
    std::optional<Rooms> rooms;

    friend bool operator==(const NavSelections&, const NavSelections&) = default;
};

// The eight create commands of the menus and of the dashboard's quick actions.
enum class CreateKind {
    student,
    teacher,
    course,
    teachingUnit,
    evaluation,
    jury,
    attendance,
    report,
};

// The state of the main window and its navigation rules, with no widget: the section
// on screen, one selection per section, the back stack of records shown before, the
// search text, the pending-create flags and the entry waiting for a change of year.
// Every operation announces `changed` once it is done; a change of section also
// announces `sectionChanged` after the section's rule ran.
class NavigationModel : public QObject
{
    Q_OBJECT

public:
    explicit NavigationModel(QObject* parent = nullptr);

    // The section named by the startup setting; the dashboard for any other text.
    static SidebarItem startupSection(const QString& setting);
    // A stored sidebar width below 124 starts the sidebar at its compact width of 88.
    static double initialSidebarWidth(double stored);
    // The width a drag of the sidebar's edge settles at: the compact width when let go
    // strictly between 89 and 124, else unchanged.
    static double settledSidebarWidth(double width);

    // The first second of the local day after `now`'s: when "today" changes.
    static QDateTime nextLocalDay(const QDateTime& now);

    static constexpr double compactWidth = 88;
    static constexpr double labelsWidth = 124;

    std::optional<SidebarItem> selectedItem() const { return m_item; }
    const NavSelections& selections() const { return m_selections; }
    const QList<NavEntry>& backStack() const { return m_backStack; }
    const std::optional<NavEntry>& pendingNavigation() const { return m_pending; }
    const QString& searchText() const { return m_searchText; }
    bool didSetInitialItem() const { return m_didSetInitialItem; }

    // The record on screen: exactly one selected student, teacher or course, the
    // selected unit or session, the evaluation (before the jury session); else none.
    std::optional<NavEntry> currentEntry() const;
    // The one id of the course or teacher selection; none for zero or several.
    std::optional<QString> selectedCourseId() const;
    std::optional<QString> selectedTeacherId() const;

    // Where the window stands: the section, the selection of every section and the
    // back stack, kept while the window's content is built again (after a lock).
    struct Place
    {
        SidebarItem item = SidebarItem::dashboard;
        NavSelections selections;
        QList<NavEntry> backStack;
        friend bool operator==(const Place&, const Place&) = default;
    };
    Place place() const;

    // Once per window: the startup section, or the personal schedule after a join.
    void appear(const QString& startupView, bool startOnSchedule);
    // The window's content is built again (after a lock): back on `item`, and the
    // startup section is not applied any more.
    void resume(SidebarItem item);
    // The same, back on the whole place: its section, selections and back stack.
    void resume(const Place& place);

    // A choice in the sidebar or a navigate-to request: empties the back stack, then
    // shows the section.
    void choose(std::optional<SidebarItem> item);
    // Shows a section without touching the back stack (dashboard cards).
    void show(std::optional<SidebarItem> item);
    // Shows an entry without touching the back stack.
    void apply(const NavEntry& entry);
    // Pushes the record on screen (when there is one), then applies the entry.
    void openInPlace(const NavEntry& entry);
    // Opens an entry of a given year. When it is not the year on screen, the entry
    // waits and the answer is the viewed-year id to set (none: the active year).
    struct YearSwitch
    {
        std::optional<QString> viewingYearId;
    };
    std::optional<YearSwitch> navigate(const NavEntry& entry,
        const QString& yearId,
        const std::optional<QString>& yearOnScreen,
        const std::optional<QString>& activeYearId);
    // Removes the last entry of the back stack and applies it; nothing when empty.
    void back();
    // The dashboard's evaluation shortcut: selects it, then shows the grades.
    void openEvaluationFromDashboard(const QString& evaluationId);

    // The year on screen changed: the records of the other year are unselected.
    void yearChanged();
    // The stores hold the new year: opens the waiting entry, if any.
    void yearReloaded();

    // Selects the section of the command and raises its flag.
    void routeCreate(CreateKind kind);
    bool isPendingCreate(CreateKind kind) const { return m_pendingCreate[static_cast<int>(kind)]; }
    // Lowers the flag; true when it was raised.
    bool takePendingCreate(CreateKind kind);
    static SidebarItem section(CreateKind kind);

    // Writes of the lists.
    void setSelections(const NavSelections& selections);
    void setSearchText(const QString& text);
    // Keeps only the selected records the stores still hold (after a change of options).
    void prune(const std::function<bool(NavEntry::Kind, const QString&)>& exists);

Q_SIGNALS:
    void changed();
    void sectionChanged(std::optional<SidebarItem> item);

private:
    void setItem(std::optional<SidebarItem> item);
    void clearSelectionOf(NavEntry::Kind kind);
    void select(const NavEntry& entry);

    std::optional<SidebarItem> m_item = SidebarItem::dashboard;
    bool m_didSetInitialItem = false;
    NavSelections m_selections;
    QList<NavEntry> m_backStack;
    std::optional<NavEntry> m_pending;
    QString m_searchText;
    std::array<bool, 8> m_pendingCreate {};
};

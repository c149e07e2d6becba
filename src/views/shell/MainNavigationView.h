#pragma once

#include <functional>

#include <QWidget>

#include "views/shell/SidebarItem.h"

class QListWidget;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class AppNotifications;
class InvitationOpenRequest;

// The main window's content below the banners: the sidebar of the eleven sections
// with its lock button, and the content of the selected section. It observes
// quillbrookNavigateTo; a text that names a section selects it, any other object is
// ignored.
class MainNavigationView : public QWidget
{
    Q_OBJECT

public:
    struct Dependencies
    {
        // Locks the application (default: the shared authentication service's lock).
        std::function<void()> lock;
        // Holds the one-shot request to open on the timetable (default: the shared one).
        InvitationOpenRequest* invitations = nullptr;
        AppNotifications* notifications = nullptr; // default: the shared instance
        // The screen of a section, made for `parent`; none shows the section's empty state.
        std::function<QWidget*(SidebarItem item, QWidget* parent)> makeSection;
    };

    explicit MainNavigationView(QWidget* parent = nullptr);
    explicit MainNavigationView(Dependencies dependencies, QWidget* parent = nullptr);

    SidebarItem selectedItem() const { return m_selected; }
    // Empties the back stack and shows `item`.
    void select(SidebarItem item);

    // True while the root view shows a banner above this view.
    bool hasBannerAbove() const { return m_hasBannerAbove; }
    void setHasBannerAbove(bool hasBannerAbove);

    // The widget that fills the content area for the selected section.
    QWidget* currentContent() const;

Q_SIGNALS:
    void selectedItemChanged(SidebarItem item);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void onNavigateTo(const QVariant& object);
    void onSidebarRowChanged(int row);
    void showContent(SidebarItem item);

    Dependencies m_deps;
    SidebarItem m_selected = SidebarItem::dashboard;
    bool m_hasBannerAbove = false;
    bool m_appeared = false;
    QVBoxLayout* m_sidebarColumn = nullptr;
    QListWidget* m_sidebar = nullptr;
    QToolButton* m_lockButton = nullptr;
    QStackedWidget* m_content = nullptr;
};

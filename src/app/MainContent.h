#pragma once

#include <QWidget>

#include "app/AppEnvironment.h"
#include "views/shell/MainShareState.h"

class KeptInvitationKey;
class MainNavigationView;
class RootBanners;

// The main window's content once unlocked: the banners above the navigation of
// sections, wired to the environment's services and stores.
class MainContent : public QWidget
{
    Q_OBJECT

public:
    MainContent(const AppEnvironment& environment, RootBanners& banners, QWidget* parent = nullptr);

    MainNavigationView* navigation() const { return m_navigation; }

private:
    // What the window offers to the share panel, over the environment's stores.
    NavigationShare shareWiring(const AppEnvironment& environment);
    void followKeptInvitationKey(KeptInvitationKey& kept);

    MainNavigationView* m_navigation = nullptr;
};

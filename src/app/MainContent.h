#pragma once

#include <QWidget>

#include "app/AppEnvironment.h"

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
    MainNavigationView* m_navigation = nullptr;
};

#pragma once

#include <functional>

#include <QMainWindow>

#include "app/AppEnvironment.h"
#include "app/RootServices.h"

class ContentView;

// A main window: the root view with the menus. Its presence is what decides
// whether an opened link or file needs a new window. Closing it (close button,
// window manager, Ctrl+W) announces `closed`, on which the application quits.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    MainWindow(AppEnvironment environment, RootServices services, QWidget* parent = nullptr);

    ContentView* content() const { return m_content; }

Q_SIGNALS:
    // The window accepted a request to close.
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    ContentView* m_content = nullptr;
    // The application's quit; none: the platform's.
    std::function<void()> m_quit;
    // Without the application's quit: quitting was confirmed over a kept invitation key.
    bool m_quitConfirmed = false;
};

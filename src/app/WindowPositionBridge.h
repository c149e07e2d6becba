#pragma once

#include <optional>

#include <QObject>
#include <QPointer>

class QDialog;
class QWidget;

// Keeps a main window's vertical position across its sheets (window-modal dialogs
// whose parent lies in the window): when a sheet opens it remembers the bottom edge
// of the window's frame; when a sheet closes it puts that edge back, keeping the
// window's current horizontal position, width and height, and forgets the value.
// A second sheet opening before the first closes overwrites the value; the first
// close then restores it and the second close leaves the window alone.
class WindowPositionBridge : public QObject
{
    Q_OBJECT

public:
    // Follows `window` from now on; belongs to `window`.
    explicit WindowPositionBridge(QWidget* window);
    ~WindowPositionBridge() override;

    QWidget* window() const { return m_window; }
    // The bottom edge remembered while a sheet is open (screen coordinates).
    std::optional<int> savedBottom() const { return m_savedBottom; }

    void sheetBegan();
    void sheetEnded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isSheetOfWindow(QObject* object) const;

    QPointer<QWidget> m_window;
    std::optional<int> m_savedBottom;
};

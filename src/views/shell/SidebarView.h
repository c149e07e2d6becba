#pragma once

#include <functional>
#include <optional>

#include <QWidget>

#include "views/shell/SidebarItem.h"

class QListWidget;
class QToolButton;
class QVBoxLayout;
class Settings;

// The first column of the main window: the eleven sections under their three
// headers, with the badges of the attendance and alerts rows and the lock button
// below. Its look follows its width: icons only up to 124 pixels, titles fading in
// up to 138.
class SidebarView : public QWidget
{
    Q_OBJECT

public:
    SidebarView(Settings& settings, std::function<void()> lock, QWidget* parent = nullptr);

    std::optional<SidebarItem> selection() const;
    // Shows the section as selected without announcing a choice.
    void setSelection(std::optional<SidebarItem> item);
    void setCounts(int alertCount, int overdueAttendanceCount);
    int alertCount() const { return m_alerts; }
    int overdueAttendanceCount() const { return m_overdue; }
    // The live width of the column (0: not measured yet).
    double metricsWidth() const { return m_width; }
    void setMetricsWidth(double width);
    void setHasBannerAbove(bool above);

    // The tooltip the row of `item` shows now.
    QString rowToolTip(SidebarItem item) const;
    QListWidget* list() const { return m_list; }

Q_SIGNALS:
    // The user chose a section.
    void chosen(SidebarItem item);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshRows();
    QString badgeHint(SidebarItem item) const;
    int badgeCount(SidebarItem item) const;

    Settings& m_settings;
    QVBoxLayout* m_column = nullptr;
    QListWidget* m_list = nullptr;
    QWidget* m_lockBar = nullptr;
    QToolButton* m_lock = nullptr;
    int m_alerts = 0;
    int m_overdue = 0;
    double m_width = 0;
};

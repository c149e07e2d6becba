#pragma once

#include <QIcon>
#include <QList>
#include <QObject>

class QComboBox;
class QTabWidget;

// Keeps every title of a tab widget readable however narrow its column: the tabs drop
// their icons where their titles alone fit side by side, and give way to `picker`, a
// list of the tabs placed above them, where even the titles do not. Made once the tabs
// are added; the picker starts hidden and follows the current tab both ways.
class NarrowTabs : public QObject
{
public:
    NarrowTabs(QTabWidget& tabs, QComboBox& picker);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fit();
    int barWidth(bool icons);

    QTabWidget& m_tabs;
    QComboBox& m_picker;
    QList<QIcon> m_icons;
    // The width the tab bar asks with and without its icons; 0 until measured.
    int m_withIcons = 0;
    int m_withoutIcons = 0;
};

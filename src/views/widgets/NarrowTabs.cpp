/*
 * Chooses between tabs with icons, tabs with titles alone and the combo box by comparing two
 * measured bar widths with the tab widget's width. The event filter runs `fit` on a resize and
 * makes it measure afresh after a font or style change.
 */
#include "views/widgets/NarrowTabs.h"

#include <QComboBox>
#include <QEvent>
#include <QTabBar>
#include <QTabWidget>

NarrowTabs::NarrowTabs(QTabWidget& tabs, QComboBox& picker)
    : QObject(&tabs)
    , m_tabs(tabs)
    , m_picker(picker)
{
    m_tabs.setElideMode(Qt::ElideNone);
    m_tabs.setUsesScrollButtons(true);
    for (int i = 0; i < m_tabs.count(); ++i) {
        // Kept here because `barWidth` takes the icons off the tabs and needs them to put them
        // back.
        m_icons.append(m_tabs.tabIcon(i));
        m_picker.addItem(m_tabs.tabIcon(i), m_tabs.tabText(i));
    }
    m_picker.setCurrentIndex(m_tabs.currentIndex());
    m_picker.hide();
    // `activated` comes only from the user's choice, so the index set by the line below does not
    // echo back.
    connect(&m_picker, &QComboBox::activated, &m_tabs, &QTabWidget::setCurrentIndex);
    connect(&m_tabs, &QTabWidget::currentChanged, &m_picker, &QComboBox::setCurrentIndex);
    m_tabs.installEventFilter(this);
}

bool NarrowTabs::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_tabs) {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
            m_withIcons = 0;
            fit();
        } else if (event->type() == QEvent::Resize) {
            fit();
        }
    }
    return QObject::eventFilter(watched, event);
}

int NarrowTabs::barWidth(bool icons)
{
    for (int i = 0; i < m_tabs.count(); ++i) {
        m_tabs.setTabIcon(i, icons ? m_icons.value(i) : QIcon());
    }
    return m_tabs.tabBar()->sizeHint().width();
}

void NarrowTabs::fit()
{
    if (m_tabs.count() != m_icons.size()) {
        return;
    }
    if (m_withIcons == 0) {
        m_withoutIcons = barWidth(false);
        m_withIcons = barWidth(true);
    }
    // With widths of 500 and 380, a room of 450 drops the icons and one of 350 shows the picker.
    const int room = m_tabs.width();
    const bool icons = m_withIcons <= room;
    if (icons == m_tabs.tabIcon(0).isNull()) {
        barWidth(icons);
    }
    QTabBar* bar = m_tabs.tabBar();
    const bool picker = m_withoutIcons > room;
    if (picker == m_picker.isHidden()) {
        // Read before the swap, since hiding a widget takes its focus away.
        const bool focused = bar->hasFocus() || m_picker.hasFocus();
        bar->setVisible(!picker);
        m_picker.setVisible(picker);
        if (focused) {
            (picker ? static_cast<QWidget*>(&m_picker) : bar)->setFocus(Qt::OtherFocusReason);
        }
    }
}

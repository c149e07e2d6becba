#pragma once

#include <QAbstractButton>

// The header of a foldable group of a list: a chevron (turned down while the
// group is open), the title and, while folded, the worded count. While the list
// is searched the header shows only its title and cannot fold. The header holds
// no state of its own: `toggleRequested` asks the list to change its stored set.
class CollapsibleGroupHeader : public QAbstractButton
{
    Q_OBJECT

public:
    CollapsibleGroupHeader(const QString& testId,
        const QString& title,
        const QString& countLabel,
        bool isCollapsed,
        bool isSearching,
        QWidget* parent = nullptr);

    void setState(const QString& countLabel, bool isCollapsed, bool isSearching);
    bool isCollapsed() const { return m_collapsed; }
    bool isSearching() const { return m_searching; }
    // Placed over a row of a list that takes the keys itself: no Tab stop of its own.
    void leaveKeyboardToList();

    QSize sizeHint() const override;

Q_SIGNALS:
    void toggleRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    QString m_count;
    bool m_collapsed;
    bool m_searching;
    bool m_inList = false;
};

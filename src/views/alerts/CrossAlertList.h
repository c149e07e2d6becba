#pragma once

#include <functional>
#include <memory>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "models/alerts/CrossAlertLookup.h"

class AlertCenter;
class CrossAlertRow;
class CrossAlertRuler;
class CrossAlertTexts;
class QAbstractScrollArea;

// A run of cross-course alert rows, one under the other, that makes a row only once it
// comes near the view: the rows of the view and of one view above and below it, the
// first and the last row, and the rows beside one that has the keyboard, so that Tab,
// Maj+Tab and the left and right arrows go through every row in order. The rows not made
// yet are measured by the widths of their words (their texts shaped only where those do
// not tell), each text and its measure kept for the row when it is made: the list is as
// tall from the start as once every row is made, and the scroll bar keeps its range.
class CrossAlertList : public QWidget
{
    Q_OBJECT

public:
    struct Actions
    {
        AlertCenter* center = nullptr;
        std::function<void(const QString&)> openStudent;
        std::function<void(const CrossAlert&)> resolve;
    };

    CrossAlertList(QList<CrossAlert> alerts,
        std::shared_ptr<const CrossAlertLookup> lookup,
        const CrossAlertLookup::Colleagues& colleagues,
        Actions actions,
        QWidget* parent = nullptr);
    ~CrossAlertList() override;

    qsizetype count() const { return m_alerts.size(); }
    // The row of the alert at `index`, made when it was not yet.
    CrossAlertRow* reach(qsizetype index);
    // How many rows are made.
    qsizetype madeCount() const;
    // Whether the rows in view were made at the list's present place and size.
    bool showsView() const { return m_filled; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The rows in view are made, the first time since the list was shown.
    void viewShown();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The top of each row and, last, the list's height, at `width`.
    const QList<int>& offsets(int width) const;
    int topHeight() const;
    void forgetHeights();
    void place();
    void fillView();
    void followScrollArea();

    QList<CrossAlert> m_alerts;
    std::shared_ptr<const CrossAlertLookup> m_lookup;
    Actions m_actions;
    QList<std::shared_ptr<CrossAlertTexts>> m_texts;
    std::unique_ptr<CrossAlertRuler> m_ruler;
    QList<CrossAlertRow*> m_rows; // none where a row is not made yet
    QHash<QObject*, qsizetype> m_rowOfButton;
    mutable QHash<int, QList<int>> m_offsets;
    QPointer<QAbstractScrollArea> m_scroll;
    bool m_filled = false;
};

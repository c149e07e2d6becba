#pragma once

#include <functional>

#include <QList>
#include <QWidget>

#include "services/alerts/OtherSignals.h"

// The rows of one section of the other signals, drawn by one widget: a school can
// raise thousands of them, and a widget per row would hold the window for seconds.
// Each row shows the kind's tile, the title over the subtitle and a chevron; a click
// (or Return with the keyboard on it) opens its student or its evaluation.
class AlertSignalList : public QWidget
{
    Q_OBJECT

public:
    AlertSignalList(QList<AlertItem> items,
        std::function<void(const QString&)> onOpenStudent,
        std::function<void(const QString&)> onOpenEvaluation,
        QWidget* parent = nullptr);

    static constexpr int rowHeight = 44;

    qsizetype count() const { return m_items.size(); }
    const AlertItem& item(qsizetype row) const { return m_items.at(row); }
    // The row's test id: "alerts.signal." and its key.
    static QString rowId(const AlertItem& item);
    // Opens what the row stands for, as a click does.
    void activate(qsizetype row);
    qsizetype currentRow() const { return m_current; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void setCurrent(qsizetype row);

    QList<AlertItem> m_items;
    std::function<void(const QString&)> m_toStudent;
    std::function<void(const QString&)> m_toEvaluation;
    qsizetype m_current = 0;
};

#pragma once

#include <QObject>
#include <QPointer>

class FailureAlert;
class QWidget;
class ShareCenter;

// Shows the outcomes that share actions record in the share centre, over `window`:
// "Export vide" with the empty message, the fixed-folder result alert, and the
// "Action impossible" alert with the failure. Dismissing an alert clears its field.
class ShareAlerts : public QObject
{
    Q_OBJECT

public:
    explicit ShareAlerts(QWidget* window, ShareCenter* center = nullptr);

    static QString emptyTitle(); // "Export vide"

private:
    void showEmpty();
    void showFixed();

    QPointer<QWidget> m_window;
    ShareCenter* m_center;
    bool m_emptyShown = false;
    bool m_fixedShown = false;
    FailureAlert* m_failure;
};

#pragma once

#include <functional>

#include <qcoro/qcorotask.h>

#include <QWidget>

#include "models/alerts/CrossAlertLookup.h"

class AlertCenter;
class QLabel;
class QPushButton;

// One cross-course alert: a status dot, the student's name (opens the record), the
// action ("Résoudre…" for an active alert, "Rouvrir" for a resolved one) and the
// texts of the alert. Reopening is recorded through the alert centre; resolving is
// handed to the screen.
class CrossAlertRow : public QWidget
{
    Q_OBJECT

public:
    CrossAlertRow(const CrossAlert& alert,
        const CrossAlertLookup& lookup,
        const CrossAlertLookup::Colleagues& colleagues,
        AlertCenter& center,
        std::function<void(const QString&)> onOpenStudent,
        std::function<void(const CrossAlert&)> onResolve,
        QWidget* parent = nullptr);

    // The alert's id with every "|" replaced by ":".
    static QString rowKey(const CrossAlert& alert);
    // The main line with its first character upper-cased.
    static QString capitalised(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> reopen();

    CrossAlert m_alert;
    AlertCenter& m_center;
    QPushButton* m_action = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_name = nullptr;
};

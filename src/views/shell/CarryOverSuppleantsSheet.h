#pragma once

#include <functional>

#include <qcoro/qcorotask.h>

#include <QDialog>
#include <QSet>

#include "services/programme/YearService.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

// After a new year was created: the substitute teachers of the previous year, to tick
// and carry over. Nothing is ticked at first; a failed copy is shown under the list
// and the sheet stays open. Closing it in any way clears the year service's offer.
class CarryOverSuppleantsSheet : public QDialog
{
    Q_OBJECT

public:
    // `onCarried` runs after a successful copy, before the sheet closes.
    CarryOverSuppleantsSheet(YearService::SuppleantOffer offer,
        YearService& years,
        std::function<QCoro::Task<>()> onCarried,
        QWidget* parent = nullptr);
    ~CarryOverSuppleantsSheet() override;

    const QSet<TeamLink>& chosen() const { return m_chosen; }
    // Loads the lines of the offer's source year (started when the sheet opens).
    QCoro::Task<> loadLines();
    QCoro::Task<> confirm();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void showLines(const QList<YearService::SuppleantLine>& lines);
    void refreshConfirm();

    YearService::SuppleantOffer m_offer;
    YearService& m_years;
    std::function<QCoro::Task<>()> m_onCarried;
    QSet<TeamLink> m_chosen;
    bool m_loadStarted = false;
    bool m_offerCleared = false;
    QVBoxLayout* m_lines = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_confirm = nullptr;
};

#pragma once

#include <QList>
#include <QWidget>

#include "models/attendance/AttendanceRecord.h"

class PortraitSizeSlider;
class QBoxLayout;
class QLabel;
class Settings;

// The footer of the session screen: "not taken", else the present and absent counts
// and the attendance rate, then the portrait size slider of the grid. Where they do not
// fit on one line, the counts wrap and the slider goes below them.
class SessionRosterFooter : public QWidget
{
    Q_OBJECT

public:
    // `settings` holds the portrait size and must outlive the footer.
    SessionRosterFooter(Settings& settings, QWidget* parent);

    // The counts of the shown statuses, one per student.
    void setCounts(bool notTaken, const QList<AttendanceStatus>& statuses);
    void setSliderVisible(bool shown);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void followWidth();

    QBoxLayout* m_row = nullptr;
    QWidget* m_counts = nullptr;
    QLabel* m_notTakenLabel = nullptr;
    QLabel* m_presentLabel = nullptr;
    QLabel* m_absentLabel = nullptr;
    QLabel* m_rateLabel = nullptr;
    PortraitSizeSlider* m_slider = nullptr;
};

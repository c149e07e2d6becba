#include "views/attendance/SessionRosterFooter.h"

#include <QHBoxLayout>
#include <QLabel>

#include "views/attendance/AttendanceGridView.h"
#include "views/attendance/SessionCounts.h"
#include "views/attendance/SessionLabels.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"

namespace {

// A footer label: a symbol and a text in the secondary colour; the text carries the identifier.
QLabel* footerLabel(QWidget* parent, QHBoxLayout* row, const QString& symbol, const QString& testId)
{
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* icon = new QLabel(box);
    icon->setPixmap(Icons::drawn(symbol, Colours::secondary(parent->palette())).pixmap(14, 14));
    auto* text = SessionLabels::plain(box, testId);
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, Colours::secondary(palette));
    text->setPalette(palette);
    layout->addWidget(icon);
    layout->addWidget(text);
    row->addWidget(box);
    return text;
}

void showLabelBox(QLabel* label, bool shown)
{
    label->parentWidget()->setVisible(shown);
}

} // namespace

SessionRosterFooter::SessionRosterFooter(Settings& settings, QWidget* parent)
    : QWidget(parent)
{
    auto* footerRow = new QHBoxLayout(this);
    footerRow->setContentsMargins(20, 6, 20, 6);
    footerRow->setSpacing(16);
    m_notTakenLabel
        = footerLabel(this, footerRow, QStringLiteral("minus.circle"), QStringLiteral("attendance.session.not-taken"));
    m_notTakenLabel->setText(QStringLiteral("Présences non relevées"));
    m_presentLabel = footerLabel(
        this, footerRow, QStringLiteral("checkmark.circle.fill"), QStringLiteral("attendance.session.present-count"));
    m_absentLabel = footerLabel(
        this, footerRow, QStringLiteral("xmark.circle.fill"), QStringLiteral("attendance.session.absent-count"));
    m_rateLabel = SessionLabels::plain(this, QStringLiteral("attendance.session.rate"));
    SessionLabels::setTextColour(m_rateLabel, Colours::secondary(palette()));
    footerRow->addWidget(m_rateLabel);
    footerRow->addStretch();
    m_slider = new PortraitSizeSlider(settings, this);
    footerRow->addWidget(m_slider);
}

void SessionRosterFooter::setCounts(bool notTaken, const QList<AttendanceStatus>& statuses)
{
    showLabelBox(m_notTakenLabel, notTaken);
    showLabelBox(m_presentLabel, !notTaken);
    showLabelBox(m_absentLabel, !notTaken);
    const auto counts = SessionCounts::of(statuses);
    m_presentLabel->setText(SessionCounts::presentLabel(counts.attending()));
    m_absentLabel->setText(SessionCounts::absentLabel(counts.absent));
    const auto rate = SessionCounts::rate(counts);
    m_rateLabel->setVisible(!notTaken && rate.has_value());
    if (rate) {
        m_rateLabel->setText(SessionCounts::rateText(*rate, counts.excused));
    }
}

void SessionRosterFooter::setSliderVisible(bool shown)
{
    m_slider->setVisible(shown);
}

/*
 * Shows the attendance figures in a wrapping layout, next to or above the portrait size slider.
 * setCounts fills the texts and picks which labels show, and setSliderVisible shows or hides the
 * slider. Both end in followWidth, as does a resize: it compares the width needed for one line
 * with the width there is and turns the outer row accordingly.
 */
#include "views/attendance/SessionRosterFooter.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>

#include "views/attendance/AttendanceGridView.h"
#include "views/attendance/SessionCounts.h"
#include "views/attendance/SessionLabels.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/FlowLayout.h"

namespace {

// A footer label: a symbol and a text in the secondary colour; the text carries the identifier.
QLabel* footerLabel(QWidget* parent, QLayout* row, const QString& symbol, const QString& testId)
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
    // Only the text label is returned; its box, which also holds the symbol, is reached as the
    // label's parent.
    return text;
}

// Hides the symbol together with its text, so the label must come from footerLabel. Given
// m_rateLabel, whose parent is m_counts, it would hide all the figures.
void showLabelBox(QLabel* label, bool shown)
{
    label->parentWidget()->setVisible(shown);
}

} // namespace

SessionRosterFooter::SessionRosterFooter(Settings& settings, QWidget* parent)
    : QWidget(parent)
{
    m_row = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_row->setContentsMargins(20, 6, 20, 6);
    m_row->setSpacing(16);
    m_counts = new QWidget(this);
    auto* counts = new FlowLayout(16, 4, m_counts);
    counts->setContentsMargins(0, 0, 0, 0);
    m_notTakenLabel
        = footerLabel(m_counts, counts, QStringLiteral("minus.circle"), QStringLiteral("attendance.session.not-taken"));
    m_notTakenLabel->setText(QStringLiteral("Présences non relevées"));
    m_presentLabel = footerLabel(
        m_counts, counts, QStringLiteral("checkmark.circle.fill"), QStringLiteral("attendance.session.present-count"));
    m_absentLabel = footerLabel(
        m_counts, counts, QStringLiteral("xmark.circle.fill"), QStringLiteral("attendance.session.absent-count"));
    m_rateLabel = SessionLabels::plain(m_counts, QStringLiteral("attendance.session.rate"));
    SessionLabels::setTextColour(m_rateLabel, Colours::secondary(palette()));
    counts->addWidget(m_rateLabel);
    // The stretch of 1 gives the counts the spare width, while the slider keeps its own size at
    // the right.
    m_row->addWidget(m_counts, 1);
    m_slider = new PortraitSizeSlider(settings, this);
    m_row->addWidget(m_slider, 0, Qt::AlignRight | Qt::AlignVCenter);
}

void SessionRosterFooter::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    followWidth();
}

// One line when the counts and the slider fit side by side, else the slider under them.
void SessionRosterFooter::followWidth()
{
    const QMargins margins = m_row->contentsMargins();
    // With side margins of 20, spacing of 16, counts hinting 300 and a slider hinting 120, 20 +
    // 300 + 20 + 16 + 120 = 476 is needed: a footer 476 wide keeps one line, one of 475 stacks.
    int needed = margins.left() + m_counts->layout()->sizeHint().width() + margins.right();
    // isVisibleTo tells whether the slider would show once the footer does; isVisible would be
    // false for as long as the footer itself is not on screen, and the slider's width would be
    // left out.
    if (m_slider->isVisibleTo(this)) {
        needed += m_row->spacing() + m_slider->sizeHint().width();
    }
    const QBoxLayout::Direction direction = needed > width() ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    if (m_row->direction() != direction) {
        m_row->setDirection(direction);
    }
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
    // The rate label sits directly in m_counts without a box, so it is hidden itself. Without a
    // rate its old text stays in place, unseen.
    m_rateLabel->setVisible(!notTaken && rate.has_value());
    if (rate) {
        m_rateLabel->setText(SessionCounts::rateText(*rate, counts.excused));
    }
    // New texts and hidden labels can change the width needed without any resize of the footer, so
    // the direction is checked here too.
    followWidth();
}

void SessionRosterFooter::setSliderVisible(bool shown)
{
    m_slider->setVisible(shown);
    // Comes after setVisible because followWidth counts the slider only when it is shown.
    followWidth();
}

/*
 * Builds the closing page of the roll call as a centred column of icon, title, summary line and
 * two buttons. The page works out no counts itself: the text comes in through setSummaryLine, and
 * clicks go out as reviewRequested and finishRequested. The constructor leaves the icon's symbol
 * and the scaled fonts to setScale, which therefore has to run before the page is shown.
 */
#include "views/attendance/RollCallSummaryPage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "views/attendance/RollCallLabels.h"
#include "views/style/Colours.h"
#include "views/widgets/TestId.h"

using namespace RollCallLabels;

RollCallSummaryPage::RollCallSummaryPage(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(16);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addStretch();
    m_icon = plain(this);
    m_title = plain(this, QStringLiteral("attendance.check.summary-title"));
    m_title->setText(QStringLiteral("Contrôle terminé"));
    m_line = plain(this, QStringLiteral("attendance.check.summary"));
    m_line->setWordWrap(true);
    setSecondary(m_line);
    layout->addWidget(m_icon);
    layout->addWidget(m_title);
    layout->addWidget(m_line);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addStretch();
    m_review = TestId::set(new QPushButton(QStringLiteral("Revoir"), this), QStringLiteral("attendance.check.review"));
    m_finish
        = TestId::set(new QPushButton(QStringLiteral("Terminer"), this), QStringLiteral("attendance.check.finish"));
    m_finish->setDefault(true);
    for (QPushButton* button : { m_review, m_finish }) {
        // A click leaves the keyboard focus where it was, because these buttons never take it.
        button->setFocusPolicy(Qt::NoFocus);
        row->addWidget(button);
    }
    row->addStretch();
    layout->addLayout(row);
    layout->addStretch();
    connect(m_review, &QPushButton::clicked, this, &RollCallSummaryPage::reviewRequested);
    connect(m_finish, &QPushButton::clicked, this, &RollCallSummaryPage::finishRequested);
}

void RollCallSummaryPage::setSummaryLine(const QString& line)
{
    m_line->setText(line);
}

void RollCallSummaryPage::setScale(double s)
{
    setSymbol(m_icon, QStringLiteral("checkmark.circle.fill"), Colours::named(Colours::Named::Green), 44 * s);
    setPixelFont(m_title, 20 * s, QFont::DemiBold);
    setPixelFont(m_line, 13 * s);
    for (QPushButton* button : { m_review, m_finish }) {
        setPixelFont(button, 13 * s);
        // The height has two steps instead of following the scale: 30 up to and including 1.5, 40
        // above it.
        button->setMinimumHeight(int(s > 1.5 ? 40 : 30));
    }
}

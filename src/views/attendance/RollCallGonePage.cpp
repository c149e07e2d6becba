/*
 * Builds the notice shown for a deleted session and passes the click on its button on as
 * closeRequested(), leaving the closing to the receiver. The icon gets its picture only in
 * setScale(), so that has to run before the page is shown complete.
 */
#include "views/attendance/RollCallGonePage.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "views/attendance/RollCallLabels.h"
#include "views/style/Colours.h"
#include "views/widgets/TestId.h"

using namespace RollCallLabels;

RollCallGonePage::RollCallGonePage(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(14);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addStretch();
    m_icon = plain(this);
    m_title = plain(this, QStringLiteral("attendance.check.gone"));
    m_title->setText(QStringLiteral("Cette séance a été supprimée"));
    m_text = plain(this);
    m_text->setText(QStringLiteral("Aucun statut ne peut plus être enregistré."));
    m_text->setWordWrap(true);
    setSecondary(m_text);
    m_close = TestId::set(new QPushButton(QStringLiteral("Fermer"), this), QStringLiteral("attendance.check.close"));
    // A default button answers Enter when it sits in a QDialog, while NoFocus keeps clicks and Tab
    // from giving it the keyboard focus.
    m_close->setDefault(true);
    m_close->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_icon);
    layout->addWidget(m_title);
    layout->addWidget(m_text);
    layout->addWidget(m_close, 0, Qt::AlignCenter);
    layout->addStretch();
    connect(m_close, &QPushButton::clicked, this, &RollCallGonePage::closeRequested);
}

void RollCallGonePage::setScale(double s)
{
    // The colour is read from the palette at this moment, so a palette change shows on the icon
    // after the next call.
    setSymbol(m_icon, QStringLiteral("calendar.badge.exclamationmark"), Colours::secondary(palette()), 40 * s);
    setPixelFont(m_title, 17 * s, QFont::DemiBold);
    setPixelFont(m_text, 12 * s);
}

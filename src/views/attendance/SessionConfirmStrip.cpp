/*
 * Puts a divider over a tinted band that holds a symbol, a title and a button. The constructor
 * builds the widgets once and leaves symbol and title blank, so setDeadline has to run before the
 * strip has anything to say. It can run again at each refresh, since it takes its colours from the
 * current palette each time. The button changes nothing here: its click goes out as
 * confirmRequested and the owner acts on it.
 */
#include "views/attendance/SessionConfirmStrip.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "views/attendance/SessionCounts.h"
#include "views/attendance/SessionLabels.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/TestId.h"

SessionConfirmStrip::SessionConfirmStrip(QWidget* parent)
    : QWidget(parent)
{
    auto* confirmColumn = new QVBoxLayout(this);
    confirmColumn->setContentsMargins(0, 0, 0, 0);
    confirmColumn->setSpacing(0);
    auto* confirmLine = new QFrame(this);
    confirmLine->setFrameShape(QFrame::HLine);
    confirmLine->setForegroundRole(QPalette::Mid);
    confirmColumn->addWidget(confirmLine);
    m_strip = new QWidget(this);
    TestId::set(m_strip, QStringLiteral("attendance.session.confirm-strip"));
    // The tint given in setDeadline goes to the Window role, which a plain child widget paints
    // only with this flag on.
    m_strip->setAutoFillBackground(true);
    auto* strip = new QHBoxLayout(m_strip);
    strip->setContentsMargins(20, 7, 20, 7);
    strip->setSpacing(8);
    m_symbol = new QLabel(m_strip);
    m_title = SessionLabels::plain(m_strip, QStringLiteral("attendance.session.confirm-strip.title"));
    auto* stripConfirm = new QPushButton(QStringLiteral("Confirmer"), m_strip);
    TestId::set(stripConfirm, QStringLiteral("attendance.session.confirm-strip.confirm"));
    stripConfirm->setToolTip(QStringLiteral("Confirmer la liste de présence : elle passera en lecture seule"));
    connect(stripConfirm, &QPushButton::clicked, this, &SessionConfirmStrip::confirmRequested);
    strip->addWidget(m_symbol);
    strip->addWidget(m_title, 1);
    strip->addWidget(stripConfirm);
    confirmColumn->addWidget(m_strip);
}

void SessionConfirmStrip::setDeadline(const QString& day, int days, bool overdue)
{
    m_title->setText(SessionCounts::confirmStripTitle(day, days));
    const QColor orange = Colours::named(Colours::Named::Orange, palette());
    m_symbol->setPixmap(
        Icons::drawn(overdue ? QStringLiteral("exclamationmark.triangle.fill") : QStringLiteral("clock"),
            overdue ? orange : Colours::secondary(palette()))
            .pixmap(16, 16));
    SessionLabels::setTextColour(
        m_title, overdue ? palette().color(QPalette::WindowText) : Colours::secondary(palette()));
    QPalette stripPalette = m_strip->palette();
    // Both states set the Window colour, so a strip reused for a session that is not overdue loses
    // the orange of the one before.
    stripPalette.setColor(
        QPalette::Window, overdue ? Colours::withOpacity(orange, 0.12) : palette().color(QPalette::AlternateBase));
    m_strip->setPalette(stripPalette);
    m_strip->setProperty("overdue", overdue);
}

/*
 * Centres a busy bar and a message on an opaque background. The label holds the message, and the
 * widget's accessible name repeats it, so both change together.
 */
#include "views/widgets/LoadingState.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "views/style/Colours.h"

LoadingState::LoadingState(const QString& message, QWidget* parent)
    : QWidget(parent)
{
    // A child widget is otherwise see-through, and what its parent paints would show behind the
    // message.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    setAccessibleName(message);

    auto* outer = new QVBoxLayout(this);
    // This stretch and the equal one at the end share the spare height, which centres the group
    // vertically.
    outer->addStretch(1);
    auto* busy = new QProgressBar(this);
    busy->setRange(0, 0); // indeterminate
    busy->setTextVisible(false);
    busy->setFixedWidth(160);
    outer->addWidget(busy, 0, Qt::AlignHCenter);
    outer->addSpacing(16);
    m_label = new QLabel(message, this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAlignment(Qt::AlignCenter);
    QPalette p = m_label->palette();
    p.setColor(QPalette::WindowText, Colours::secondary(p));
    m_label->setPalette(p);
    outer->addWidget(m_label, 0, Qt::AlignHCenter);
    outer->addStretch(1);
}

void LoadingState::setMessage(const QString& message)
{
    m_label->setText(message);
    setAccessibleName(message);
}

QString LoadingState::message() const
{
    return m_label->text();
}

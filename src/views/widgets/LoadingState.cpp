#include "views/widgets/LoadingState.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "views/style/Colours.h"

LoadingState::LoadingState(const QString& message, QWidget* parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    setAccessibleName(message);

    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);
    auto* busy = new QProgressBar(this);
    busy->setRange(0, 0); // indeterminate
    busy->setTextVisible(false);
    busy->setFixedWidth(160);
    outer->addWidget(busy, 0, Qt::AlignHCenter);
    outer->addSpacing(16);
    auto* label = new QLabel(message, this);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Colours::secondary(p));
    label->setPalette(p);
    outer->addWidget(label, 0, Qt::AlignHCenter);
    outer->addStretch(1);
}

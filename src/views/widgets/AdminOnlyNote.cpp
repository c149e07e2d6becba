/*
 * Builds a passive row of a small lock and one fixed sentence, both in the secondary colour, set
 * up once in the constructor.
 */
#include "views/widgets/AdminOnlyNote.h"

#include <QHBoxLayout>
#include <QLabel>

#include "views/style/Colours.h"
#include "views/style/Icons.h"

AdminOnlyNote::AdminOnlyNote(QWidget* parent)
    : QWidget(parent)
{
    QFont callout = font();
    callout.setPointSizeF(font().pointSizeF() * 0.95);
    const QColor secondary = Colours::secondary(palette());

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);

    auto* symbol = new QLabel(this);
    // The lock is as tall as a line of the sentence, so it follows the font size.
    const int side = QFontMetrics(callout).height();
    symbol->setPixmap(Icons::drawn(QStringLiteral("lock.fill"), secondary).pixmap(side, side));
    row->addWidget(symbol);

    auto* label = new QLabel(text(), this);
    label->setTextFormat(Qt::PlainText);
    label->setFont(callout);
    QPalette tinted = label->palette();
    tinted.setColor(QPalette::WindowText, secondary);
    label->setPalette(tinted);
    row->addWidget(label);
    // Takes up the spare width, which keeps the lock and the sentence together at the leading
    // edge.
    row->addStretch(1);

    setAccessibleName(text());
}

QString AdminOnlyNote::text()
{
    return QStringLiteral("Modification réservée à l'administration");
}

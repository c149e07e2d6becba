/*
 * Draws the same word in a capsule in two ways: as a label widget, and straight onto a painter for
 * rows that are painted rather than built from widgets. Both take their font and padding from the
 * same two helpers, so they match in size. Only the painted form adapts its colours to a selected
 * row.
 */
#include "views/widgets/LocalOnlyBadge.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "views/style/Colours.h"
#include "views/widgets/PillColours.h"

namespace {

struct BadgePadding
{
    int horizontal;
    int vertical;
};

BadgePadding badgePadding(PillSize size)
{
    switch (size) {
    case PillSize::Compact:
        return { 5, 2 };
    case PillSize::Small:
        return { 6, 2 };
    case PillSize::Regular:
        return { 8, 3 };
    }
    // Reached only by a value outside the enumeration; it gets the padding of the small size.
    return { 6, 2 };
}

// The caption style for the regular size, the smaller second caption otherwise.
QFont badgeFont(PillSize size, QFont font)
{
    // The factor applies to the font passed in: 10 points become 8.5 for the regular size and 7.8
    // for the others.
    font.setPointSizeF(font.pointSizeF() * (size == PillSize::Regular ? 0.85 : 0.78));
    font.setWeight(QFont::Medium);
    return font;
}

const QString kWord = QStringLiteral("local");

} // namespace

LocalOnlyBadge::LocalOnlyBadge(PillSize size, QWidget* parent)
    : QLabel(kWord, parent)
    , m_size(size)
{
    setTextFormat(Qt::PlainText);
    setFont(badgeFont(size, font()));
    const BadgePadding padding = badgePadding(size);
    // The margins are part of the label's size hint, and the fixed policy below holds the badge to
    // it: the word plus its padding.
    setContentsMargins(padding.horizontal, padding.vertical, padding.horizontal, padding.vertical);
    setAlignment(Qt::AlignCenter);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, Colours::secondary(colours));
    setPalette(colours);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(toolTipText());
    setAccessibleName(QStringLiteral("Sur cet ordinateur uniquement"));
}

QString LocalOnlyBadge::toolTipText()
{
    return QStringLiteral("Sur cet ordinateur uniquement — inconnu du serveur");
}

void LocalOnlyBadge::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends this painter before QLabel opens its own, since a widget can have
        // only one active painter at a time. The capsule also has to come first to lie under the
        // word.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = capsule.height() / 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(Colours::withOpacity(Colours::secondary(palette()), 0.15));
        painter.drawRoundedRect(capsule, radius, radius);
    }
    QLabel::paintEvent(event);
}

qreal LocalOnlyBadge::paintedWidth(PillSize size, const QFont& base)
{
    // Must stay the same sum as the width in paint(), so that a row can reserve the room
    // beforehand: a word 20 wide at the small size takes 20 + 2 * 6 = 32.
    return QFontMetricsF(badgeFont(size, base)).horizontalAdvance(kWord) + 2 * badgePadding(size).horizontal;
}

qreal LocalOnlyBadge::paint(QPainter* painter,
    qreal x,
    qreal centreY,
    PillSize size,
    const QFont& base,
    const QPalette& palette,
    bool onSelection)
{
    // The row's font is scaled here, so callers pass it unscaled.
    const QFont font = badgeFont(size, base);
    const QFontMetricsF metrics(font);
    const BadgePadding padding = badgePadding(size);
    const qreal width = metrics.horizontalAdvance(kWord) + 2 * padding.horizontal;
    const qreal height = metrics.height() + 2 * padding.vertical;
    // A capsule 17 high centred on 30 starts at 21.5.
    const QRectF capsule(x, centreY - height / 2, width, height);
    const PillColours colours = PillColours::of(Colours::secondary(palette), 0.15, onSelection, palette);
    // Paired with the restore below, so the row's painter gets back its pen, brush, font and
    // render hints for what it draws next.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(colours.fill);
    painter->drawRoundedRect(capsule, height / 2, height / 2);
    painter->setPen(colours.text);
    painter->setFont(font);
    painter->drawText(capsule, Qt::AlignCenter, kWord);
    painter->restore();
    return width;
}

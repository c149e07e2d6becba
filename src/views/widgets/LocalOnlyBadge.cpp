#include "views/widgets/LocalOnlyBadge.h"

#include <QPainter>
#include <QPainterPath>

#include "views/style/Colours.h"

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
    return { 6, 2 };
}

} // namespace

LocalOnlyBadge::LocalOnlyBadge(PillSize size, QWidget* parent)
    : QLabel(QStringLiteral("local"), parent)
    , m_size(size)
{
    setTextFormat(Qt::PlainText);
    QFont font = this->font();
    // The caption style for the regular size, the smaller second caption otherwise.
    font.setPointSizeF(font.pointSizeF() * (size == PillSize::Regular ? 0.85 : 0.78));
    font.setWeight(QFont::Medium);
    setFont(font);
    const BadgePadding padding = badgePadding(size);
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

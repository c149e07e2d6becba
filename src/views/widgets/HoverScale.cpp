/*
 * Draws a widget enlarged about its centre by an amount that follows an animated progress between
 * 0 and 1. setHovered only chooses the end of the move; each animation step stores the progress,
 * repaints and signals it, and draw() derives the scale from it.
 */
#include "views/widgets/HoverScale.h"

#include <QPainter>
#include <QVariantAnimation>
#include <QWidget>

HoverScale::HoverScale(QWidget* target, double hoveredScale, std::chrono::milliseconds duration)
    : QGraphicsEffect(target)
    , m_hoveredScale(hoveredScale)
    , m_animation(new QVariantAnimation(this))
{
    m_animation->setDuration(int(duration.count()));
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toDouble();
        updateBoundingRect();
        update();
        Q_EMIT progressChanged();
    });
    // The widget takes ownership here and deletes an effect it had before.
    target->setGraphicsEffect(this);
}

void HoverScale::setHovered(bool hovered)
{
    const double end = hovered ? 1.0 : 0.0;
    // A repeated call during a move towards the same end must not restart its duration.
    if (m_animation->state() == QAbstractAnimation::Running && m_animation->endValue().toDouble() == end) {
        return;
    }
    if (m_animation->state() != QAbstractAnimation::Running && m_progress == end) {
        return;
    }
    m_animation->stop();
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(end);
    m_animation->start();
}

QRectF HoverScale::boundingRectFor(const QRectF& rect) const
{
    // Reserves room for the full growth whatever the progress: 200 by 100 at 1.02 gains 2 on the
    // left and right, 1 at the top and bottom.
    const double grow = m_hoveredScale - 1.0;
    return rect.adjusted(
        -rect.width() * grow / 2, -rect.height() * grow / 2, rect.width() * grow / 2, rect.height() * grow / 2);
}

void HoverScale::draw(QPainter* painter)
{
    if (m_progress <= 0.0) {
        drawSource(painter);
        return;
    }
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (pixmap.isNull()) {
        return;
    }
    const double ratio = pixmap.devicePixelRatio();
    // The pixmap's size is in device pixels: 300 at a ratio of 1.5 is 200 logical units, the units
    // of the offset.
    const QRectF source(offset, QSizeF(pixmap.size()) / ratio);
    const QPointF centre = source.center();
    const double scale = currentScale();
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->translate(centre);
    painter->scale(scale, scale);
    painter->translate(-centre);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}

#pragma once

#include <chrono>

#include <QGraphicsEffect>

class QVariantAnimation;
class QWidget;

// Grows a widget about its centre while the pointer is over it, children included,
// with an ease-in-out move each way. The widget owns it; its owner says when the
// pointer comes and goes, and may follow `progress` for its own hover colours.
class HoverScale : public QGraphicsEffect
{
    Q_OBJECT

public:
    HoverScale(QWidget* target,
        double hoveredScale = 1.02,
        std::chrono::milliseconds duration = std::chrono::milliseconds(150));

    void setHovered(bool hovered);
    // 0 at rest, 1 while hovered, in between during the move.
    double progress() const { return m_progress; }
    double currentScale() const { return 1.0 + (m_hoveredScale - 1.0) * m_progress; }

Q_SIGNALS:
    void progressChanged();

protected:
    QRectF boundingRectFor(const QRectF& rect) const override;
    void draw(QPainter* painter) override;

private:
    double m_hoveredScale;
    double m_progress = 0.0;
    QVariantAnimation* m_animation;
};

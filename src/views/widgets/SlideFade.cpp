/*
 * Animates a change in part of a widget with two still pictures drawn on an overlay. The caller
 * takes the first with `grabBefore`, changes the widgets, then calls `play`, which takes the
 * second and starts the animation. Each animation step stores the progress and asks for a repaint.
 */
#include "views/widgets/SlideFade.h"

#include <QPainter>
#include <QVariantAnimation>

namespace {

// The object name under which `running` finds the overlay among the host's children.
const char* const kName = "qb-slide-fade";

} // namespace

QPixmap SlideFade::grabBefore(QWidget* host, const QRect& area)
{
    if (!host || !host->isVisible() || area.isEmpty()) {
        return {};
    }
    // Child widgets are rendered too, so a transition still running is caught as it stands.
    return host->grab(area);
}

SlideFade* SlideFade::running(QWidget* host)
{
    return host ? host->findChild<SlideFade*>(QLatin1String(kName), Qt::FindDirectChildrenOnly) : nullptr;
}

void SlideFade::play(
    QWidget* host, const QRect& area, const QPixmap& before, bool forward, std::chrono::milliseconds duration)
{
    if (!host) {
        return;
    }
    // The new transition starts from what the old one showed (it is in `before`).
    delete running(host);
    if (before.isNull() || !host->isVisible() || area.isEmpty()) {
        return;
    }
    // Grabbed once the old overlay is deleted and before the new one exists; either would
    // otherwise appear in the picture.
    const QPixmap after = host->grab(area);
    auto* overlay = new SlideFade(host, area, before, after, forward);
    overlay->m_animation->setDuration(int(duration.count()));
    overlay->show();
    overlay->raise();
    overlay->m_animation->start();
}

SlideFade::SlideFade(QWidget* host, const QRect& area, const QPixmap& before, const QPixmap& after, bool forward)
    : QWidget(host)
    , m_before(before)
    , m_after(after)
    , m_forward(forward)
    , m_animation(new QVariantAnimation(this))
{
    setObjectName(QLatin1String(kName));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // The opaque background hides the real widgets, which already show the new content, beneath
    // the two half-faded pictures.
    setAutoFillBackground(true);
    setGeometry(area);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toDouble();
        update();
    });
    // Deferred, because the animation is a child of the overlay and is still emitting.
    connect(m_animation, &QVariantAnimation::finished, this, &QObject::deleteLater);
}

void SlideFade::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const double travel = width();
    // Forward, the old content leaves by the leading edge.
    const double leading = layoutDirection() == Qt::RightToLeft ? 1.0 : -1.0;
    const double sign = m_forward ? leading : -leading;
    painter.setOpacity(1.0 - m_progress);
    // Forward, left to right, 400 wide, at progress 0.25: the old picture is at -100 with opacity
    // 0.75, the new one at 300 with 0.25.
    painter.drawPixmap(QPointF(sign * travel * m_progress, 0), m_before);
    painter.setOpacity(m_progress);
    painter.drawPixmap(QPointF(-sign * travel * (1.0 - m_progress), 0), m_after);
}

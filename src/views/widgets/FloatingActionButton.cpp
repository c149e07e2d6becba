/*
 * Paints a round button whose look follows one number, m_hover, running from 0 at rest to 1 under
 * the pointer. Enter and leave events go through setHovering, which starts the animation; each
 * animation step stores its value in m_hover and asks for a repaint. paintEvent then derives
 * scale, shadow and opacity from it. A change of the monochrome preference also only triggers a
 * repaint, since the colour is looked up while painting.
 */
#include "views/widgets/FloatingActionButton.h"

#include <QEnterEvent>
#include <QPainter>
#include <QVariantAnimation>

#include "platform/Settings.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/PlainToolTip.h"

namespace {
constexpr int diameter = 46;
constexpr int shadowRoom = 16; // room for the scaled circle and its shadow
} // namespace

FloatingActionButton::FloatingActionButton(const QString& testId,
    const QColor& colour,
    const QString& help,
    const QString& icon,
    int inset,
    Settings& settings,
    QWidget* parent)
    : QAbstractButton(parent)
    , m_colour(colour)
    , m_icon(icon)
    , m_inset(inset)
    , m_settings(settings)
    , m_animation(new QVariantAnimation(this))
{
    setObjectName(testId);
    setToolTip(PlainToolTip::from(help));
    setAccessibleName(help);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_animation->setDuration(150);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_hover = value.toDouble();
        update();
    });
    connect(&m_settings, &Settings::changed, this, &FloatingActionButton::onSettingsChanged);
}

QColor FloatingActionButton::fillColour() const
{
    // Read afresh at each call and never cached, which is why a repaint is enough when the
    // preference changes.
    return Colours::monochromeIcons(m_settings) ? Colours::secondary(palette()) : m_colour;
}

QSize FloatingActionButton::sizeHint() const
{
    // The inset counts on both sides: 0 gives a side of 62, and 8 gives 78. The circle keeps its
    // diameter and is painted in the middle, so the inset becomes an empty margin.
    const int side = diameter + shadowRoom + 2 * m_inset;
    return { side, side };
}

void FloatingActionButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    setHovering(true);
}

void FloatingActionButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    setHovering(false);
}

void FloatingActionButton::setHovering(bool hovering)
{
    // A repeated state must not restart an animation already under way.
    if (hovering == m_hovering) {
        return;
    }
    m_hovering = hovering;
    m_animation->stop();
    // Starts from the value reached so far: if the pointer leaves at 0.4, the button goes from 0.4
    // back to 0 without jumping to full size first.
    m_animation->setStartValue(m_hover);
    m_animation->setEndValue(hovering ? 1.0 : 0.0);
    m_animation->start();
}

void FloatingActionButton::onSettingsChanged(const QString& key)
{
    if (key == Colours::monochromeIconsKey()) {
        update();
    }
}

void FloatingActionButton::paintEvent(QPaintEvent*)
{
    // Interpolates between the two looks: halfway through, at 0.5, the scale mix(1.0, 1.12) is
    // 1.06.
    const auto mix = [this](double rest, double hovered) { return rest + (hovered - rest) * m_hover; };
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // With the origin at the centre, the scaling below grows the button evenly on all sides, and
    // the shapes can use coordinates symmetric around 0.
    painter.translate(width() / 2.0, height() / 2.0);
    const double scale = mix(1.0, 1.12);
    painter.scale(scale, scale);
    const QRectF circle(-diameter / 2.0, -diameter / 2.0, diameter, diameter);

    // Shadow: a few soft rings under the circle.
    const double radius = mix(4, 10);
    const double offset = mix(2, 4);
    const double opacity = mix(0.2, 0.35);
    painter.setPen(Qt::NoPen);
    const int steps = 4;
    // Four translucent discs of decreasing size overlap, so the shadow is darkest near the circle
    // and fades outwards. At rest they extend 2, 1.5, 1 and 0.5 beyond it, shifted down by 2, each
    // with an alpha of 12.
    for (int i = steps; i >= 1; --i) {
        const double grow = radius * i / steps;
        painter.setBrush(QColor(0, 0, 0, int(255 * opacity / steps)));
        painter.drawEllipse(circle.adjusted(-grow / 2, -grow / 2 + offset, grow / 2, grow / 2 + offset));
    }

    painter.setBrush(Colours::withOpacity(fillColour(), mix(1.0, 0.8)));
    painter.drawEllipse(circle);
    if (hasFocus()) {
        // The keyboard's place: a ring around the circle.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        // The pen is 2 wide and centred 3.5 outside the circle, which leaves a gap of 2.5 between
        // the two.
        painter.drawEllipse(circle.adjusted(-3.5, -3.5, 3.5, 3.5));
        painter.setPen(Qt::NoPen);
    }
    const QPixmap symbol = Icons::drawn(m_icon, Qt::white).pixmap(18, 18);
    // Half of 18 on each side centres the symbol; it is drawn under the same scaling, so it grows
    // along with the circle.
    painter.drawPixmap(QPointF(-9, -9), symbol);
}

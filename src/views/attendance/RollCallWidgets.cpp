/*
 * Paints two custom widgets, a round portrait with a coloured ring and a status button made of a
 * disc and a label. Both fix their size from the scale in setScale, so sizeHint and paintEvent
 * must keep using the same measures. In the portrait, the flash and the visibility together decide
 * whether a timer drives repaints; paintEvent takes the ring's angle from the clock, so no
 * animation state is stored.
 */
#include "views/attendance/RollCallWidgets.h"

#include <cmath>

#include <QConicalGradient>
#include <QDateTime>
#include <QImageReader>
#include <QPainter>

#include "services/core/ApplicationFolder.h"
#include "views/attendance/AttendanceStatusStyle.h"
#include "views/style/Colours.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/PersonAvatarView.h"

namespace {

constexpr double kAvatar = 110.0;
// Equals the ring's width in paintEvent, so the ring fills the padding and just touches the
// avatar.
constexpr double kPadding = 5.0;

} // namespace

RollCallPortrait::RollCallPortrait(QWidget* parent)
    : QWidget(parent)
{
    // About 30 repaints a second; the ring moves roughly 3 degrees between two of them.
    m_timer.setInterval(33);
    connect(&m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void RollCallPortrait::setStudent(const QString& initials, const std::optional<QString>& storedPhotoPath)
{
    m_initials = initials;
    // Dropped first, so a student without a readable picture does not keep the previous student's.
    m_portrait.reset();
    if (storedPhotoPath) {
        if (const auto file = ApplicationFolder::portraitFile(*storedPhotoPath)) {
            QImageReader reader(*file);
            // Applies the orientation stored in the picture, so a photo taken sideways comes out
            // upright.
            reader.setAutoTransform(true);
            const QImage image = reader.read();
            if (!image.isNull()) {
                m_portrait = image;
            }
        }
    }
    update();
}

void RollCallPortrait::setFlash(std::optional<AttendanceStatus> flash)
{
    m_flash = flash;
    refreshTimer();
    update();
}

void RollCallPortrait::setScale(double scale)
{
    m_scale = scale;
    setFixedSize(sizeHint());
    update();
}

QSize RollCallPortrait::sizeHint() const
{
    const int side = int(std::ceil((kAvatar + 2 * kPadding) * m_scale));
    return { side, side };
}

void RollCallPortrait::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Qt has already updated the visibility when it sends the show or hide event, so refreshTimer
    // can rely on isVisible().
    refreshTimer();
}

void RollCallPortrait::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    refreshTimer();
}

void RollCallPortrait::refreshTimer()
{
    // The ring turns only while it is on screen and not showing a chosen status.
    if (isVisible() && !m_flash) {
        m_timer.start();
    } else {
        m_timer.stop();
    }
}

void RollCallPortrait::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double side = (kAvatar + 2 * kPadding) * m_scale;
    const QRectF outer((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    const double pad = kPadding * m_scale;
    const QColor accent = palette().color(QPalette::Highlight);
    PersonAvatarView::paint(&p,
        outer.adjusted(pad, pad, -pad, -pad),
        m_initials,
        Colours::withOpacity(accent, 0.2),
        accent,
        m_portrait,
        palette().color(QPalette::Mid));
    const double ring = 5.0 * m_scale;
    // The pen is centred on the ellipse's line, so the rectangle shrinks by half the ring: at
    // scale 1 a pen 5 wide covers exactly the outer 5 pixels.
    const QRectF ringRect = outer.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2);
    if (m_flash) {
        p.setPen(QPen(AttendanceStatusStyle::colour(*m_flash, palette()), ring));
    } else {
        // One full turn every four seconds.
        const double seconds = double(QDateTime::currentMSecsSinceEpoch() % 4000) / 1000.0;
        // Qt counts gradient angles counter-clockwise, so the minus sign turns the ring clockwise:
        // after 1 second it stands at -90 degrees, and after 4 it is back at the start without a
        // jump.
        QConicalGradient gradient(outer.center(), -seconds * 90.0);
        const QPalette& pal = palette();
        // Blue at both ends closes the circle without a seam; the six stops land at 0, 0.2, 0.4,
        // 0.6, 0.8 and 1.
        const QList<QColor> stops { Colours::named(Colours::Named::Blue, pal),
            Colours::named(Colours::Named::Purple, pal),
            Colours::named(Colours::Named::Pink, pal),
            Colours::named(Colours::Named::Red, pal),
            Colours::named(Colours::Named::Orange, pal),
            Colours::named(Colours::Named::Blue, pal) };
        for (int i = 0; i < stops.size(); ++i) {
            gradient.setColorAt(double(i) / double(stops.size() - 1), stops.at(i));
        }
        p.setPen(QPen(QBrush(gradient), ring));
    }
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(ringRect);
}

StatusKeyButton::StatusKeyButton(AttendanceStatus status, QWidget* parent)
    : QAbstractButton(parent)
    , m_status(status)
{
    setFocusPolicy(Qt::NoFocus);
    ClickableCursor::apply(this);
}

void StatusKeyButton::setCurrent(bool current)
{
    if (current != m_current) {
        m_current = current;
        update();
    }
}

void StatusKeyButton::setScale(double scale)
{
    m_scale = scale;
    // Fixes the size for the present text and font, so the text must be set before this call.
    setFixedSize(sizeHint());
    update();
}

QSize StatusKeyButton::sizeHint() const
{
    QFont labelFont = font();
    labelFont.setPixelSize(std::max(1, int(std::lround(11 * m_scale))));
    const QFontMetrics metrics(labelFont);
    const int disc = int(std::ceil(34 * m_scale + 2 * 6 * m_scale));
    const int width = std::max(disc, metrics.horizontalAdvance(text()) + 4);
    return { width, disc + int(std::ceil(10 * m_scale)) + metrics.height() };
}

void StatusKeyButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = AttendanceStatusStyle::colour(m_status, palette());
    const double disc = 34 * m_scale;
    const double haloGap = 6 * m_scale;
    const QRectF discRect((width() - disc) / 2.0, haloGap, disc, disc);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(discRect);
    if (m_current) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(colour, 2 * m_scale));
        // At scale 1 the halo's outer edge is 4 + 1 = 5 pixels from the disc, inside the 6 that
        // haloGap leaves.
        p.drawEllipse(discRect.adjusted(-4 * m_scale, -4 * m_scale, 4 * m_scale, 4 * m_scale));
    }
    QFont keyFont = font();
    keyFont.setPixelSize(std::max(1, int(std::lround(15 * m_scale))));
    keyFont.setBold(true);
    p.setFont(keyFont);
    p.setPen(Qt::white);
    p.drawText(discRect, Qt::AlignCenter, QString(AttendanceStatusStyle::key(m_status).toUpper()));
    QFont labelFont = font();
    labelFont.setPixelSize(std::max(1, int(std::lround(11 * m_scale))));
    p.setFont(labelFont);
    p.setPen(colour);
    // The two haloGap terms cancel out, so the label starts 10 below the disc: at scale 1, at 6 +
    // 34 + 10 = 50.
    const double top = discRect.bottom() + haloGap + 10 * m_scale - haloGap;
    p.drawText(QRectF(0, top, width(), height() - top), Qt::AlignHCenter | Qt::AlignTop, text());
}

/*
 * Draws a round avatar and handles the gestures that change its portrait. The setters store what
 * to show and ask for a repaint; `paintEvent` then resolves the picture with `portrait`, hands it
 * to the static `paint`, and lays the overlay on top. An owner passes the avatar's events to
 * `handlePortraitEvent`, which moves the overlay and calls back for the actual choice, menu or
 * drop.
 */
#include "views/widgets/PersonAvatarView.h"

#include <algorithm>

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "services/core/ApplicationFolder.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/DroppedImage.h"

PersonAvatarView::PersonAvatarView(QWidget* parent)
    : QWidget(parent)
    , m_fill(Colours::withOpacity(palette().color(QPalette::Highlight), 0.2))
    , m_text(palette().color(QPalette::Highlight))
{
    setFixedSize(m_size, m_size);
}

void PersonAvatarView::setInitials(const QString& initials)
{
    m_initials = initials;
    update();
}

void PersonAvatarView::setColors(const QColor& fill, const QColor& text)
{
    m_fill = fill;
    m_text = text;
    update();
}

void PersonAvatarView::setAvatarSize(int size)
{
    // Zero or a negative size becomes 1, so the circle always has a side.
    m_size = std::max(1, size);
    setFixedSize(m_size, m_size);
    update();
}

void PersonAvatarView::setStoredPhotoPath(const std::optional<QString>& storedPath)
{
    m_photoFile = storedPath ? ApplicationFolder::portraitFile(*storedPath) : std::nullopt;
    update();
}

void PersonAvatarView::setPhoto(const std::optional<QImage>& photo)
{
    // A null image counts as no photo, which lets the stored file show again.
    m_photo = photo && !photo->isNull() ? photo : std::nullopt;
    update();
}

// The image in memory comes first, then the stored file. Since this runs at each paint, the
// decoded file is cached and the disk is only asked for the file's state.
std::optional<QImage> PersonAvatarView::portrait() const
{
    if (m_photo) {
        return m_photo;
    }
    if (!m_photoFile) {
        return std::nullopt;
    }
    const QFileInfo info(*m_photoFile);
    if (!info.isFile()) {
        return std::nullopt;
    }
    // A change of path, time or size is enough to read again, so a portrait replaced under the
    // same name is noticed.
    if (info.filePath() != m_cachedFile || info.lastModified() != m_cachedModified || info.size() != m_cachedBytes) {
        m_cachedFile = info.filePath();
        m_cachedModified = info.lastModified();
        m_cachedBytes = info.size();
        m_cachedImage = QImage(*m_photoFile);
    }
    // A file that cannot be decoded stays cached as a null image: it gives the initials and is not
    // decoded again until it changes.
    if (m_cachedImage.isNull()) {
        return std::nullopt;
    }
    return m_cachedImage;
}

void PersonAvatarView::paint(QPainter* painter,
    const QRectF& rect,
    const QString& initials,
    const QColor& fill,
    const QColor& text,
    const std::optional<QImage>& portrait,
    const QColor& separator)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal side = std::min(rect.width(), rect.height());
    // The circle is centred in the rectangle: one of 60 by 36 gives a side of 36, with 12 left
    // free on each side.
    const QRectF circle(rect.center().x() - side / 2.0, rect.center().y() - side / 2.0, side, side);
    if (portrait) {
        QPainterPath clip;
        clip.addEllipse(circle);
        painter->setClipPath(clip);
        // Scale to fill, keeping the aspect ratio; the long side is cropped.
        const QSizeF source = portrait->size();
        // The larger ratio covers the circle. For a side of 36, a 300 by 400 image takes max(0.12,
        // 0.09) = 0.12 and is drawn 36 by 48, losing 6 at the top and 6 at the bottom.
        const qreal scale = std::max(side / source.width(), side / source.height());
        const QSizeF drawn = source * scale;
        const QRectF target(circle.center().x() - drawn.width() / 2.0,
            circle.center().y() - drawn.height() / 2.0,
            drawn.width(),
            drawn.height());
        painter->drawImage(target, *portrait);
        painter->setClipping(false);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(separator, 0.5));
        // The inset is half the pen's width, so the outline stays inside the circle.
        painter->drawEllipse(circle.adjusted(0.25, 0.25, -0.25, -0.25));
    } else {
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawEllipse(circle);
        QFont font = painter->font();
        font.setPointSizeF(initialsFontSize(side));
        font.setWeight(QFont::DemiBold);
        painter->setFont(font);
        painter->setPen(text);
        painter->drawText(circle, Qt::AlignCenter | Qt::TextSingleLine, initials);
    }
    painter->restore();
}

void PersonAvatarView::setOverlay(Overlay overlay)
{
    if (m_overlay != overlay) {
        m_overlay = overlay;
        update();
    }
}

void PersonAvatarView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor separator = palette().color(QPalette::Mid);
    paint(&painter, QRectF(rect()), m_initials, m_fill, m_text, portrait(), separator);
    if (m_overlay == Overlay::None) {
        return;
    }
    // Set again because `paint` restored the painter's state on leaving.
    painter.setRenderHint(QPainter::Antialiasing);
    const bool drop = m_overlay == Overlay::Drop;
    QColor veil = drop ? palette().color(QPalette::Highlight) : QColor(Qt::black);
    veil.setAlphaF(drop ? 0.35 : 0.45);
    painter.setPen(Qt::NoPen);
    painter.setBrush(veil);
    painter.drawEllipse(QRectF(rect()));
    // The mark takes two fifths of the avatar but at least 12: 14 for a size of 36, and 12 instead
    // of 8 for a size of 20.
    const int side = std::max(12, m_size * 2 / 5);
    const QRect mark((width() - side) / 2, (height() - side) / 2, side, side);
    Icons::drawn(drop ? QStringLiteral("arrow.down.circle.fill") : QStringLiteral("photo.fill"), Qt::white)
        .paint(&painter, mark);
}

// The callbacks are called without a test, so `gestures` must have all three set. A false result
// leaves the event to the owner's usual handling, as for the pointer's entering and leaving, which
// only change the overlay.
bool PersonAvatarView::handlePortraitEvent(QEvent* event, const PortraitGestures& gestures)
{
    switch (event->type()) {
    // The avatar says what it would do: choose a portrait under the pointer, take the
    // image dragged over it.
    case QEvent::Enter:
        setOverlay(Overlay::Choose);
        return false;
    case QEvent::Leave:
    case QEvent::DragLeave:
        setOverlay(Overlay::None);
        return false;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            gestures.choose();
            return true;
        }
        return false;
    case QEvent::ContextMenu:
        gestures.menu(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    case QEvent::DragEnter: {
        auto* drag = static_cast<QDragEnterEvent*>(event);
        if (DroppedImageReceiver::canAccept(drag->mimeData())) {
            drag->acceptProposedAction();
            setOverlay(Overlay::Drop);
        }
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // No drag-leave follows a drop, so the drop mark must be taken off here; the choice mark
        // replaces it if the pointer is still over the avatar.
        setOverlay(underMouse() ? Overlay::Choose : Overlay::None);
        // The drop is accepted only if the receiver took the image, so the source of the drag
        // learns the real outcome.
        if (gestures.receive(drop->mimeData())) {
            drop->acceptProposedAction();
        }
        return true;
    }
    default:
        return false;
    }
}

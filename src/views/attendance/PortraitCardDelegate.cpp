/*
 * Paints one card of the portrait grid from top to bottom: avatar, ring, name, then caption.
 * setLayout() supplies the two sizes that paint(), sizeHint() and cardHeight() share; until it is
 * called the defaults of 72 and 128 apply. cardHeight() reserves the room and paint() repeats the
 * same sums while drawing, so a change to the ring, the spacing or the fonts has to reach both.
 */
#include "views/attendance/PortraitCardDelegate.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>

#include "views/attendance/AttendanceStatusStyle.h"
#include "views/attendance/PortraitGrid.h"
#include "views/attendance/RosterModel.h"
#include "views/style/Colours.h"
#include "views/widgets/PersonAvatarView.h"
#include "views/widgets/PlainToolTip.h"

namespace {

constexpr int kRingPadding = 3;
constexpr int kRingWidth = 3;
constexpr int kSpacing = 6;

QFont nameFont(const QFont& base)
{
    QFont font = base;
    font.setWeight(QFont::Medium);
    return font;
}

// Expects a base font sized in points, because pointSizeF() is −1 for a font sized in pixels.
QFont captionFont(const QFont& base)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * 0.85);
    return font;
}

QImage greyed(const QImage& image)
{
    return image.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Keeps the alpha, so a translucent fill stays as translucent once grey.
QColor grey(const QColor& colour)
{
    const int g = qGray(colour.rgb());
    return QColor(g, g, g, colour.alpha());
}

// The name broken on at most two lines, the second elided.
QStringList nameLines(const QString& name, const QFont& font, int width)
{
    QTextLayout layout(name, font);
    QStringList lines;
    layout.beginLayout();
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        if (lines.size() == 1) {
            // The second line is elided from everything left of the name, not just from what the
            // layout would put on that line; otherwise a third line would vanish without an
            // ellipsis.
            lines.append(QFontMetrics(font).elidedText(name.mid(line.textStart()), Qt::ElideRight, width));
        } else {
            lines.append(name.mid(line.textStart(), line.textLength()).trimmed());
        }
    }
    layout.endLayout();
    return lines;
}

} // namespace

// Stores the sizes without emitting sizeHintChanged, so the caller has to make the view lay its
// items out again.
void PortraitCardDelegate::setLayout(double portraitSize, int columnWidth)
{
    m_diameter = PortraitGrid::diameter(portraitSize);
    m_columnWidth = columnWidth;
}

int PortraitCardDelegate::cardHeight(const QFont& font) const
{
    const int ring = m_diameter + 2 * kRingPadding + kRingWidth;
    return ring + kSpacing + 2 * QFontMetrics(nameFont(font)).height() + kSpacing
        + QFontMetrics(captionFont(font)).height();
}

QSize PortraitCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return { m_columnWidth, cardHeight(option.font) };
}

void PortraitCardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // An editable card shows its status even when the model marks it as not taken; the neutral
    // look is kept for read-only cards.
    const bool notTaken
        = !index.data(RosterModel::EditableRole).toBool() && index.data(RosterModel::NotTakenRole).toBool();
    if (index.data(RosterModel::ArchivedRole).toBool()) {
        // The opacity covers everything drawn after it, and restore() at the end keeps it from
        // reaching the next card, as the view shares one painter.
        p->setOpacity(0.45);
    }
    const QRect cell = option.rect;
    const int width = std::min(cell.width(), m_columnWidth);
    const QRect card(cell.center().x() - width / 2, cell.top(), width, cardHeight(option.font));
    const auto status = AttendanceStatus(index.data(RosterModel::ShownStatusRole).toInt());
    const QColor statusColour = AttendanceStatusStyle::colour(status, option.palette);

    const int ringSide = m_diameter + 2 * kRingPadding + kRingWidth;
    const QRectF ringBox(card.center().x() - ringSide / 2.0, card.top(), ringSide, ringSide);
    // The inset is 3 + 1.5 = 4.5 on each side, so a ring box of 81 leaves the avatar exactly its
    // diameter of 72.
    const QRectF avatar = ringBox.adjusted(kRingPadding + kRingWidth / 2.0,
        kRingPadding + kRingWidth / 2.0,
        -(kRingPadding + kRingWidth / 2.0),
        -(kRingPadding + kRingWidth / 2.0));
    const QColor accent = option.palette.color(QPalette::Highlight);
    const QVariant photo = index.data(RosterModel::PhotoPathRole);
    std::optional<QImage> portrait = photo.isValid() ? m_portraits.image(photo.toString(), m_diameter) : std::nullopt;
    QColor fill = Colours::withOpacity(accent, 0.2);
    QColor text = accent;
    // The fill and the text turn grey as well, so an excused student without a photo is also told
    // apart.
    if (!notTaken && status == AttendanceStatus::Excused) {
        if (portrait) {
            portrait = greyed(*portrait);
        }
        fill = grey(fill);
        text = grey(text);
    }
    PersonAvatarView::paint(p,
        avatar,
        index.data(RosterModel::InitialsRole).toString(),
        fill,
        text,
        portrait,
        option.palette.color(QPalette::Mid));
    // The veil goes over the finished avatar but under the ring, whose colour stays pure.
    if (!notTaken && status == AttendanceStatus::Absent) {
        p->setPen(Qt::NoPen);
        p->setBrush(Colours::withOpacity(Colours::named(Colours::Named::Red, option.palette), 0.4));
        p->drawEllipse(avatar);
    }
    const QColor ringColour = notTaken ? option.palette.color(QPalette::PlaceholderText) : statusColour;
    // Without this the ring's ellipse would be filled with the veil's brush and tint the gap
    // around the avatar.
    p->setBrush(Qt::NoBrush);
    p->setPen(QPen(ringColour, kRingWidth));
    // The pen is centred on its path, so the path moves in by half its width to keep the stroke
    // inside the ring box.
    p->drawEllipse(ringBox.adjusted(kRingWidth / 2.0, kRingWidth / 2.0, -kRingWidth / 2.0, -kRingWidth / 2.0));

    const QFont name = nameFont(option.font);
    const QFontMetrics nameMetrics(name);
    int y = int(ringBox.bottom()) + kSpacing;
    p->setFont(name);
    p->setPen(option.palette.color(QPalette::Text));
    // Wrapping 8 pixels narrower than the card leaves about 4 pixels free on each side of the
    // centred text.
    const QStringList lines = nameLines(index.data(Qt::DisplayRole).toString(), name, card.width() - 8);
    for (const QString& line : lines) {
        p->drawText(
            QRect(card.left(), y, card.width(), nameMetrics.height()), Qt::AlignHCenter | Qt::AlignVCenter, line);
        y += nameMetrics.height();
    }
    // y has advanced by the lines really drawn, so the caption moves up under a one-line name and
    // the spare height stays at the bottom.
    y += kSpacing;
    const QFont caption = captionFont(option.font);
    p->setFont(caption);
    if (notTaken) {
        p->setPen(Colours::secondary(option.palette));
        p->drawText(QRect(card.left(), y, card.width(), QFontMetrics(caption).height()),
            Qt::AlignHCenter | Qt::AlignVCenter,
            QStringLiteral("—"));
    } else {
        p->setPen(statusColour);
        p->drawText(QRect(card.left(), y, card.width(), QFontMetrics(caption).height()),
            Qt::AlignHCenter | Qt::AlignVCenter,
            index.data(RosterModel::StatusLabelRole).toString());
    }
    p->restore();
}

bool PortraitCardDelegate::helpEvent(
    QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem&, const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid()) {
        return false;
    }
    // An empty help text hides the tooltip, as QToolTip does for an empty string.
    QToolTip::showText(event->globalPos(), PlainToolTip::from(index.data(RosterModel::CardHelpRole).toString()), view);
    return true;
}

/*
 * Paints one attendance row by hand, without the base class's drawing. The fixed parts come first:
 * the symbol box at the left and the status capsule at the right, whose width follows its text.
 * What remains between them is shared by the course name, the owner and, underneath, the session
 * line. `sizeHint` and `paint` use the same fonts and margins, so a change in one needs the
 * matching change in the other.
 */
#include "views/students/StudentAttendanceRowDelegate.h"

#include <QPainter>
#include <QPainterPath>

#include "views/students/StudentAttendanceListModel.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"

using Model = StudentAttendanceListModel;

namespace {

QFont smaller(const QFont& base)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * 0.85);
    return font;
}

} // namespace

QSize StudentAttendanceRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    const QFontMetrics body(option.font);
    const QFontMetrics caption(smaller(option.font));
    // The 8 is the 4 pixels that `paint` trims at the top and again at the bottom. With a body
    // height of 16 and a caption height of 13 the row is 43 high, which leaves 35 for the two text
    // lines.
    return { 320, body.height() + caption.height() + 2 + 4 + 8 };
}

void StudentAttendanceRowDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The view uses one painter for its rows, so pen, font and render hint are restored at the end
    // to keep them out of the next row.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPalette& palette = option.palette;
    if (option.state & QStyle::State_Selected) {
        painter->fillRect(option.rect, Colours::withOpacity(palette.color(QPalette::Highlight), 0.15));
    }
    const QRect box = option.rect.adjusted(8, 4, -8, -4);
    const QColor colour = index.data(Model::StatusColourRole).value<QColor>();

    // Status symbol, centred in 20 points.
    const QRect symbolBox(box.left(), box.top(), 20, box.height());
    // Trims the box to 16 by 16: a box 36 high loses 10 at the top and 10 at the bottom, and 2 on
    // each side of its 20 width.
    Icons::drawn(index.data(Model::SymbolRole).toString(), colour)
        .paint(painter, symbolBox.adjusted(2, (symbolBox.height() - 16) / 2, -2, -(symbolBox.height() - 16) / 2));

    // Status capsule on the right.
    const QFont captionFont = smaller(option.font);
    const QFontMetrics caption(captionFont);
    const QString status = index.data(Model::StatusLabelRole).toString();
    // Leaves 8 pixels on each side of the text. The capsule is measured before the texts because
    // its left edge limits them.
    const int pillWidth = caption.horizontalAdvance(status) + 16;
    const int pillHeight = caption.height() + 6;
    const QRect pill(box.right() - pillWidth, box.center().y() - pillHeight / 2, pillWidth, pillHeight);
    QPainterPath capsule;
    capsule.addRoundedRect(pill, pillHeight / 2.0, pillHeight / 2.0);
    painter->fillPath(capsule, Colours::withOpacity(colour, 0.15));
    painter->setFont(captionFont);
    painter->setPen(colour);
    painter->drawText(pill, Qt::AlignCenter, status);

    // Course, owner, then the session line.
    const int textLeft = symbolBox.right() + 12;
    // The name may take the full width up to here; the owner gets only what the elided name leaves
    // over.
    const int textRight = pill.left() - 12;
    QFont nameFont = option.font;
    nameFont.setWeight(QFont::Medium);
    const QFontMetrics nameMetrics(nameFont);
    const QString name
        = nameMetrics.elidedText(index.data(Model::CourseNameRole).toString(), Qt::ElideRight, textRight - textLeft);
    painter->setFont(nameFont);
    painter->setPen(palette.color(QPalette::Text));
    const QRect nameRect(textLeft, box.top(), textRight - textLeft, nameMetrics.height());
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, name);
    const QString owner = index.data(Model::OwnerTextRole).toString();
    if (!owner.isEmpty()) {
        const int ownerLeft = textLeft + nameMetrics.horizontalAdvance(name) + 6;
        const QRect ownerRect(ownerLeft, box.top(), std::max(0, textRight - ownerLeft), nameMetrics.height());
        painter->setFont(captionFont);
        if (index.data(Model::IsMyCourseRole).toBool()) {
            const QColor blue = Colours::named(Colours::Named::Blue, palette);
            // The badge is 4 taller than the caption text and starts 2 higher, which keeps the
            // text centred on the name line.
            const QRect badge(ownerLeft,
                ownerRect.center().y() - caption.height() / 2 - 2,
                caption.horizontalAdvance(owner) + 12,
                caption.height() + 4);
            QPainterPath path;
            path.addRoundedRect(badge, badge.height() / 2.0, badge.height() / 2.0);
            painter->fillPath(path, Colours::withOpacity(blue, 0.15));
            painter->setPen(blue);
            painter->drawText(badge, Qt::AlignCenter, owner);
        } else {
            painter->setPen(Colours::secondary(palette));
            painter->drawText(ownerRect,
                Qt::AlignLeft | Qt::AlignVCenter,
                caption.elidedText(owner, Qt::ElideRight, ownerRect.width()));
        }
    }
    // Set again because the name font is still active when there was no owner to draw.
    painter->setFont(captionFont);
    painter->setPen(Colours::secondary(palette));
    const QRect subtitleRect(textLeft, nameRect.bottom() + 2, textRight - textLeft, caption.height());
    painter->drawText(subtitleRect,
        Qt::AlignLeft | Qt::AlignVCenter,
        caption.elidedText(index.data(Model::SubtitleRole).toString(), Qt::ElideRight, subtitleRect.width()));
    painter->restore();
}

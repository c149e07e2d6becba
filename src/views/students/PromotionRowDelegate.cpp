/*
 * Lays out, paints and hit-tests the rows of the promotion list, keeping no state of its own:
 * everything is computed from the style option and the index's roles at each call. One layout
 * helper places the element at the right of a row, and the public rect functions build on it.
 * Painting and mouse handling both go through those rect functions, so a click lands on what was
 * drawn. Edits are written to the model under the selected and choice index roles.
 */
#include "views/students/PromotionRowDelegate.h"

#include <algorithm>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "views/students/PromotionListModel.h"
#include "views/style/Colours.h"

namespace {

constexpr int kPromotionInset = 16;
constexpr int kPromotionGap = 6;
constexpr int kPromotionNameGap = 12;
// Besides the height of the group control, this is a lower bound for the content height of a
// proposal row in sizeHint.
constexpr int kPromotionSegmentHeight = 22;

QFont promotionCaption(const QStyleOptionViewItem& option)
{
    QFont font = option.font;
    font.setPointSizeF(font.pointSizeF() * 0.85);
    return font;
}

QFont promotionBadge(const QStyleOptionViewItem& option)
{
    QFont font = option.font;
    font.setPointSizeF(font.pointSizeF() * 0.8);
    font.setWeight(QFont::Medium);
    return font;
}

QFont promotionHeading(const QStyleOptionViewItem& option)
{
    QFont font = option.font;
    font.setWeight(QFont::DemiBold);
    return font;
}

// An option may come without a widget, in which case the application's style is used.
QStyle* promotionStyle(const QStyleOptionViewItem& option)
{
    return option.widget ? option.widget->style() : QApplication::style();
}

QSize promotionIndicator(const QStyleOptionViewItem& option)
{
    QStyle* style = promotionStyle(option);
    return { style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, option.widget),
        style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, option.widget) };
}

QRect promotionCentred(const QRect& row, int left, int width, int height)
{
    // In a row 28 high, an element 22 high starts 3 below the top.
    return { left, row.top() + (row.height() - height) / 2, width, height };
}

// The trailing element of a row, right-aligned at the row's inner edge.
struct PromotionTrailing
{
    QRect picker; // the group control, when the row has one
    QRect text; // "déjà inscrit", "(était …)", the badge or "—"
    // Left edge of the whole trailing element, picker included; paint ends the name before it.
    int left = 0;
};

// The order of the cases is a rule shared with paint: enrolled first, then group choice, then
// badge, then the dash. Each text is measured here with the font paint draws it in, so a change of
// wording, font or order in one place must be made in the other, or the text no longer fits its
// rectangle.
PromotionTrailing promotionTrailing(const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const QRect r = option.rect;
    // QRect::right() is the last pixel inside, hence the + 1, which makes this an exclusive edge.
    // A row at 0 with width 300 gives 284, and a text 60 wide then starts at 224 and ends on pixel
    // 283.
    const int right = r.right() - kPromotionInset + 1;
    PromotionTrailing t;
    if (index.data(PromotionListModel::AlreadyEnrolledRole).toBool()) {
        const QFontMetrics m(promotionCaption(option));
        const int w = m.horizontalAdvance(QStringLiteral("déjà inscrit"));
        t.text = promotionCentred(r, right - w, w, m.height());
    } else if (index.data(PromotionListModel::NeedsGroupChoiceRole).toBool()) {
        const QFontMetrics m(promotionCaption(option));
        const int w = m.horizontalAdvance(index.data(PromotionListModel::WasTextRole).toString());
        t.text = promotionCentred(r, right - w, w, m.height());
        // Three labels give 30 * 4 = 120, so 40 for each segment. PromotionSheet::groupPickerWidth
        // uses the same formula and has to change with it.
        const int pw = 30 * (int(index.data(PromotionListModel::ChoiceLabelsRole).toStringList().size()) + 1);
        // The picker is placed from the left edge of the former group's text, so it moves left as
        // that text gets longer.
        t.picker = promotionCentred(r, t.text.left() - kPromotionGap - pw, pw, kPromotionSegmentHeight);
    } else if (!index.data(PromotionListModel::BadgeTextRole).toString().isEmpty()) {
        const QFontMetrics m(promotionBadge(option));
        // The extra 12 leaves 6 on either side of the centred text for the rounded ends of the
        // capsule.
        const int w = m.horizontalAdvance(index.data(PromotionListModel::BadgeTextRole).toString()) + 12;
        t.text = promotionCentred(r, right - w, w, m.height() + 4);
    } else {
        const QFontMetrics m(option.font);
        const int w = m.horizontalAdvance(QStringLiteral("—"));
        t.text = promotionCentred(r, right - w, w, m.height());
    }
    // A picker that was never set is a default QRect, which is not valid, so the text decides the
    // edge in the other cases.
    t.left = t.picker.isValid() ? t.picker.left() : t.text.left();
    return t;
}

} // namespace

QSize PromotionRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QFontMetrics m(option.font);
    if (index.data(PromotionListModel::HeadingRole).toBool()) {
        return { 2 * kPromotionInset + 100, m.height() + 10 };
    }
    // With a font height of 17 and an indicator of 16, the segment height wins: 22 + 6 = 28. The
    // width below is a fixed figure, not a measure of the name, which paint elides to the room it
    // has.
    const int height = std::max({ m.height(), promotionIndicator(option).height(), kPromotionSegmentHeight }) + 6;
    return { 2 * kPromotionInset + 200, height };
}

QRect PromotionRowDelegate::switchRect(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.data(PromotionListModel::SwitchShownRole).toBool()) {
        return {};
    }
    const QSize size = promotionIndicator(option);
    return promotionCentred(option.rect, option.rect.left() + kPromotionInset, size.width(), size.height());
}

QRect PromotionRowDelegate::pickerRect(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // promotionTrailing does not look for headings and would lay one out like a proposal, so they
    // are turned away here.
    if (index.data(PromotionListModel::HeadingRole).toBool()
        || index.data(PromotionListModel::AlreadyEnrolledRole).toBool()
        || !index.data(PromotionListModel::NeedsGroupChoiceRole).toBool()) {
        return {};
    }
    return promotionTrailing(option, index).picker;
}

QRect PromotionRowDelegate::segmentRect(const QStyleOptionViewItem& option, const QModelIndex& index, int choice) const
{
    const QRect picker = pickerRect(option, index);
    const int count = int(index.data(PromotionListModel::ChoiceLabelsRole).toStringList().size());
    // With no labels, any choice is out of range, so the divisions by count below are never
    // reached with zero.
    if (!picker.isValid() || choice < 0 || choice >= count) {
        return {};
    }
    // Both edges are worked out from the full width, not from a rounded segment width, so
    // neighbours meet without gap or overlap. A width of 150 in 4 puts the edges at 0, 37, 75, 112
    // and 150, and the remainder is spread over the segments.
    const int left = picker.left() + picker.width() * choice / count;
    const int right = picker.left() + picker.width() * (choice + 1) / count;
    return { left, picker.top(), right - left, picker.height() };
}

// Works from back to front: the tint of the current row, the switch, the name, the trailing
// element, then the focus frame. The painter is shared with the other rows, so each way out must
// restore what was saved at the start.
void PromotionRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    const QPalette& palette = option.palette;
    const QColor secondary = Colours::secondary(palette);
    if (index.data(PromotionListModel::HeadingRole).toBool()) {
        painter->setFont(promotionHeading(option));
        painter->setPen(secondary);
        // The 8 above and 2 below take up the 10 that sizeHint adds to a heading, and set the text
        // nearer to the rows under it.
        const QRect text = r.adjusted(kPromotionInset, 8, -kPromotionInset, -2);
        painter->drawText(text,
            Qt::AlignLeft | Qt::AlignVCenter,
            painter->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, text.width()));
        painter->restore();
        return;
    }

    // The view sets this state on the current row only while it has the focus, so the tint and the
    // frame go away when the focus leaves the list.
    const bool current = option.state & QStyle::State_HasFocus;
    if (current) {
        painter->fillRect(r, Colours::withOpacity(palette.color(QPalette::Highlight), 0.15));
    }

    int nameLeft = r.left() + kPromotionInset;
    const QRect box = switchRect(option, index);
    if (box.isValid()) {
        QStyleOptionButton check;
        check.rect = box;
        check.palette = palette;
        check.state = QStyle::State_Enabled
            | (index.data(PromotionListModel::SelectedRole).toBool() ? QStyle::State_On : QStyle::State_Off);
        promotionStyle(option)->drawPrimitive(QStyle::PE_IndicatorCheckBox, &check, painter, option.widget);
        // A switch on pixels 16 to 31 puts the name at 38. Without a switch the name starts at the
        // inset itself.
        nameLeft = box.right() + 1 + kPromotionGap;
    }

    const PromotionTrailing t = promotionTrailing(option, index);
    const bool enrolled = index.data(PromotionListModel::AlreadyEnrolledRole).toBool();
    painter->setFont(option.font);
    painter->setPen(enrolled ? secondary : palette.color(QPalette::Text));
    // In a narrow row the trailing element can reach past the start of the name; the width then
    // stops at 0 instead of going negative.
    const QRect name(nameLeft, r.top(), std::max(0, t.left - kPromotionNameGap - nameLeft), r.height());
    painter->drawText(name,
        Qt::AlignLeft | Qt::AlignVCenter,
        painter->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, name.width()));

    if (enrolled) {
        painter->setFont(promotionCaption(option));
        painter->setPen(secondary);
        painter->drawText(t.text, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("déjà inscrit"));
    } else if (t.picker.isValid()) {
        const QStringList labels = index.data(PromotionListModel::ChoiceLabelsRole).toStringList();
        const int chosen = index.data(PromotionListModel::ChoiceIndexRole).toInt();
        const QColor border = palette.color(QPalette::Mid);
        QPainterPath outline;
        // The half-pixel inset centres the one-pixel outline on whole pixels, which keeps it sharp
        // under antialiasing.
        outline.addRoundedRect(QRectF(t.picker).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        painter->fillPath(outline, palette.color(QPalette::Button));
        painter->setFont(option.font);
        for (int i = 0; i < labels.size(); ++i) {
            const QRect segment = segmentRect(option, index, i);
            if (i == chosen) {
                // The clip keeps the highlight of the first or last segment inside the rounded
                // corners. It has its own save and restore so that it does not cut the separators
                // and labels drawn afterwards.
                painter->save();
                painter->setClipPath(outline);
                painter->fillRect(segment, palette.color(QPalette::Highlight));
                painter->restore();
            } else if (i > 0 && i - 1 != chosen) {
                painter->setPen(border);
                painter->drawLine(segment.topLeft() + QPoint(0, 4), segment.bottomLeft() - QPoint(0, 4));
            }
            painter->setPen(palette.color(i == chosen ? QPalette::HighlightedText : QPalette::ButtonText));
            painter->drawText(segment,
                Qt::AlignCenter,
                painter->fontMetrics().elidedText(labels.at(i), Qt::ElideRight, segment.width() - 2));
        }
        // The outline comes after the segments so that their fill does not cover it.
        painter->setPen(border);
        painter->drawPath(outline);
        painter->setFont(promotionCaption(option));
        painter->setPen(secondary);
        painter->drawText(
            t.text, Qt::AlignLeft | Qt::AlignVCenter, index.data(PromotionListModel::WasTextRole).toString());
    } else if (!index.data(PromotionListModel::BadgeTextRole).toString().isEmpty()) {
        const QColor colour = index.data(PromotionListModel::BadgeColourRole).value<QColor>();
        QPainterPath capsule;
        // A radius of half the height makes both ends semicircles.
        capsule.addRoundedRect(QRectF(t.text), t.text.height() / 2.0, t.text.height() / 2.0);
        painter->fillPath(capsule, Colours::withOpacity(colour, 0.18));
        painter->setFont(promotionBadge(option));
        painter->setPen(colour);
        painter->drawText(t.text, Qt::AlignCenter, index.data(PromotionListModel::BadgeTextRole).toString());
    } else {
        painter->setFont(option.font);
        painter->setPen(secondary);
        painter->drawText(t.text, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("—"));
    }

    if (current) {
        QStyleOptionFocusRect focus;
        focus.rect = r.adjusted(2, 1, -2, -1);
        focus.palette = palette;
        focus.state = QStyle::State_KeyboardFocusChange | QStyle::State_HasFocus;
        promotionStyle(option)->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, option.widget);
    }
    painter->restore();
}

// Returns true when the event fell on the switch or a segment and is used up, false when the row
// has nothing to do with it.
bool PromotionRowDelegate::editorEvent(
    QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    // The press goes on to the list, which makes the row current; the release edits.
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick) {
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) {
        return false;
    }
    const QPoint at = mouse->position().toPoint();
    const QRect box = switchRect(option, index);
    // The switch answers 4 pixels beyond its drawn box on each side, so a 16 by 16 box takes
    // clicks over 24 by 24.
    if (box.isValid() && box.adjusted(-4, -4, 4, 4).contains(at)) {
        // A double click is used up on the same spots but changes nothing, so only releases write
        // to the model.
        if (type == QEvent::MouseButtonRelease) {
            model->setData(
                index, !index.data(PromotionListModel::SelectedRole).toBool(), PromotionListModel::SelectedRole);
        }
        return true;
    }
    const int count = int(index.data(PromotionListModel::ChoiceLabelsRole).toStringList().size());
    for (int i = 0; i < count; ++i) {
        // A row without a picker yields empty rectangles, which contain no point, so labels alone
        // do not make it clickable.
        if (segmentRect(option, index, i).contains(at)) {
            if (type == QEvent::MouseButtonRelease) {
                model->setData(index, i, PromotionListModel::ChoiceIndexRole);
            }
            return true;
        }
    }
    return false;
}

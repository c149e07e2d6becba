/*
 * Draws one roster row and turns clicks and hovering on it into signals and tooltips. statusText
 * decides whether the row shows a dash, a label or nothing; statusRect is measured from that text,
 * and nameRect from the room statusRect leaves. Painting and hit testing both go through these
 * helpers, so a change of font or spacing has to be made there and not in paint alone, or the
 * clickable areas drift away from what is drawn.
 */
#include "views/attendance/RosterRowDelegate.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "views/attendance/AttendanceStatusStyle.h"
#include "views/attendance/RosterModel.h"
#include "views/attendance/StatusPainting.h"
#include "views/style/Colours.h"
#include "views/widgets/PersonAvatarView.h"

namespace {

constexpr int kAvatar = 34;
constexpr int kInset = 12;
constexpr int kGap = 12;

QFont nameFont(const QStyleOptionViewItem& option)
{
    QFont font = option.font;
    font.setWeight(QFont::Medium);
    return font;
}

QFont statusFont(const QStyleOptionViewItem& option)
{
    QFont font = option.font;
    font.setPointSizeF(option.font.pointSizeF() * 0.92);
    return font;
}

} // namespace

QSize RosterRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The least a row needs (the list widens every row to its own width): the avatar, the
    // start of the name and the whole status. Asking for the list's width instead kept
    // the rows as wide as the list once was, under a sideways scroll bar.
    constexpr int shortestName = 60;
    const int status = statusRect(option, index).width();
    // Without a status its part is 0, so the least width is 12 + 34 + 12 + 60 + 12 + 0 + 12 = 142;
    // the height is 44.
    return { kInset + kAvatar + kGap + shortestName + kGap + status + kInset, kAvatar + 6 + 4 };
}

QString RosterRowDelegate::statusText(const QModelIndex& index) const
{
    // Tested first, so the dash is shown even for a student who has an entry.
    if (index.data(RosterModel::NotTakenRole).toBool()) {
        return QStringLiteral("—");
    }
    if (!index.data(RosterModel::StatusRole).isValid()) {
        return {};
    }
    return index.data(RosterModel::StatusLabelRole).toString();
}

QRect RosterRowDelegate::statusRect(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QString text = statusText(index);
    if (text.isEmpty()) {
        // A default QRect is invalid and contains no point: nameRect and paint test isValid(), and
        // the hit tests fail by themselves.
        return {};
    }
    const QFontMetrics metrics(statusFont(option));
    const bool withSymbol = !index.data(RosterModel::NotTakenRole).toBool();
    const int width = metrics.horizontalAdvance(text) + (withSymbol ? metrics.height() + 4 : 0);
    const QRect r = option.rect;
    // As high as the row, so a click above or below the label still counts.
    return { r.right() - kInset - width, r.top(), width, r.height() };
}

QRect RosterRowDelegate::nameRect(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRect r = option.rect;
    const QFontMetrics metrics(nameFont(option));
    const int left = r.left() + kInset + kAvatar + kGap;
    const QRect status = statusRect(option, index);
    // In a row 400 wide starting at 0, the name starts at 58. A status 80 wide starts at 399 - 12
    // - 80 = 307, which leaves the name 307 - 12 - 58 = 237.
    const int limit = (status.isValid() ? status.left() : r.right() - kInset) - kGap - left;
    // The name takes no more than its own width, so the empty space after it does not react to
    // clicks; a row that is too narrow gives 0, not a negative width.
    const int width = std::min(metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()), std::max(0, limit));
    return { left, r.center().y() - metrics.height() / 2, width, metrics.height() };
}

void RosterRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The view uses the same painter for other rows, so the opacity, pen, brush and font set here
    // must be undone by restore().
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (index.data(RosterModel::ArchivedRole).toBool()) {
        p->setOpacity(0.45);
    }
    const QRect r = option.rect;
    const QColor accent = option.palette.color(QPalette::Highlight);
    const QRectF avatar(r.left() + kInset, r.center().y() - kAvatar / 2.0, kAvatar, kAvatar);
    const QVariant photo = index.data(RosterModel::PhotoPathRole);
    PersonAvatarView::paint(p,
        avatar,
        index.data(RosterModel::InitialsRole).toString(),
        Colours::withOpacity(accent, 0.2),
        accent,
        photo.isValid() ? m_portraits.image(photo.toString(), kAvatar) : std::nullopt,
        option.palette.color(QPalette::Mid));

    const QRect name = nameRect(option, index);
    const QFont font = nameFont(option);
    p->setFont(font);
    p->setPen(option.palette.color(QPalette::Text));
    // One pixel more than measured, here and in the drawing rectangle, keeps rounding from eliding
    // a name that just fits.
    const QString shownName
        = QFontMetrics(font).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, name.width() + 1);
    p->drawText(name.adjusted(0, 0, 1, 0), Qt::AlignLeft | Qt::AlignVCenter, shownName);

    const QRect status = statusRect(option, index);
    const QVariant badge = index.data(RosterModel::BadgeTextRole);
    if (badge.isValid()) {
        QFont badgeFont = option.font;
        badgeFont.setPointSizeF(option.font.pointSizeF() * 0.78);
        badgeFont.setWeight(QFont::Medium);
        const QFontMetrics metrics(badgeFont);
        const QString text = badge.toString();
        const int width = metrics.horizontalAdvance(text) + 12;
        const int height = metrics.height() + 4;
        const int left = name.right() + kGap;
        // The badge is drawn whole or not at all. With a name ending at 207 and a status starting
        // at 307, it starts at 219 and must end before 295: a width of 40 fits, one of 80 does
        // not.
        if (left + width < (status.isValid() ? status.left() : r.right()) - kGap) {
            const QRectF pill(left, r.center().y() - height / 2.0, width, height);
            const QColor colour = index.data(RosterModel::BadgeColorRole).value<QColor>();
            p->setPen(Qt::NoPen);
            p->setBrush(Colours::withOpacity(colour, 0.15));
            p->drawRoundedRect(pill, height / 2.0, height / 2.0);
            p->setFont(badgeFont);
            p->setPen(colour);
            p->drawText(pill, Qt::AlignCenter, text);
        }
    }

    if (status.isValid()) {
        p->setFont(statusFont(option));
        if (index.data(RosterModel::NotTakenRole).toBool()) {
            p->setPen(Colours::secondary(option.palette));
            p->drawText(status, Qt::AlignRight | Qt::AlignVCenter, statusText(index));
        } else {
            const auto shown = AttendanceStatus(index.data(RosterModel::ShownStatusRole).toInt());
            StatusPainting::drawLabel(p, status, shown, statusText(index), option.palette);
        }
    }
    p->restore();
}

bool RosterRowDelegate::editorEvent(
    QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonRelease) {
        return false;
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) {
        return false;
    }
    const QString id = index.data(RosterModel::IdRole).toString();
    // The lock is not looked at here, so statusClicked is emitted for a confirmed session too.
    const bool statusShown = !index.data(RosterModel::NotTakenRole).toBool()
        && index.data(RosterModel::StatusRole).isValid() && index.data(RosterModel::EditableRole).toBool();
    if (statusShown && statusRect(option, index).contains(mouse->position().toPoint())) {
        Q_EMIT statusClicked(id);
        return true;
    }
    // When m_nameOpens is off, a click on the name is returned to the view as not handled.
    if (m_nameOpens && nameRect(option, index).contains(mouse->position().toPoint())) {
        Q_EMIT nameClicked(id);
        return true;
    }
    return false;
}

bool RosterRowDelegate::helpEvent(
    QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() == QEvent::ToolTip && statusRect(option, index).contains(event->pos())) {
        const QString help = index.data(RosterModel::StatusHelpRole).toString();
        if (!help.isEmpty()) {
            QToolTip::showText(event->globalPos(), help, view);
            return true;
        }
    }
    // Away from the status, or without a help text, an open tooltip is closed; returning true
    // tells the view that the event is dealt with.
    QToolTip::hideText();
    return true;
}

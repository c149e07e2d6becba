/*
 * Paints the rows of the student list, section headers as well as students, and answers the
 * tooltips of the marks on them. What a row shows comes from the model's roles, and IsHeaderRole
 * decides which of the two kinds it is. For a student, painting and tooltips both start from
 * layoutOf(), so a help answers where its mark is drawn. The badges of the second line are placed
 * one after another while painting; of these, the layout records the group badge, whose position
 * is worked out in both places and must stay equal.
 */
#include "views/students/StudentRowDelegate.h"

#include <QAbstractItemView>

#include <algorithm>

#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include "models/students/StudentEnrollment.h"
#include "views/students/StudentListModel.h"
#include "views/style/Colours.h"
#include "views/style/FocusRing.h"
#include "views/widgets/LocalOnlyBadge.h"
#include "views/widgets/PersonAvatarView.h"
#include "views/widgets/PillColours.h"
#include "views/widgets/PlainToolTip.h"

namespace {

// A student row loses 2 pixels above and below to the content inset, which leaves 44 for the
// 36-pixel avatar. The heights don't follow the font, so a larger one has to fit the same 48.
constexpr int kRowHeight = 48;
constexpr int kHeaderHeight = 30;
constexpr int kAvatar = 36;

struct Badge
{
    QString text;
    QColor colour;
    double opacity;
};

// The badge of a year outcome; a pending year has none, which leaves its place on the line to the
// next badge.
std::optional<Badge> outcomeBadge(EnrollmentOutcome outcome)
{
    switch (outcome) {
    case EnrollmentOutcome::Pending:
        return std::nullopt;
    case EnrollmentOutcome::Passed:
        return Badge { label(outcome), Colours::named(Colours::Named::Green), 0.18 };
    case EnrollmentOutcome::Deferred:
        return Badge { label(outcome), Colours::named(Colours::Named::Orange), 0.18 };
    case EnrollmentOutcome::Failed:
        return Badge { label(outcome), Colours::named(Colours::Named::Red), 0.18 };
    case EnrollmentOutcome::Dropped:
        return Badge { label(outcome), Colours::named(Colours::Named::Grey), 0.18 };
    }
    // Reached by a number that is no outcome, which is possible because paintStudent() casts a
    // plain int from the model.
    return std::nullopt;
}

// Draws a capsule badge at `x`, vertically centred on `centreY`, in the selection's
// colours on a selected row; returns its width.
int drawBadge(QPainter* p, int x, int centreY, const Badge& badge, const QFont& font, const QStyleOptionViewItem& row)
{
    const QFontMetrics m(font);
    // Padding of 6 on each side and 2 above and below. badgeRect() repeats these sums for the
    // tooltip area, so both change together.
    const int w = m.horizontalAdvance(badge.text) + 12;
    const int h = m.height() + 4;
    const QRectF r(x, centreY - h / 2.0, w, h);
    PillColours colours = PillColours::of(badge.colour, badge.opacity, row.state & QStyle::State_Selected, row.palette);
    if (!(row.state & QStyle::State_Selected)) {
        // A dark group colour on a dark list (or a pale one on a light list) would not
        // read on its own tint: the text then takes a shade that does.
        const QColor ground = PillColours::over(colours.fill, row.palette.color(QPalette::Base));
        // The contrast is measured against the fill laid over the list's base, which is what shows
        // behind the text. Text that already reaches 3.0 keeps its own colour.
        if (PillColours::contrast(colours.text, ground) < 3.0) {
            colours.text = PillColours::readableOn(colours.text, ground);
        }
    }
    p->setPen(Qt::NoPen);
    p->setBrush(colours.fill);
    // A radius of half the height makes both ends full half circles.
    p->drawRoundedRect(r, h / 2.0, h / 2.0);
    p->setPen(colours.text);
    p->setFont(font);
    p->drawText(r, Qt::AlignCenter, badge.text);
    return w;
}

// Used for measuring in layoutOf() as well as for drawing; two different fonts would give the
// group badge a help area of another width than its capsule.
QFont badgeFontOf(const QFont& base)
{
    QFont f = base;
    f.setPointSizeF(base.pointSizeF() * 0.8);
    f.setWeight(QFont::Medium);
    return f;
}

// The rectangle drawBadge() fills for the same text, font and place. A text 40 wide in a font 14
// high, centred on 30, gives 52 by 18 with its top at 21.
QRectF badgeRect(int x, int centreY, const QString& text, const QFont& font)
{
    const QFontMetrics m(font);
    const int w = m.horizontalAdvance(text) + 12;
    const int h = m.height() + 4;
    return { double(x), centreY - h / 2.0, double(w), double(h) };
}

} // namespace

// Where a student row's texts and marks stand, as painted and as their helps answer.
struct StudentRowDelegate::Layout
{
    // The row without its margins; the other positions are counted from it.
    QRect content;
    QRectF avatar;
    int textLeft = 0;
    QFont nameFont;
    // Already elided, so it can be shorter than the student's name.
    QString shownName;
    QRect name; // the shown name's own width
    int nameCentre = 0;
    QRectF localOnly; // empty when absent
    // Stays empty when the row has no such mark; an empty rectangle contains no point, so the
    // tooltip test needs no separate flag.
    QRectF path;
    QFont caption;
    // The vertical centre shared by the code and the badges of the second line.
    int lineCentre = 0;
    QRect code;
    // Empty without a group badge, like the path's rectangle.
    QRectF group;
};

// Works out the places from left to right: avatar, name, then the marks that follow the name, and
// below them the code and the group badge. It reads the option and the model without painting, so
// helpAt() can call it outside a paint. Both callers must pass the option of the same row, since
// all places are relative to its rectangle.
StudentRowDelegate::Layout StudentRowDelegate::layoutOf(const QStyleOptionViewItem& option, const QModelIndex& index)
{
    Layout l;
    l.content = option.rect.adjusted(12, 2, -12, -2);
    const QRect& r = l.content;
    l.avatar = QRectF(r.left(), r.center().y() - kAvatar / 2.0, kAvatar, kAvatar);
    // For a row starting at 0 the content starts at 12, the avatar ends at 48 and the texts start
    // at 60.
    l.textLeft = int(l.avatar.right()) + 12;
    l.nameFont = option.font;
    l.nameFont.setWeight(QFont::Medium);
    // A name with a repeat help is set in italics. This comes before the metrics are taken,
    // because the slanted font can have other widths.
    l.nameFont.setItalic(index.data(StudentListModel::RepeatHelpRole).isValid());
    const QFontMetrics nameMetrics(l.nameFont);
    const int nameY = r.top() + 3;
    // The 30 pixels kept free at the end hold the name clear of the at-risk triangle, which begins
    // 15 pixels before the content's right edge.
    const int maxName = r.right() - l.textLeft - 30;
    l.shownName = nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, maxName);
    const int nameWidth = nameMetrics.horizontalAdvance(l.shownName);
    l.name = QRect(l.textLeft, nameY, std::min(maxName, nameWidth), nameMetrics.height());
    // The marks follow the name as shown and close up when one is absent. With the text at 60 and
    // a name 100 wide, the first mark starts at 165; a local-only badge 20 wide moves the path's
    // mark on to 190.
    int x = l.textLeft + nameWidth + 5;
    l.nameCentre = nameY + nameMetrics.height() / 2;
    if (index.data(StudentListModel::LocalOnlyRole).toBool()) {
        const qreal w = LocalOnlyBadge::paintedWidth(PillSize::Small, option.font);
        l.localOnly = QRectF(x, l.nameCentre - 9, w, 18);
        x += qRound(w) + 5;
    }
    if (index.data(StudentListModel::PathRole).toBool()) {
        l.path = QRectF(x, l.nameCentre - 8, 16, 16);
    }
    l.caption = option.font;
    l.caption.setPointSizeF(option.font.pointSizeF() * 0.85);
    const QFontMetrics captionMetrics(l.caption);
    // With the row's content starting at 2, a name 18 high and a caption 14 high, the name starts
    // at 5 and this centre is 5 + 18 + 2 + 7 + 2 = 34.
    l.lineCentre = nameY + nameMetrics.height() + 2 + captionMetrics.height() / 2 + 2;
    const QString code = index.data(StudentListModel::CodeRole).toString();
    l.code = QRect(l.textLeft,
        l.lineCentre - captionMetrics.height() / 2,
        captionMetrics.horizontalAdvance(code) + 2,
        captionMetrics.height());
    const QVariant group = index.data(StudentListModel::GroupBadgeRole);
    if (group.isValid()) {
        // Counted from the code's measured width, not from the slightly wider rectangle above, to
        // agree with the x that paintStudent() starts its badges from.
        l.group = badgeRect(l.textLeft + captionMetrics.horizontalAdvance(code) + 6,
            l.lineCentre,
            group.toString(),
            badgeFontOf(option.font));
    }
    return l;
}

// The help under a point given in the same coordinates as the option's rectangle. The areas are
// tried in turn and the first hit answers, even with an empty text, as for a name that isn't
// repeated.
QString StudentRowDelegate::helpAt(const QStyleOptionViewItem& option, const QModelIndex& index, const QPoint& at)
{
    if (index.data(StudentListModel::IsHeaderRole).toBool()) {
        return index.data(Qt::ToolTipRole).toString();
    }
    // Each mark has its own help: the name's repeated level, the local-only badge, the
    // annual path's mark and the group badge; the rest of the row has none.
    const Layout l = layoutOf(option, index);
    const QPointF point(at);
    if (l.name.contains(at)) {
        return index.data(StudentListModel::RepeatHelpRole).toString();
    }
    if (l.localOnly.contains(point)) {
        return LocalOnlyBadge::toolTipText();
    }
    if (l.path.contains(point)) {
        return index.data(StudentListModel::PathHelpRole).toString();
    }
    if (l.group.contains(point)) {
        return index.data(StudentListModel::GroupBadgeHelpRole).toString();
    }
    return QString();
}

bool StudentRowDelegate::helpEvent(
    QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    // Other help events, and places without a row, keep the standard behaviour.
    if (event->type() != QEvent::ToolTip || !index.isValid()) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    const QString help = helpAt(option, index, event->pos());
    // Hiding the text clears the help of a mark the pointer has just left. Returning true, and not
    // calling the base class, keeps the row's general tooltip from showing in its place.
    if (help.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    QToolTip::showText(event->globalPos(), PlainToolTip::from(help), view);
    return true;
}

QSize StudentRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool header = index.data(StudentListModel::IsHeaderRole).toBool();
    // The width is simply handed back from the option; the height alone depends on the kind of
    // row.
    return { option.rect.width(), header ? kHeaderHeight : kRowHeight };
}

void StudentRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (index.data(StudentListModel::IsHeaderRole).toBool()) {
        paintHeader(painter, option, index);
    } else {
        paintStudent(painter, option, index);
    }
    // Restored before the focus ring is drawn, so the lowered opacity of an archived student
    // doesn't fade the ring.
    painter->restore();
    FocusRing::paintRow(painter, option);
}

// Measures the count first, because the title gets the width that is left. Every section lays out
// its title from the same left inset, with or without a chevron.
void StudentRowDelegate::paintHeader(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRect r = option.rect.adjusted(10, 0, -10, 0);
    const bool collapsed = index.data(StudentListModel::CollapsedRole).toBool();
    const bool searching = index.data(StudentListModel::SearchingRole).toBool();
    const QColor secondary = Colours::secondary(option.palette);
    // The chevron, pointing right while collapsed and down while open.
    if (!searching) {
        // No chevron is drawn during a search. Its place stays reserved by the title's inset of
        // 18, so titles don't jump when a search starts.
        QPainterPath chevron;
        const QPointF c(r.left() + 6, r.center().y() + 0.5);
        if (collapsed) {
            chevron.moveTo(c + QPointF(-2, -4));
            chevron.lineTo(c + QPointF(2, 0));
            chevron.lineTo(c + QPointF(-2, 4));
        } else {
            chevron.moveTo(c + QPointF(-4, -2));
            chevron.lineTo(c + QPointF(0, 2));
            chevron.lineTo(c + QPointF(4, -2));
        }
        p->setPen(QPen(secondary, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // Without this a brush would fill the open path as a triangle.
        p->setBrush(Qt::NoBrush);
        p->drawPath(chevron);
    }
    QFont small = option.font;
    small.setPointSizeF(option.font.pointSizeF() * 0.9);
    // The count shows only while the section is folded.
    const QString count = collapsed ? index.data(StudentListModel::CountLabelRole).toString() : QString();
    const int countWidth = QFontMetrics(small).horizontalAdvance(count);
    QFont bold = option.font;
    bold.setWeight(QFont::DemiBold);
    p->setFont(bold);
    p->setPen(secondary);
    // The title gives way to the count rather than run under it.
    const QRect titleRect = r.adjusted(18, 0, -(countWidth + 8), 0);
    const QString title = index.data(StudentListModel::SectionTitleRole).toString();
    // In a header 280 wide with a count of 20, the title gets 280 - 18 - 28 = 234. The lower bound
    // of 0 covers a list too narrow for both.
    p->drawText(titleRect,
        Qt::AlignVCenter | Qt::AlignLeft,
        QFontMetrics(bold).elidedText(title, Qt::ElideRight, std::max(0, titleRect.width())));
    p->setFont(small);
    p->setPen(secondary);
    p->drawText(r, Qt::AlignVCenter | Qt::AlignRight, count);
}

// Picks the name's and the initials' colours from what lies beneath them. No selection colour
// means the row isn't selected and its ground is the plain base.
StudentRowDelegate::Ink StudentRowDelegate::ink(
    const QPalette& palette, const std::optional<QColor>& selection, bool atRisk)
{
    Ink out;
    const QColor base = palette.color(QPalette::Base);
    // The 0.25 must equal the opacity paintStudent() fills the selection with, or the colours are
    // judged on a ground that isn't the painted one.
    out.ground = selection ? PillColours::over(Colours::withOpacity(*selection, 0.25), base) : base;
    // The at-risk red, and the accent of the initials, darkened or lightened until they
    // read on what lies under them (an orange group's selection, the accent's own tint).
    out.name = atRisk ? PillColours::readableOn(Colours::named(Colours::Named::Red, palette), out.ground)
                      : palette.color(QPalette::Text);
    const QColor accent = palette.color(QPalette::Highlight);
    out.avatarFill = Colours::withOpacity(accent, 0.2);
    // The initials lie on two layers, the avatar's tint over the row's ground, so both are blended
    // before the contrast is judged. The fill itself stays translucent for painting.
    out.initials = PillColours::readableOn(accent, PillColours::over(out.avatarFill, out.ground));
    return out;
}

// Paints from back to front: the selection, then the avatar, the name with its marks, the second
// line and the warning triangle. The selection colour is settled first because ink() needs it to
// choose readable colours.
void StudentRowDelegate::paintStudent(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool archived = index.data(StudentListModel::ArchivedRole).toBool();
    std::optional<QColor> selection;
    if (option.state & QStyle::State_Selected) {
        // One student chosen: the selection takes the colour of the student's class
        // group; several: the accent colour.
        bool alone = false;
        if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget); view && view->selectionModel()) {
            const QItemSelection selection = view->selectionModel()->selection();
            // A selection is a list of ranges: two neighbouring rows can be one range of height 2,
            // and two distant rows are two ranges. One range of height 1 is therefore needed for a
            // single student. Without an item view the accent colour is used.
            alone = selection.size() == 1 && selection.first().height() == 1;
        }
        const QVariant tint = index.data(StudentListModel::GroupBadgeColorRole);
        const QColor highlight = alone && tint.isValid() && index.data(StudentListModel::HasGroupRole).toBool()
            ? tint.value<QColor>()
            : option.palette.color(QPalette::Highlight);
        selection = highlight;
        p->setPen(Qt::NoPen);
        p->setBrush(Colours::withOpacity(highlight, 0.25));
        p->drawRoundedRect(QRectF(option.rect).adjusted(4, 1, -4, -1), 6, 6);
    }
    const bool atRisk = index.data(StudentListModel::AtRiskRole).toBool();
    const Ink colours = ink(option.palette, selection, atRisk);
    // Set after the selection is filled, so an archived row fades its contents but keeps a full
    // highlight.
    p->setOpacity(archived ? 0.45 : 1.0);
    const Layout l = layoutOf(option, index);
    const QRect& r = l.content;
    const QColor accent = option.palette.color(QPalette::Highlight);
    const QVariant photo = index.data(StudentListModel::PhotoPathRole);
    // The initials and their colours are passed along in any case; the image is absent when the
    // model gives no photo path.
    PersonAvatarView::paint(p,
        l.avatar,
        index.data(StudentListModel::InitialsRole).toString(),
        colours.avatarFill,
        colours.initials,
        photo.isValid() ? m_portraits.image(photo.toString(), kAvatar) : std::nullopt,
        option.palette.color(QPalette::Mid));

    p->setFont(l.nameFont);
    p->setPen(colours.name);
    // Drawn in the whole width allowed for a name, not in the tight l.name, which serves the
    // tooltip and could clip a glyph that leans past its measured width.
    p->drawText(QRect(l.textLeft, l.name.top(), r.right() - l.textLeft - 30, l.name.height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        l.shownName);
    const QFont badgeFont = badgeFontOf(option.font);
    if (!l.localOnly.isEmpty()) {
        LocalOnlyBadge::paint(p,
            l.localOnly.left(),
            l.nameCentre,
            PillSize::Small,
            option.font,
            option.palette,
            option.state & QStyle::State_Selected);
    }
    if (!l.path.isEmpty()) {
        // The class group's colour; without a class group, the accent colour.
        const QVariant groupColour = index.data(StudentListModel::GroupBadgeColorRole);
        const QColor c = groupColour.isValid() && index.data(StudentListModel::HasGroupRole).toBool()
            ? groupColour.value<QColor>()
            : accent;
        const QRectF& circle = l.path;
        p->setPen(Qt::NoPen);
        p->setBrush(Colours::withOpacity(c, 0.15));
        p->drawEllipse(circle);
        p->setPen(QPen(c, 1.5));
        // In a 16-pixel circle starting at 0, the stem runs from (8, 13) up to (8, 4) and the
        // branch from (8, 8) to (12, 4), a path that forks.
        p->drawLine(QPointF(circle.center().x(), circle.bottom() - 3), QPointF(circle.center().x(), circle.top() + 4));
        p->drawLine(QPointF(circle.center().x(), circle.center().y()), QPointF(circle.right() - 4, circle.top() + 4));
    }

    // Second line: code and badges.
    const int lineCentre = l.lineCentre;
    const QString code = index.data(StudentListModel::CodeRole).toString();
    p->setFont(l.caption);
    p->setPen(Colours::secondary(option.palette));
    p->drawText(l.code, Qt::AlignLeft | Qt::AlignVCenter, code);
    // Moves on by each badge drawn plus a gap of 6, so an absent one leaves no hole. With the text
    // at 60 and a code 40 wide, the group badge starts at 106; if it is 52 wide, the next starts
    // at 164.
    int x = l.textLeft + QFontMetrics(l.caption).horizontalAdvance(code) + 6;
    const QVariant group = index.data(StudentListModel::GroupBadgeRole);
    if (group.isValid()) {
        x += drawBadge(p,
                 x,
                 lineCentre,
                 Badge { group.toString(), index.data(StudentListModel::GroupBadgeColorRole).value<QColor>(), 0.15 },
                 badgeFont,
                 option)
            + 6;
    }
    if (const auto badge = outcomeBadge(EnrollmentOutcome(index.data(StudentListModel::OutcomeRole).toInt()))) {
        x += drawBadge(p, x, lineCentre, *badge, badgeFont, option) + 6;
    }
    if (archived) {
        drawBadge(p,
            x,
            lineCentre,
            Badge { QStringLiteral("Archivée"), Colours::secondary(option.palette), 0.15 },
            badgeFont,
            option);
    }

    if (atRisk) {
        // The warning triangle at the end of the row.
        const QColor red = Colours::named(Colours::Named::Red, option.palette);
        // Fixed to the row's end, whatever the badges take up. It still falls under the opacity
        // set above, so it is fainter on an archived row.
        const QPointF c(r.right() - 8, r.center().y());
        QPainterPath triangle;
        triangle.moveTo(c + QPointF(0, -7));
        triangle.lineTo(c + QPointF(7, 6));
        triangle.lineTo(c + QPointF(-7, 6));
        triangle.closeSubpath();
        p->setPen(Qt::NoPen);
        p->setBrush(red);
        p->drawPath(triangle);
        // The white exclamation mark goes on after the red fill, which would otherwise cover it.
        // The round cap turns the single point below the stroke into a dot.
        p->setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
        p->drawLine(c + QPointF(0, -3), c + QPointF(0, 1.5));
        p->drawPoint(c + QPointF(0, 4));
    }
}

/*
 * Paints the course rows of the list and answers the tooltips of the small parts drawn inside
 * them. Everything shown comes from the model's roles and two display preferences, laid out from
 * the left edge with marks and pills dropped when the row is too narrow. While painting, the
 * delegate records by course id where it drew the local-only badge and the faces, and helpEvent
 * looks the pointer up in those records. A tooltip on these parts therefore depends on the row
 * having been painted first, in the same viewport coordinates.
 */
#include "views/courses/CourseRowDelegate.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include "models/common/TextRules.h"
#include "models/courses/Course.h"
#include "models/courses/TeacherAvatar.h"
#include "models/programme/AcademicPeriod.h"
#include "platform/Settings.h"
#include "views/courses/CourseListModel.h"
#include "views/courses/RowPainting.h"
#include "views/style/Colours.h"
#include "views/style/FocusRing.h"
#include "views/widgets/LocalOnlyBadge.h"
#include "views/widgets/PersonAvatarView.h"
#include "views/widgets/PlainToolTip.h"

namespace {

QColor typeColour(CourseType type)
{
    switch (type) {
    case CourseType::Atelier:
        return Colours::named(Colours::Named::Indigo);
    case CourseType::Technique:
        return Colours::named(Colours::Named::Blue);
    case CourseType::Theorique:
        break;
    }
    return Colours::named(Colours::Named::Teal);
}

} // namespace

CourseRowDelegate::CourseRowDelegate(Settings& settings, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_settings(settings)
{
}

// With the type preference off, the square shows the start of the code; with it on, the type's two
// letters. The switch has no default, so a number outside the enum also falls through to the code.
QString CourseRowDelegate::squareText(int type, const QString& code, bool iconShowsType)
{
    if (iconShowsType) {
        switch (CourseType(type)) {
        case CourseType::Atelier:
            return QStringLiteral("AT");
        case CourseType::Technique:
            return QStringLiteral("TC");
        case CourseType::Theorique:
            return QStringLiteral("TH");
        }
    }
    return TextRules::leadingGraphemes(code, 2);
}

QSize CourseRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // No width of its own: the list gives every row the width of its viewport. The
    // width of the rect asked about would keep the rows as wide as they were before a
    // scroll bar took its room, their right end under it.
    Q_UNUSED(option);
    // Paint reads the same team preference with the same default. Key and default have to stay
    // equal in both, or a team line would be drawn in a row of 46 that has no height for it.
    if (index.data(CourseListModel::IsHeaderRole).toBool()) {
        return { 0, 30 };
    }
    const bool team = m_settings.boolValue(QStringLiteral("preferences.showTeacherInCourseList"), false);
    return { 0, team ? 64 : 46 };
}

void CourseRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Drawn before the header test, so that header rows get it too.
    FocusRing::paintRow(painter, option);
    if (index.data(CourseListModel::IsHeaderRole).toBool()) {
        return; // the header widget placed over the row draws it
    }
    // The style draws only the row's panel, such as the selection background. Text and icon are
    // emptied because the delegate lays out its own.
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    base.text.clear();
    base.icon = {};
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &base, painter, option.widget);

    // The view shares one painter between rows, so the fonts and pens set below are undone by the
    // restore at the end.
    painter->save();
    const QRectF r = QRectF(option.rect).adjusted(10, 2, -10, -2);
    const bool showTeacher = m_settings.boolValue(QStringLiteral("preferences.showTeacherInCourseList"), false);
    const bool iconShowsType = m_settings.boolValue(QStringLiteral("preferences.courseIconShowsType"), false);
    const QString code = index.data(CourseListModel::CodeRole).toString();
    const int type = index.data(CourseListModel::TypeRole).toInt();

    // Centred on the row: in a row of 46 starting at 0 the centre is 23, so the square runs from 7
    // to 39.
    const QRectF square(r.left(), r.center().y() - 16, 32, 32);
    const QColor fill = Colours::fromHex(index.data(CourseListModel::ColorRole).toString())
                            .value_or(Colours::named(Colours::Named::Blue));
    RowPainting::badge(painter, square, 6, fill, squareText(type, code, iconShowsType), 10 * 0.75);

    const qreal x0 = square.right() + 12;
    QFont nameFont = QGuiApplication::font();
    nameFont.setWeight(QFont::Medium);
    const QFontMetricsF nameMetrics(nameFont);
    const QFont caption = RowPainting::captionFont();
    const QFontMetricsF captionMetrics(caption);
    // Height of the whole text block, used to centre it. With a name of 16 and a caption of 13 it
    // is 16 + 3 + 17 = 36, or 55 with the team line; in a row of 46 the block then starts at 23 -
    // 18 = 5. The steps added to y further down have to match these numbers.
    const qreal lines = nameMetrics.height() + 3 + captionMetrics.height() + 4 + (showTeacher ? 3 + 16 : 0);
    qreal y = r.center().y() - lines / 2;
    const bool isSelected = option.state & QStyle::State_Selected;
    const QColor secondary = isSelected ? option.palette.highlightedText().color() : Colours::secondary(option.palette);
    const bool selected = option.state & QStyle::State_Selected;
    const QColor primary = selected ? option.palette.highlightedText().color() : option.palette.text().color();

    // Name line. The name has the room first: the marks after it go when the room
    // left would cut it, so that a narrow list still shows a name whole or its first words.
    painter->setFont(nameFont);
    painter->setPen(primary);
    const QString name = index.data(Qt::DisplayRole).toString();
    const bool localOnly = index.data(CourseListModel::LocalOnlyRole).toBool();
    const bool ended = index.data(CourseListModel::EndedRole).toBool();
    const QString endedText = QStringLiteral("(suppléance terminée)");
    const qreal localWidth = localOnly ? LocalOnlyBadge::paintedWidth(PillSize::Small, option.font) + 6 : 0;
    const qreal endedWidth = ended ? captionMetrics.horizontalAdvance(endedText) + 2 : 0;
    // Held at 0 so that a list narrower than the square gives no negative widths.
    const qreal room = std::max<qreal>(r.right() - x0, 0);
    const qreal fullName = nameMetrics.horizontalAdvance(name);
    bool showLocal = localOnly;
    bool showEnded = ended;
    // The ended mark goes first, then the local-only badge. With a room of 200, a name of 120, a
    // badge of 50 and an ended text of 110, all need 286, so the ended text is dropped; the
    // remaining 176 fit and the badge stays. With a room of 160 the badge goes too.
    if (fullName + 6 + localWidth + endedWidth > room) {
        showEnded = false;
    }
    if (fullName + 6 + (showEnded ? endedWidth : 0) + localWidth > room) {
        showLocal = false;
    }
    const qreal marks = (showLocal ? localWidth : 0) + (showEnded ? endedWidth : 0);
    // A mark survives only if the full name fits beside it, so the name is shortened only when no
    // mark is left.
    const qreal nameWidth = std::min(fullName, room - (marks > 0 ? marks + 6 : 0));
    painter->drawText(QRectF(x0, y, nameWidth + 1, nameMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        nameMetrics.elidedText(name, Qt::ElideRight, nameWidth + 1));
    qreal x = x0 + nameWidth + 6;
    const qreal nameCentre = y + nameMetrics.height() / 2;
    const QString courseId = index.data(CourseListModel::IdRole).toString();
    if (showLocal) {
        const qreal width
            = LocalOnlyBadge::paint(painter, x, nameCentre, PillSize::Small, option.font, option.palette, selected);
        // Kept for helpEvent, before x moves past the badge. The other branch removes the record,
        // so a row that no longer shows the badge does not keep answering with its tooltip.
        m_localBadges.insert(courseId, QRectF(x, y, width, nameMetrics.height()));
        x += width + 6;
    } else {
        m_localBadges.remove(courseId);
    }
    if (showEnded) {
        painter->setFont(caption);
        painter->setPen(secondary);
        painter->drawText(QRectF(x, y, endedWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, endedText);
    }
    y += nameMetrics.height() + 3;

    // Code line.
    const qreal codeCentre = y + (captionMetrics.height() + 4) / 2;
    painter->setFont(caption);
    painter->setPen(secondary);
    const qreal codeWidth = std::min(captionMetrics.horizontalAdvance(code), room);
    painter->drawText(QRectF(x0, y, codeWidth + 2, captionMetrics.height() + 4),
        Qt::AlignLeft | Qt::AlignVCenter,
        captionMetrics.elidedText(code, Qt::ElideRight, codeWidth + 2));
    x = x0 + codeWidth + 6;
    // The pills go, the type's last, when the line has no room for them.
    const QString periodName = index.data(CourseListModel::PeriodNameRole).toString();
    const QString typeName = label(CourseType(type));
    const qreal typeWidth = RowPainting::pillWidth(typeName);
    const qreal periodWidth = periodName.isEmpty() ? 0 : RowPainting::pillWidth(periodName) + 6;
    // The type is tested alone and the period against what is left. From x = 150 with the right
    // edge at 250, a type of 60 ends at 210 and is shown; a period of 50, gap included, would
    // bring the line to 260 and is dropped.
    const bool showType = x + typeWidth <= r.right();
    const bool showPeriod = !periodName.isEmpty() && x + periodWidth + (showType ? typeWidth : 0) <= r.right();
    if (showPeriod) {
        // Q2 is orange and any other period blue. The 0 that the model gives for an unknown period
        // is not read here, since showPeriod needs a name.
        const bool q2 = PeriodType(index.data(CourseListModel::PeriodTypeRole).toInt()) == PeriodType::Q2;
        x += RowPainting::pill(painter,
                 x,
                 codeCentre,
                 periodName,
                 Colours::named(q2 ? Colours::Named::Orange : Colours::Named::Blue),
                 0.15,
                 selected)
            + 6;
    }
    if (showType) {
        RowPainting::pill(painter, x, codeCentre, typeName, typeColour(CourseType(type)), 0.15, selected);
    }
    y += captionMetrics.height() + 4 + 3;

    // Team line.
    if (showTeacher) {
        const auto avatars = index.data(CourseListModel::AvatarsRole).value<QList<TeacherAvatar>>();
        const qreal size = 16;
        x = x0;
        const QColor mint = Colours::withOpacity(Colours::named(Colours::Named::Mint), 0.8);
        // Refilled at each paint of the team line, so the hit areas follow the row when it moves
        // or its team changes.
        QList<Face>& faces = m_faces[courseId];
        faces.clear();
        // At most three faces are drawn, each 11.2 after the one before and so overlapping it by
        // 4.8. After the third, x is 33.6 from the start; the 4.8 added below brings it to 38.4,
        // the right edge of that face. With five teachers "+2" follows, 7 further on.
        for (int i = 0; i < std::min<qsizetype>(3, avatars.size()); ++i) {
            const TeacherAvatar& avatar = avatars.at(i);
            const QRectF face(x, y, size, size);
            PersonAvatarView::paint(painter,
                face,
                avatar.initials,
                mint,
                Qt::white,
                avatar.photoPath ? m_portraits.image(*avatar.photoPath, int(size)) : std::nullopt,
                option.palette.window().color());
            faces.append({ face, avatar.name });
            x += size * 0.7;
        }
        if (!avatars.isEmpty()) {
            x += size * 0.3;
        }
        if (avatars.size() > 3) {
            QFont more = QGuiApplication::font();
            more.setPointSizeF(9 * 0.75);
            more.setWeight(QFont::DemiBold);
            painter->setFont(more);
            painter->setPen(secondary);
            const QString plus = QStringLiteral("+%1").arg(avatars.size() - 3);
            x += 7;
            painter->drawText(QRectF(x, y, 30, size), Qt::AlignLeft | Qt::AlignVCenter, plus);
            x += QFontMetricsF(more).horizontalAdvance(plus) + 2;
        }
        // Without avatars there is no gap, and the team text starts level with the name.
        x += avatars.isEmpty() ? 0 : 6;
        painter->setFont(caption);
        painter->setPen(secondary);
        const QString line = index.data(CourseListModel::TeacherLineRole).toString();
        painter->drawText(QRectF(x, y, r.right() - x, size),
            Qt::AlignLeft | Qt::AlignVCenter,
            captionMetrics.elidedText(line, Qt::ElideRight, r.right() - x));
    }
    painter->restore();
}

// Tries the badge, then the faces, and leaves everything else to the base class. A course with no
// record, like a header with its empty id, finds nothing and ends there as well.
bool CourseRowDelegate::helpEvent(
    QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event && event->type() == QEvent::ToolTip && index.isValid()) {
        const QString courseId = index.data(CourseListModel::IdRole).toString();
        if (const auto badge = m_localBadges.constFind(courseId);
            badge != m_localBadges.constEnd() && badge->contains(event->pos())) {
            QToolTip::showText(event->globalPos(), LocalOnlyBadge::toolTipText(), view);
            return true;
        }
        const QList<Face> faces = m_faces.value(courseId);
        // The later face lies over the earlier one.
        for (auto it = faces.crbegin(); it != faces.crend(); ++it) {
            if (it->rect.contains(event->pos())) {
                QToolTip::showText(event->globalPos(), PlainToolTip::from(it->name), view);
                return true;
            }
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

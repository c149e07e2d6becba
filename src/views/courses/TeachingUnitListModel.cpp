/*
 * Turns groups of teaching units into a flat list of rows and paints the unit rows. The model
 * keeps the groups, the courses and a table of entries that maps each row to a group and, for unit
 * rows, to a position in it; lookups by row go through that table. The delegate reads what it
 * draws through the model's roles, and counts and credits are computed from the courses when
 * asked. While painting, it records where each option pill landed, and the tooltip handler later
 * compares the mouse position with those areas.
 */
#include "views/courses/TeachingUnitListModel.h"

#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include "models/courses/TeachingUnitCodes.h"
#include "models/programme/BranchCatalog.h"
#include "views/courses/RowPainting.h"
#include "views/style/Colours.h"
#include "views/style/FocusRing.h"
#include "views/widgets/PlainToolTip.h"
#include "views/widgets/TestId.h"

// Replaces everything in one reset, because the entries are positions into the groups and would
// point at wrong units if either changed alone. An expanded group of two units followed by a
// collapsed one gives {0,-1}, {0,0}, {0,1}, {1,-1}: four rows, with -1 marking a header.
void TeachingUnitListModel::setContent(QList<Group> groups, QList<Course> courses)
{
    beginResetModel();
    m_groups = std::move(groups);
    m_courses = std::move(courses);
    m_entries.clear();
    for (int g = 0; g < m_groups.size(); ++g) {
        m_entries.append({ g, -1 });
        if (!m_groups.at(g).collapsed) {
            for (int u = 0; u < m_groups.at(g).units.size(); ++u) {
                m_entries.append({ g, u });
            }
        }
    }
    endResetModel();
}

// A flat list has no children, so a valid parent has no rows.
int TeachingUnitListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

Qt::ItemFlags TeachingUnitListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    // Headers are enabled but not selectable, which keeps the selection on units.
    return m_entries.at(index.row()).unit < 0 ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// Searches the visible rows only: a unit inside a collapsed group has no entry and gives -1, just
// like an unknown id.
int TeachingUnitListModel::rowOf(const QString& unitId) const
{
    for (int row = 0; row < m_entries.size(); ++row) {
        const Entry& e = m_entries.at(row);
        if (e.unit >= 0 && m_groups.at(e.group).units.at(e.unit).id == unitId) {
            return row;
        }
    }
    return -1;
}

QList<Course> TeachingUnitListModel::unitCourses(const QString& unitId, const QList<Course>& courses)
{
    QList<Course> out;
    for (const Course& course : courses) {
        if (course.teachingUnitId == unitId) {
            out.append(course);
        }
    }
    return out;
}

int TeachingUnitListModel::totalEcts(const QList<Course>& courses)
{
    int total = 0;
    for (const Course& course : courses) {
        // A course without credits counts as 0, so courses of 5, none and 3 total 8.
        total += course.ects.value_or(0);
    }
    return total;
}

QVariant TeachingUnitListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size()) {
        return {};
    }
    const Entry& e = m_entries.at(index.row());
    const Group& group = m_groups.at(e.group);
    // Headers answer from the group alone and leave here, since the unit lookup below needs a
    // position of 0 or more.
    if (e.unit < 0) {
        switch (role) {
        case IsHeaderRole:
            return true;
        case Qt::DisplayRole:
        case TitleRole:
            return group.title;
        case TestIdRole:
            return TestId::id({ QStringLiteral("units"),
                QStringLiteral("list"),
                QStringLiteral("group"),
                group.level ? StudyLevels::rawText(*group.level) : QStringLiteral("none") });
        case CountLabelRole:
            // Counts the units of the group whether or not they are shown. French keeps the
            // singular below 2, hence "0 unité" and "1 unité", then "2 unités".
            return QStringLiteral("%1 %2")
                .arg(group.units.size())
                .arg(group.units.size() < 2 ? QStringLiteral("unité") : QStringLiteral("unités"));
        case CollapsedRole:
            return group.collapsed;
        case IdRole:
            return QString();
        default:
            return {};
        }
    }
    const TeachingUnit& unit = group.units.at(e.unit);
    switch (role) {
    case IsHeaderRole:
        return false;
    case IdRole:
        return unit.id;
    case TestIdRole:
        return TestId::id({ QStringLiteral("units.list.row"), unit.id });
    case Qt::DisplayRole:
        return unit.code + QStringLiteral(" — ") + unit.name;
    case CodeRole:
        return unit.code;
    case ArchivedRole:
        return unit.isArchived;
    case LevelRole:
        return unit.studyLevel ? StudyLevels::rawText(*unit.studyLevel) : QString();
    // With a branch, the pill is its code followed by the level's digit, if there is a level: "GR"
    // and 2 make "GR2". Without a branch it shows the level's title instead, and it is empty only
    // when the unit has neither.
    case OptionPillRole:
        if (unit.branch) {
            return BranchCatalog::current().info(unit.branch->number).code
                + (unit.studyLevel ? QString::number(StudyLevels::digit(*unit.studyLevel)) : QString());
        }
        return unit.studyLevel ? StudyLevels::sectionTitle(*unit.studyLevel) : QString();
    case OptionColourRole:
        if (unit.branch) {
            // A catalogue colour that cannot be read gives way to the fallback colour, and grey
            // stands behind that one.
            return Colours::fromHex(BranchCatalog::current().info(unit.branch->number).color)
                .value_or(Colours::fromHex(Colours::fallbackHex(), Colours::named(Colours::Named::Grey)));
        }
        return TeachingUnitRowDelegate::levelColour(unit.studyLevel);
    case OptionHelpRole:
        if (unit.branch) {
            const QString label = BranchCatalog::current().info(unit.branch->number).label;
            return unit.studyLevel ? label + QStringLiteral(" — ") + StudyLevels::sectionTitle(*unit.studyLevel)
                                   : label;
        }
        // A pill that shows only the level already spells it out, so it has no help text.
        return {};
    case CourseCountRole:
        // Each request scans the whole course list, and so does the credits role below; painting
        // one row therefore costs two scans.
        return int(unitCourses(unit.id, m_courses).size());
    case EctsRole:
        return totalEcts(unitCourses(unit.id, m_courses));
    default:
        return {};
    }
}

// An empty optional equals no level, so a unit without a level falls through to teal, as does any
// level other than the two tested.
QColor TeachingUnitRowDelegate::levelColour(const std::optional<StudyLevel>& level)
{
    if (level == StudyLevel::Bac1) {
        return Colours::named(Colours::Named::Blue);
    }
    if (level == StudyLevel::Bac3) {
        return Colours::named(Colours::Named::Orange);
    }
    return Colours::named(Colours::Named::Teal);
}

QSize TeachingUnitRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // No width of its own: the list gives every row the width of its viewport. The width
    // of the rect asked about would keep the rows as wide as the list was before the
    // window or a scroll bar narrowed it, their right end cut.
    Q_UNUSED(option);
    // Headers are 30 high and units 46; the vertical offsets in `paint` are centred on the row and
    // have to fit that height.
    return { 0, index.data(TeachingUnitListModel::IsHeaderRole).toBool() ? 30 : 46 };
}

void TeachingUnitRowDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // A header gets only its focus ring from this delegate; returning here also comes before the
    // painter's state is saved, so save and restore stay paired.
    if (index.data(TeachingUnitListModel::IsHeaderRole).toBool()) {
        FocusRing::paintRow(painter, option);
        return;
    }
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    // Only the panel behind the row is drawn by the style, which shows selection and hover; the
    // text is drawn by hand further down.
    base.text.clear();
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &base, painter, option.widget);
    painter->save();
    // The inset leaves 42 of the 46 pixels, so the 32 pixel badge, centred, has 5 above and below
    // it inside this area.
    const QRectF r = QRectF(option.rect).adjusted(10, 2, -10, -2);
    const bool archived = index.data(TeachingUnitListModel::ArchivedRole).toBool();
    const QColor secondary = Colours::secondary(option.palette);
    const auto level = StudyLevels::fromRaw(index.data(TeachingUnitListModel::LevelRole).toString());
    const QColor fill = archived ? Colours::withOpacity(secondary, 0.4) : levelColour(level);
    RowPainting::badge(painter,
        QRectF(r.left(), r.center().y() - 16, 32, 32),
        6,
        fill,
        TeachingUnitCodes::digits(index.data(TeachingUnitListModel::CodeRole).toString()),
        9 * 0.75);

    const qreal x0 = r.left() + 32 + 12;
    QFont title = option.font;
    title.setWeight(QFont::Medium);
    const QFontMetricsF titleMetrics(title);
    const QFont caption = RowPainting::captionFont();
    const QFontMetricsF captionMetrics(caption);
    // Centres both lines as one block: title, a gap of 3, then the caption line with 4 extra for
    // the pill's height. With a title of 16 and a caption of 12 the block is 35 high and starts
    // 17.5 above the centre.
    const qreal top = r.center().y() - (titleMetrics.height() + 3 + captionMetrics.height() + 4) / 2;
    painter->setFont(title);
    const bool selected = option.state & QStyle::State_Selected;
    // Selection wins over the archived grey, as the text must stay readable on the highlight.
    painter->setPen(selected ? option.palette.highlightedText().color()
            : archived       ? secondary
                             : option.palette.text().color());
    const QString text = index.data(Qt::DisplayRole).toString();
    // Keeps 80 pixels free on the right, where the archived tag goes. In a row 300 wide starting
    // at 0, the text begins at 54 and the area ends at 290, so the title gets at most 156 before
    // it is elided; the tag then starts at 216, right after the text.
    const qreal textWidth = std::min(titleMetrics.horizontalAdvance(text), r.right() - x0 - 80);
    painter->drawText(QRectF(x0, top, textWidth + 1, titleMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        titleMetrics.elidedText(text, Qt::ElideRight, textWidth + 1));
    if (archived) {
        RowPainting::pill(painter,
            x0 + textWidth + 6,
            top + titleMetrics.height() / 2,
            QStringLiteral("Archivée"),
            secondary,
            0.15,
            selected);
    }
    const qreal y = top + titleMetrics.height() + 3;
    const qreal centre = y + (captionMetrics.height() + 4) / 2;
    qreal x = x0;
    const QString pill = index.data(TeachingUnitListModel::OptionPillRole).toString();
    const QString unitId = index.data(TeachingUnitListModel::IdRole).toString();
    if (!pill.isEmpty()) {
        const qreal width = RowPainting::pill(painter,
            x,
            centre,
            pill,
            index.data(TeachingUnitListModel::OptionColourRole).value<QColor>(),
            0.12,
            selected);
        const qreal height = captionMetrics.height() + 4;
        // Stored in the same coordinates as the row's rectangle, for `helpEvent` to test. A
        // repaint overwrites the unit's former area, so the entry follows scrolling and resizing.
        m_pills.insert(unitId, QRectF(x, centre - height / 2, width, height));
        x += width + 6;
    } else {
        // A unit that lost its pill must not keep an area that would still answer the mouse.
        m_pills.remove(unitId);
    }
    painter->setFont(caption);
    painter->setPen(selected ? option.palette.highlightedText().color() : secondary);
    const QString count = QStringLiteral("%1 cours").arg(index.data(TeachingUnitListModel::CourseCountRole).toInt());
    painter->drawText(QRectF(x, y, captionMetrics.horizontalAdvance(count) + 2, captionMetrics.height() + 4),
        Qt::AlignLeft | Qt::AlignVCenter,
        count);
    x += captionMetrics.horizontalAdvance(count) + 6;
    const int ects = index.data(TeachingUnitListModel::EctsRole).toInt();
    // A total of 0 draws neither the dot nor the credits pill, so the line ends after the number
    // of courses.
    if (ects >= 1) {
        painter->drawText(
            QRectF(x, y, 10, captionMetrics.height() + 4), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("·"));
        x += captionMetrics.horizontalAdvance(QStringLiteral("·")) + 6;
        RowPainting::pill(painter,
            x,
            centre,
            QStringLiteral("%1 ECTS").arg(ects),
            Colours::named(Colours::Named::Teal),
            0.15,
            selected);
    }
    painter->restore();
}

// Shows the help only over the pill itself, using the area kept by the last `paint` of that unit.
// Headers and units without a recorded pill, as well as pills without a help text, go on to the
// default handling.
bool TeachingUnitRowDelegate::helpEvent(
    QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event && event->type() == QEvent::ToolTip && index.isValid()) {
        const auto pill = m_pills.constFind(index.data(TeachingUnitListModel::IdRole).toString());
        const QString help = index.data(TeachingUnitListModel::OptionHelpRole).toString();
        if (pill != m_pills.constEnd() && pill->contains(event->pos()) && !help.isEmpty()) {
            QToolTip::showText(event->globalPos(), PlainToolTip::from(help), view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

/*
 * Shows one slot of the week grid as a button painted by hand. The block holds no slot of its own:
 * it keeps the grid and an index, and reads the slot, its teachers, its dimming and its menu from
 * the grid when needed, so the index must stay valid in the grid's list for as long as the block
 * lives. Mouse clicks and Return both end in the grid's open callback, for editable blocks only.
 * Painting runs from top to bottom with a moving y: the code with faces and pills, then the name,
 * the times and the room.
 */
#include "views/timetable/WeekGridBlock.h"

#include <algorithm>

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

#include "models/programme/BranchCatalog.h"
#include "models/programme/StudyLevel.h"
#include "services/courses/CoursesViewModel.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/style/TextStyles.h"
#include "views/timetable/ScheduleTexts.h"
#include "views/timetable/WeekGridView.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/CohortPills.h"
#include "views/widgets/ElidedLines.h"
#include "views/widgets/PersonAvatarView.h"
#include "views/widgets/PillColours.h"
#include "views/widgets/PlainToolTip.h"
#include "views/widgets/TestId.h"

namespace {

constexpr int blockFaceSize = 22;
constexpr double faceSpacing = 2.0;

// Gathers level and options from the slot's course and the subgroup from the slot itself, then
// lets CohortPills turn them into pills. If the store no longer has the course, level and options
// stay unset but the subgroup is still passed. Without a store, or when the grid wants no pills
// for this slot, the list is empty.
QList<CohortPills::Pill> blockPillsOf(
    const WeekGridView& grid, CoursesViewModel* courses, const GridSlot& slot, const QPalette& palette)
{
    if (!courses || !grid.hasPills(slot)) {
        return {};
    }
    CohortPills::Cohort cohort;
    for (const Course& course : courses->courses()) {
        if (course.id != slot.slot.courseId) {
            continue;
        }
        const auto unit = courses->teachingUnit(course.teachingUnitId);
        // A course whose teaching unit is not found, or has no level, keeps its options and simply
        // has no level.
        if (unit && unit->studyLevel) {
            cohort.level = StudyLevels::digit(*unit->studyLevel);
        }
        for (const CourseBranch& branch : courses->courseBranchesByCourseId().value(course.id)) {
            cohort.optionNumbers.append(branch.branchId);
        }
        break;
    }
    if (slot.slot.classGroup) {
        cohort.subgroupRaw = slot.slot.classGroup->rawValue();
    }
    return CohortPills::pillsFor(
        cohort,
        [](int number) -> std::optional<CohortPills::OptionInfo> {
            const BranchInfo info = BranchCatalog::current().info(number);
            return CohortPills::OptionInfo { info.code, info.label, info.color };
        },
        palette);
}

} // namespace

// Editability is asked once here and kept, so a later change of rights shows only on a newly built
// block. The index must already be valid in the grid's list.
WeekGridBlock::WeekGridBlock(WeekGridView& grid, qsizetype index, QWidget* parent)
    : QAbstractButton(parent)
    , m_grid(grid)
    , m_index(index)
    , m_editable(grid.isEditable(grid.gridSlots().at(index)))
{
    const GridSlot& slot = gridSlot();
    TestId::set(this, { QStringLiteral("schedule.grid.slot"), slot.slot.id });
    setToolTip(PlainToolTip::from(m_grid.toolTipOf(slot)));
    setAccessibleName(m_grid.toolTipOf(slot));
    setFocusPolicy(Qt::StrongFocus);
    // A read-only block gets no click handler or pointer cursor, but it still takes the focus and
    // opens its context menu.
    if (m_editable) {
        ClickableCursor::apply(this);
        connect(this, &QAbstractButton::clicked, this, &WeekGridBlock::onClicked);
    }
}

// The reference points into the grid's list, so it must not be kept across anything that may
// rebuild the grid.
const GridSlot& WeekGridBlock::gridSlot() const
{
    return m_grid.gridSlots().at(m_index);
}

void WeekGridBlock::onClicked()
{
    if (m_editable && m_grid.m_callbacks.onOpen) {
        // The callback may rebuild the grid, which deletes this block: it gets a copy.
        const GridSlot slot = gridSlot();
        m_grid.m_callbacks.onOpen(slot);
    }
}

void WeekGridBlock::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu's parent is the grid, not this block, so it survives if the block is deleted while
    // it is open. popup() returns at once, and the menu deletes itself on closing.
    QMenu* menu = m_grid.menuFor(gridSlot(), &m_grid);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // A request from the keyboard has no meaningful pointer position, so the menu opens at the
    // block's centre.
    const QPoint at = event->reason() == QContextMenuEvent::Mouse ? event->globalPos() : mapToGlobal(rect().center());
    menu->popup(at);
}

void WeekGridBlock::keyPressEvent(QKeyEvent* event)
{
    // QAbstractButton handles Space by itself; Return and Enter are added here. The click may
    // delete this block through the callback, so nothing may use it afterwards.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_editable) {
        click();
        return;
    }
    if (event->key() == Qt::Key_F10 && event->modifiers() & Qt::ShiftModifier) {
        // Shift+F10 is turned into a context menu event with the keyboard reason, which sends it
        // down the same path as a right click.
        QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, rect().center(), mapToGlobal(rect().center()));
        contextMenuEvent(&menuEvent);
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void WeekGridBlock::paintEvent(QPaintEvent*)
{
    const GridSlot& slot = gridSlot();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = Colours::fromHex(slot.courseColor, palette().color(QPalette::Highlight));
    const bool dimmed = m_grid.isDimmed(slot);
    // The half-pixel inset keeps the outline inside the widget's edges.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(frame, 5, 5);
    // The clip trims whatever is drawn later to the rounded corners, including the square coloured
    // strip on the left and the outer half of the focus outline.
    painter.setClipPath(shape);
    const QColor blockFill = Colours::withOpacity(colour, dimmed ? 0.07 : 0.18);
    // The card is laid on the grid's own ground first: the hour lines under it stay hidden.
    const QWidget* ground = parentWidget() ? parentWidget() : this;
    painter.fillPath(shape, ground->palette().color(ground->backgroundRole()));
    painter.fillPath(shape, blockFill);
    if (!dimmed) {
        painter.fillRect(QRectF(0, 0, 3, height()), colour);
    }
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawPath(shape);
    }
    // Set after the fills and the focus outline, so on a dimmed block only the content fades; the
    // fill already has its own weaker opacity.
    painter.setOpacity(dimmed ? 0.7 : 1.0);

    // The wider left margin keeps the text clear of the 3-pixel strip.
    const QRectF content = QRectF(rect()).adjusted(7, 4, -4, -4);
    double y = content.top();
    // The header row: the code, bold, then the faces of the course's teachers side by side
    // at the top right when both fit on the line; on a narrower block the faces are left
    // out, never drawn over the code or over one another.
    QFont codeFont = font();
    codeFont.setPointSizeF(codeFont.pointSizeF() * 0.9);
    codeFont.setBold(true);
    // A code wider than a narrow block is drawn a little smaller, down to three quarters,
    // and only then elided: never cut without its mark.
    const double fullCode = QFontMetricsF(codeFont).horizontalAdvance(slot.courseCode);
    // For a width of 60, a code of 75 is scaled by 60 / 75 = 0.8 and fits; a code of 120 would
    // need 0.5, is held at 0.75 and gets elided below. Testing for more than zero avoids dividing
    // by an empty code's width when the block is too small to have any content width.
    if (fullCode > content.width() && fullCode > 0) {
        codeFont.setPointSizeF(codeFont.pointSizeF() * std::max(0.75, content.width() / fullCode));
    }
    const QFontMetricsF codeMetrics(codeFont);
    const QString code = codeMetrics.elidedText(slot.courseCode, Qt::ElideRight, content.width());
    const auto& teachers = m_grid.teachersOf(slot.slot.courseId);
    double right = content.right();
    // There is one gap fewer than there are faces: three teachers take 3 × (22 + 2) − 2 = 70
    // pixels.
    const double facesWidth = teachers.isEmpty() ? 0.0 : teachers.size() * (blockFaceSize + faceSpacing) - faceSpacing;
    const bool faces
        = !teachers.isEmpty() && codeMetrics.horizontalAdvance(slot.courseCode) + 4 + facesWidth <= content.width();
    if (faces) {
        const QColor faceFill = Colours::withOpacity(Colours::named(Colours::Named::Mint, palette()), 0.8);
        // Faces are placed from the right edge leftwards, so the loop runs backwards to leave the
        // first teacher leftmost.
        for (qsizetype i = teachers.size() - 1; i >= 0; --i) {
            PersonAvatarView::paint(&painter,
                QRectF(right - blockFaceSize, y, blockFaceSize, blockFaceSize),
                teachers.at(i).initials,
                faceFill,
                Qt::white,
                std::nullopt,
                palette().color(QPalette::Window));
            right -= blockFaceSize + faceSpacing;
        }
        // Takes back the gap after the last face drawn and leaves 4 pixels instead: `right` is now
        // the limit the pills must not cross.
        right += faceSpacing - 4;
    }
    // The cohort pills follow the code as far as they fit on its line, then below.
    painter.setFont(codeFont);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QPointF(content.left(), y + codeMetrics.ascent()), code);
    double x = content.left() + codeMetrics.horizontalAdvance(code) + 4;
    double lineBottom = y + codeMetrics.height();
    QFont pillFont = font();
    pillFont.setPointSizeF(pillFont.pointSizeF() * 0.75);
    const QFontMetricsF pillMetrics(pillFont);
    painter.setFont(pillFont);
    for (const CohortPills::Pill& pill : blockPillsOf(m_grid, m_grid.m_courses, slot, palette())) {
        const double w = pillMetrics.horizontalAdvance(pill.text) + 8;
        const double h = pillMetrics.height() + 2;
        // The second test stops a pill wider than the line from wrapping again when it is already
        // at the left edge, which would only add an empty line.
        if (x + w > right && x > content.left()) {
            x = content.left();
            y = lineBottom + 2;
            lineBottom = y + h;
        }
        const QRectF capsule(x, y + 1, w, h);
        QPainterPath path;
        path.addRoundedRect(capsule, h / 2, h / 2);
        painter.fillPath(path, pill.background);
        // The option's colour lightened on a dark theme's block, so that it reads.
        const QColor ground
            = PillColours::over(pill.background, PillColours::over(blockFill, palette().color(QPalette::Window)));
        painter.setPen(PillColours::readableOn(pill.foreground, ground));
        painter.drawText(capsule, Qt::AlignCenter, pill.text);
        x += w + 4;
        // A pill can reach lower than the code beside it, so the line grows to the taller of the
        // two.
        lineBottom = std::max(lineBottom, y + h + 1);
    }
    // The name starts below both the last pill line and the faces, whichever ends lower.
    y = std::max(lineBottom, content.top() + (faces ? blockFaceSize : 0)) + 1;
    // The course name on two lines at most, the times, the room.
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    painter.setFont(small);
    const QFontMetricsF smallMetrics(small);
    painter.setPen(palette().color(QPalette::WindowText));
    const QStringList nameLines = ElidedLines::of(slot.courseName, smallMetrics, content.width(), 2);
    for (const QString& line : nameLines) {
        painter.drawText(QPointF(content.left(), y + smallMetrics.ascent()), line);
        y += smallMetrics.lineSpacing();
    }
    y += 1;
    const QFont digits = TextStyles::monospacedDigits(small);
    painter.setFont(digits);
    painter.setPen(Colours::secondary(palette()));
    // Elision is measured with the digits font, the one that draws the times, since its widths may
    // differ from those of the small font.
    painter.drawText(QPointF(content.left(), y + smallMetrics.ascent()),
        QFontMetricsF(digits).elidedText(
            ScheduleTexts::timeRange(slot.slot.startTime, slot.slot.endTime), Qt::ElideRight, content.width()));
    painter.setFont(small);
    y += smallMetrics.lineSpacing() + 1;
    if (slot.roomName) {
        // The room's symbol, then its name.
        const double mark = smallMetrics.height();
        Icons::drawn(QStringLiteral("mappin.and.ellipse"), Colours::secondary(palette()))
            .paint(&painter, QRectF(content.left(), y, mark, mark).toAlignedRect());
        // The room's name begins after the symbol, and the elision width shrinks by the same
        // amount, so it ends at the content's right edge.
        const double textLeft = content.left() + mark + 2;
        painter.drawText(QPointF(textLeft, y + smallMetrics.ascent()),
            smallMetrics.elidedText(*slot.roomName, Qt::ElideRight, content.right() - textLeft));
    }
}

/*
 * Paints the cells of the grade grid and handles the line edits opened in them. Painting reads
 * each cell's state from model roles: paint lays down the group's tint and the divider, then hands
 * a possibly shortened rectangle to the painter of the column's kind. Editing runs the other way:
 * typing emits commitData, and setModelData writes the text to the model when it differs. Painted
 * field and editor share fieldWidth, kFieldHeight and the same trim on a group's last row, so the
 * editor lands exactly on the field. Return and Escape are passed on as signals, which leaves
 * closing the editor to whoever listens.
 */
#include "views/grades/GradeGridDelegate.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include "views/grades/EvaluationSheetState.h"
#include "views/grades/GradeGridModel.h"
#include "views/grades/GroupColor.h"
#include "views/style/Colours.h"
#include "views/widgets/PersonAvatarView.h"
#include "views/widgets/PlainToolTip.h"

using Kind = GradeGridModel::ColumnKind;
using Tone = EvaluationSheetRules::ScoreTone;

namespace {

// Shared by paintValue, criterionWarningRect and updateEditorGeometry; a different height in one
// of them would make the field jump when its editor opens.
constexpr int kFieldHeight = 24;

// The cast is unchecked: the index must be valid and belong directly to a GradeGridModel. An index
// of a proxy model laid over it would be undefined behaviour here, and in isMulti.
Kind kindOf(const QModelIndex& index)
{
    return static_cast<const GradeGridModel*>(index.model())->columnKind(index.column());
}

bool isMulti(const QModelIndex& index)
{
    return static_cast<const GradeGridModel*>(index.model())->isMulti();
}

QColor toneColour(int tone, const QPalette& palette)
{
    switch (static_cast<Tone>(tone)) {
    case Tone::Good:
        return Colours::named(Colours::Named::Green, palette);
    case Tone::Fair:
        return Colours::named(Colours::Named::Orange, palette);
    case Tone::Poor:
        return Colours::named(Colours::Named::Red, palette);
    case Tone::Neutral:
        break;
    }
    // Neutral and numbers outside the enumeration both end here, so an unknown tone is drawn in
    // the secondary colour.
    return Colours::secondary(palette);
}

// Expects a font sized in points: one sized in pixels reports a point size of -1, which cannot be
// scaled.
QFont scaled(const QFont& base, double factor)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * factor);
    return font;
}

// Leaves its own pen and brush on the painter, so a caller that draws afterwards must set its own,
// as paintTail does before its text.
void paintWarning(QPainter* painter, const QRectF& box, const QColor& red)
{
    QPainterPath triangle;
    triangle.moveTo(box.center().x(), box.top());
    triangle.lineTo(box.right(), box.bottom());
    triangle.lineTo(box.left(), box.bottom());
    triangle.closeSubpath();
    painter->setPen(Qt::NoPen);
    painter->setBrush(red);
    painter->drawPath(triangle);
    painter->setPen(QPen(Qt::white, 1.4, Qt::SolidLine, Qt::RoundCap));
    // The exclamation mark is placed from the centre, not scaled to the box: its dot lies 3.5
    // below the centre, which fits boxes 11 or 12 high but not much lower ones.
    const QPointF c = box.center();
    painter->drawLine(c + QPointF(0, -1.5), c + QPointF(0, 1.5));
    painter->drawPoint(c + QPointF(0, 3.5));
}

// The rectangle of the warning of a criterion cell: at the trailing edge of the field.
QRectF criterionWarningRect(const QRect& cell, int fieldWidth)
{
    const QRect field = QRect(0, 0, fieldWidth, kFieldHeight);
    // With a field 44 wide around x = 100, left is 78 and the warning runs from 120 to 132: it
    // covers the field's last 2 pixels and sticks out by 10.
    const int left = cell.center().x() - field.width() / 2;
    return QRectF(left + fieldWidth - 2, cell.center().y() - 6, 12, 11);
}

// A cell's part of a group's tinted block: the corners on the block's own sides are
// rounded 8 at its top (the header) and at its bottom (the footer), the others square.
QPainterPath blockCorners(const QRectF& tint, bool roundTop, bool roundBottom, bool leftSide, bool rightSide)
{
    const double radius = 8;
    QPainterPath path;
    // The squares added below overlap the rounded rectangle. Under the default odd-even rule the
    // overlap would become a hole; winding fill makes the shapes a union.
    path.setFillRule(Qt::WindingFill);
    path.addRoundedRect(tint, radius, radius);
    // Fills one corner's curve with a square as large as the radius. A header cell in the first
    // column, for example, keeps only its top left corner round and gets the other three squared.
    const auto square = [&](bool round, double x, double y) {
        if (!round) {
            path.addRect(QRectF(x, y, radius, radius));
        }
    };
    square(roundTop && leftSide, tint.left(), tint.top());
    square(roundTop && rightSide, tint.right() - radius, tint.top());
    square(roundBottom && leftSide, tint.left(), tint.bottom() - radius);
    square(roundBottom && rightSide, tint.right() - radius, tint.bottom() - radius);
    return path;
}

} // namespace

GradeGridDelegate::GradeGridDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

// Painting and editor placement both take the width from here, so a new width applies to both at
// once.
int GradeGridDelegate::fieldWidth(const QModelIndex& index)
{
    return kindOf(index) == Kind::Criterion ? 44 : 56;
}

void GradeGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const int number = index.data(GradeGridModel::GroupNumberRole).toInt();
    const bool header
        = index.data(GradeGridModel::RowKindRole).toInt() == static_cast<int>(GradeGridModel::RowKind::GroupHeader);
    const bool last = index.data(GradeGridModel::LastOfGroupRole).toBool();
    QRect rect = option.rect;
    const bool first = index.column() == 0;
    const bool lastColumn = index.column() == index.model()->columnCount() - 1;
    const bool multi = index.model()->columnCount() > 0 && static_cast<const GradeGridModel*>(index.model())->isMulti();
    // Rows with group number 0 get no tint and keep their full rectangle. tint is the coloured
    // area, while rect is the area left for the content, and the two are trimmed separately.
    if (number > 0) {
        // The group's tint joins its header, its member rows and its footer in one block,
        // inset 8 on both sides, the header's top corners and the footer's bottom corners
        // rounded.
        QRectF tint = rect;
        if (header) {
            tint.setTop(tint.top() + 6);
        }
        if (last) {
            tint.setBottom(tint.bottom() - 6);
        }
        if (first) {
            tint.setLeft(tint.left() + 8);
        }
        if (lastColumn) {
            tint.setRight(tint.right() - 8);
        }
        const QColor fill = Colours::withOpacity(GroupColor::colour(number, option.palette), 0.1);
        // Only the outer cells of a header or last row can own a rounded corner; the rest of the
        // block is plain rectangles.
        if ((header || last) && (first || lastColumn)) {
            painter->fillPath(blockCorners(tint, header, last, first, lastColumn), fill);
        } else {
            painter->fillRect(tint, fill);
        }
        if (last) {
            // The tint gives up 6 at the bottom and the content 12, so 6 of tint remain below the
            // content. In a last row 52 high, the tint is 46 high and the content is centred in
            // 40. updateEditorGeometry must take off the same 12.
            rect.setBottom(rect.bottom() - 12);
        }
    }
    const auto divider = static_cast<GradeGridModel::Divider>(index.data(GradeGridModel::DividerRole).toInt());
    if (divider != GradeGridModel::Divider::None) {
        // Inset on the leading side by the name's offset: margin, portrait and spacing.
        const int leading = multi ? 14 + 24 + 6 : 20 + 34 + 12;
        const bool grouped = divider == GradeGridModel::Divider::Grouped;
        const QPoint from(first ? rect.left() + leading : rect.left(), rect.bottom());
        // A grouped divider stops 8 short in the last column, where the tint ends too; otherwise
        // it would stick out of the block.
        const QPoint to(lastColumn && grouped ? rect.right() - 8 : rect.right(), rect.bottom());
        // A pen of width 0 is cosmetic: the line stays one device pixel wide under any scaling.
        painter->setPen(QPen(Colours::withOpacity(option.palette.color(QPalette::Mid), grouped ? 0.25 : 0.5), 0));
        painter->drawLine(from, to);
    }
    QStyleOptionViewItem cell = option;
    cell.rect = rect;
    // Set after the tint and the divider, so that only the content of an archived row fades;
    // restore at the end brings the opacity back for the next cell.
    if (index.data(GradeGridModel::ArchivedRole).toBool()) {
        painter->setOpacity(0.45);
    }
    switch (kindOf(index)) {
    case Kind::Name:
        paintName(painter, cell, index);
        break;
    case Kind::Jury:
        paintJury(painter, cell, index);
        break;
    case Kind::Score:
    case Kind::Criterion:
        paintValue(painter, cell, index);
        break;
    case Kind::Tail:
        paintTail(painter, cell, index);
        break;
    case Kind::Total:
        paintTotal(painter, cell, index);
        break;
    // Nothing is painted here; a row widget such as the comment bubble takes the whole cell
    // through updateEditorGeometry.
    case Kind::Comment:
        break;
    }
    painter->restore();
}

void GradeGridDelegate::paintName(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QString name = index.data(Qt::DisplayRole).toString();
    // An empty name leaves out the portrait and the pill as well, not just the text.
    if (name.isEmpty()) {
        return;
    }
    const int size = isMulti(index) ? 24 : 34;
    const int margin = isMulti(index) ? 14 : 20;
    const int spacing = isMulti(index) ? 6 : 12;
    const QRect r = option.rect;
    const QRectF avatar(r.left() + margin, r.center().y() - size / 2.0, size, size);
    const QColor accent = option.palette.color(QPalette::Highlight);
    const QVariant photo = index.data(GradeGridModel::PhotoPathRole);
    PersonAvatarView::paint(painter,
        avatar,
        index.data(GradeGridModel::InitialsRole).toString(),
        Colours::withOpacity(accent, 0.2),
        accent,
        photo.isValid() ? m_portraits.image(photo.toString(), size) : std::nullopt,
        option.palette.color(QPalette::Mid));
    QFont font = option.font;
    font.setWeight(QFont::Medium);
    painter->setFont(font);
    painter->setPen(option.palette.color(QPalette::Text));
    const int left = static_cast<int>(avatar.right()) + spacing;
    const bool individual = index.data(GradeGridModel::IndividualRole).toBool();
    const QFont pillFont = scaled(option.font, 0.75);
    const int pillWidth
        = individual ? QFontMetrics(pillFont).horizontalAdvance(QStringLiteral("individuelle")) + 12 : 0;
    // Room for the pill and its gap of 6 is set aside before the name is shortened, so a long name
    // cannot push the pill out. With left at 66, the right edge at 299 and a pill 70 wide, the
    // name gets 299 - 66 - 4 - 76 = 153. The lower bound of 0 covers columns narrower than the
    // portrait.
    const int available = std::max(0, r.right() - left - 4 - (individual ? pillWidth + 6 : 0));
    const QString shown = QFontMetrics(font).elidedText(name, Qt::ElideRight, available);
    const QRect nameRect(left, r.top(), available, r.height());
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    if (individual) {
        // Measures the shortened text, not the full name, so the pill follows directly after what
        // is really drawn.
        const int nameWidth = QFontMetrics(font).horizontalAdvance(shown);
        const QRectF pill(left + nameWidth + 6, r.center().y() - 8, pillWidth, 16);
        painter->setPen(Qt::NoPen);
        painter->setBrush(Colours::withOpacity(Colours::secondary(option.palette), 0.15));
        painter->drawRoundedRect(pill, 8, 8);
        painter->setFont(pillFont);
        painter->setPen(option.palette.color(QPalette::Text));
        painter->drawText(pill, Qt::AlignCenter, QStringLiteral("individuelle"));
    }
}

// Draws at most two lines, right-aligned and centred as one block; further entries of the list are
// ignored.
void GradeGridDelegate::paintJury(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QStringList lines = index.data(GradeGridModel::JuryLinesRole).toStringList();
    if (lines.isEmpty()) {
        return;
    }
    const QFont first = scaled(option.font, 0.85);
    const QFont second = scaled(option.font, 0.75);
    const QRect r = option.rect.adjusted(0, 0, -6, 0);
    const int h1 = QFontMetrics(first).height();
    const int h2 = lines.size() > 1 ? QFontMetrics(second).height() : 0;
    // With heights 14 and 12 around y = 30, the block is 27 high, starts at 17, and the second
    // line follows at 32, after a gap of 1.
    const int top = r.center().y() - (h1 + 1 + h2) / 2;
    painter->setFont(first);
    painter->setPen(Colours::named(Colours::Named::Orange, option.palette));
    painter->drawText(QRect(r.left(), top, r.width(), h1), Qt::AlignRight | Qt::AlignVCenter, lines[0]);
    if (lines.size() > 1) {
        painter->setFont(second);
        painter->setPen(Colours::secondary(option.palette));
        painter->drawText(QRect(r.left(), top + h1 + 1, r.width(), h2), Qt::AlignRight | Qt::AlignVCenter, lines[1]);
    }
}

// Serves both score and criterion cells. An editable value looks like an input field, a read-only
// one is bare text aligned right; both show a dash when empty, like the editor's placeholder.
void GradeGridDelegate::paintValue(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.data(GradeGridModel::ShowsValueRole).toBool()) {
        return;
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    const int width = fieldWidth(index);
    const QRect field(
        option.rect.center().x() - width / 2, option.rect.center().y() - kFieldHeight / 2, width, kFieldHeight);
    if (index.data(GradeGridModel::EditableRole).toBool()) {
        painter->setPen(QPen(option.palette.color(QPalette::Mid), 1));
        painter->setBrush(option.palette.color(QPalette::Base));
        // The inset of half a pixel centres the 1 wide pen on whole pixels; on the bare edges
        // antialiasing would smear the frame over two.
        painter->drawRoundedRect(QRectF(field).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        painter->setPen(text.isEmpty() ? Colours::secondary(option.palette) : option.palette.color(QPalette::Text));
        painter->setFont(option.font);
        painter->drawText(field, Qt::AlignCenter, text.isEmpty() ? QStringLiteral("—") : text);
    } else {
        painter->setPen(text.isEmpty() ? Colours::secondary(option.palette) : option.palette.color(QPalette::Text));
        painter->setFont(option.font);
        painter->drawText(field.adjusted(0, 0, -4, 0),
            Qt::AlignRight | Qt::AlignVCenter,
            text.isEmpty() ? QStringLiteral("—") : text);
    }
    // Drawn last because the warning overlaps the trailing edge of the field.
    if (index.data(GradeGridModel::AboveMaxRole).toBool()) {
        paintWarning(
            painter, criterionWarningRect(option.rect, width), Colours::named(Colours::Named::Red, option.palette));
    }
}

void GradeGridDelegate::paintTail(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.data(GradeGridModel::ShowsValueRole).toBool()) {
        return;
    }
    const QRect r = option.rect;
    int x = r.left() + 2;
    const QColor red = Colours::named(Colours::Named::Red, option.palette);
    if (index.data(GradeGridModel::AboveMaxRole).toBool()) {
        paintWarning(painter, QRectF(x, r.center().y() - 6, 12, 11), red);
    }
    // Moves on even when no warning is drawn, so the maximum stays aligned from row to row. Text
    // starts at 18 from the cell's left edge and the author's portrait at 68, ending at 86.
    x += 16;
    painter->setFont(scaled(option.font, 0.95));
    painter->setPen(toneColour(index.data(GradeGridModel::ToneRole).toInt(), option.palette));
    painter->drawText(QRect(x, r.top(), 44, r.height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        index.data(GradeGridModel::MaxTextRole).toString());
    x += 44 + 6;
    const QString initials = index.data(GradeGridModel::AuthorInitialsRole).toString();
    if (!initials.isEmpty()) {
        const QVariant photo = index.data(GradeGridModel::AuthorPhotoRole);
        PersonAvatarView::paint(painter,
            QRectF(x, r.center().y() - 9, 18, 18),
            initials,
            Colours::withOpacity(Colours::named(Colours::Named::Mint, option.palette), 0.8),
            Qt::white,
            photo.isValid() ? m_portraits.image(photo.toString(), 18) : std::nullopt,
            option.palette.color(QPalette::Mid));
    }
}

void GradeGridDelegate::paintTotal(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // An overflowing total is replaced by the warning; the number itself is not drawn.
    if (index.data(GradeGridModel::TotalOverflowRole).toBool()) {
        const QPointF c = QRectF(option.rect).center();
        paintWarning(
            painter, QRectF(c.x() - 7, c.y() - 6, 14, 12), Colours::named(Colours::Named::Red, option.palette));
        return;
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty()) {
        return;
    }
    QFont font = option.font;
    font.setWeight(QFont::DemiBold);
    painter->setFont(font);
    painter->setPen(toneColour(index.data(GradeGridModel::ToneRole).toInt(), option.palette));
    painter->drawText(option.rect, Qt::AlignCenter, text);
}

QWidget* GradeGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    auto* editor = new QLineEdit(parent);
    editor->setObjectName(index.data(GradeGridModel::EditorIdRole).toString());
    editor->setPlaceholderText(QStringLiteral("—"));
    editor->setAlignment(Qt::AlignCenter);
    // createEditor is const, while an event filter and a signal's sender must be non-const, hence
    // the casts.
    editor->installEventFilter(const_cast<GradeGridDelegate*>(this));
    auto* self = const_cast<GradeGridDelegate*>(this);
    // textEdited fires for the user's typing but not for setText, so the refresh in setEditorData
    // cannot start another commit.
    connect(editor, &QLineEdit::textEdited, self, [self, editor]() { Q_EMIT self->commitData(editor); });
    return editor;
}

void GradeGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* line = static_cast<QLineEdit*>(editor);
    const QString text = index.data(Qt::EditRole).toString();
    // Since each keystroke is committed, the view may refresh the editor while the user types.
    // Setting an equal text again would send the cursor to the end and drop the undo history.
    if (line->text() != text) {
        line->setText(text);
    }
}

void GradeGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    const QString text = static_cast<QLineEdit*>(editor)->text();
    // Commits come with typing, with Return and on leaving the field; unchanged text stops here,
    // so the model sees no repeated writes.
    if (index.data(Qt::EditRole).toString() != text) {
        model->setData(index, text, Qt::EditRole);
    }
}

void GradeGridDelegate::updateEditorGeometry(
    QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!qobject_cast<QLineEdit*>(editor)) {
        editor->setGeometry(option.rect); // a row widget (comment bubble, group header) takes its whole cell
        return;
    }
    const int width = fieldWidth(index);
    QRect rect = option.rect;
    if (index.data(GradeGridModel::LastOfGroupRole).toBool()) {
        // Follows the trim in paint: in a last row 52 high starting at 0, the field lies at y = 7
        // instead of 13.
        rect.setBottom(rect.bottom() - 12);
    }
    editor->setGeometry(rect.center().x() - width / 2, rect.center().y() - kFieldHeight / 2, width, kFieldHeight);
}

bool GradeGridDelegate::helpEvent(
    QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() == QEvent::ToolTip && index.isValid()) {
        QString tip;
        if (kindOf(index) == Kind::Name && index.data(GradeGridModel::IndividualRole).toBool()) {
            const QFontMetrics metrics(option.font);
            const int size = isMulti(index) ? 24 : 34;
            const int margin = isMulti(index) ? 14 : 20;
            const int spacing = isMulti(index) ? 6 : 12;
            const int nameEnd = option.rect.left() + margin + size + spacing
                + metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString());
            // Right of the name the tip explains the individual grade; on the portrait or name it
            // is the model's own. With the cell at 0, offsets of 44 and a name 90 wide, the border
            // is 134, and 134 itself still belongs to the name.
            tip = event->pos().x() > nameEnd ? QStringLiteral("Cette note diffère de celle du groupe")
                                             : index.data(Qt::ToolTipRole).toString();
        } else {
            tip = index.data(Qt::ToolTipRole).toString();
        }
        if (tip.isEmpty()) {
            // Removes a tip left over from a neighbouring cell.
            QToolTip::hideText();
        } else {
            QToolTip::showText(event->globalPos(), PlainToolTip::from(tip), view->viewport());
        }
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

bool GradeGridDelegate::eventFilter(QObject* object, QEvent* event)
{
    auto* editor = qobject_cast<QLineEdit*>(object);
    if (editor) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Committed before returnPressed, so a listener that moves on finds the value
                // already handed over. Returning true keeps the event from the base class, which
                // would close the editor itself.
                Q_EMIT commitData(editor);
                Q_EMIT returnPressed(editor);
                return true;
            }
            if (key == Qt::Key_Escape) {
                Q_EMIT escapePressed(editor); // the edit is cancelled: nothing is committed
                return true;
            }
        } else if (event->type() == QEvent::FocusOut
            && static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason) {
            // Returning false lets the line edit handle the event but skips the base class, which
            // commits and closes the editor when focus is lost.
            return false; // the field's own context menu: the cell is not left
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

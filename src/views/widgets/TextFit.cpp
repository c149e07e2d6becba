/*
 * Measures the text shown in a window against the room its widgets give it, and returns what
 * doesn't fit as lines of plain text. `findings` walks the window's descendants twice. The first
 * pass sends each visible one to the check for its kind, which appends to a shared list, and
 * remembers the widgets on screen and those that carry text. The second pass needs both memories
 * complete, since it compares the texts with hand-placed widgets drawn above them. Sizes are read
 * from the live widgets and their style, so the window must be shown and laid out first.
 */
#include "views/widgets/TextFit.h"

#include <algorithm>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeView>
#include <QtMath>

namespace {

QString describe(const QWidget& widget)
{
    // The object name alone is enough to find the widget. Without one, the class, the first 40
    // characters of its text and the nearest named ancestor together narrow it down.
    if (!widget.objectName().isEmpty()) {
        return widget.objectName();
    }
    QString path = QString::fromLatin1(widget.metaObject()->className());
    QString text;
    if (auto* label = qobject_cast<const QLabel*>(&widget)) {
        text = label->text();
    } else if (auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        text = button->text();
    }
    if (!text.isEmpty()) {
        path += QStringLiteral(" \"") + text.left(40) + QLatin1Char('"');
    }
    for (const QWidget* up = widget.parentWidget(); up; up = up->parentWidget()) {
        if (!up->objectName().isEmpty()) {
            return path + QStringLiteral(" in ") + up->objectName();
        }
    }
    return path;
}

QString quoted(const QString& text)
{
    QString shown = text;
    // A line break inside the text would split the finding, which has to stay on one line.
    shown.replace(QLatin1Char('\n'), QStringLiteral("⏎"));
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

QString finding(const QWidget& widget, const QString& what, const QString& text, int needed, int has)
{
    return QStringLiteral("%1: %2 %3 needs %4 px, has %5")
        .arg(describe(widget), what, quoted(text))
        .arg(needed)
        .arg(has);
}

// The widest line of `text` in `metrics`, without the "&" of a mnemonic when asked.
int textWidth(const QFontMetrics& metrics, QString text, bool mnemonic = false)
{
    // "&&" stands for a real "&", so it is parked as \x01 while the single marks are removed:
    // "Save && &Quit" is measured as "Save & Quit".
    if (mnemonic) {
        text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
        text.remove(QLatin1Char('&'));
        text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    }
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    return widest;
}

int lineCount(const QString& text)
{
    // Counts breaks, not wrapped lines: "a\nb" gives 2, and an empty text still gives 1.
    return static_cast<int>(text.count(QLatin1Char('\n'))) + 1;
}

// The part of `widget` that its parents up to `window` leave on screen, in the window's
// coordinates.
QRect clippedIn(const QWidget& widget, const QWidget& window)
{
    // Starts from the whole widget and cuts it by each parent in turn. A widget 100 px wide at x
    // 50 in a parent 120 px wide keeps 70 px; one scrolled out of sight ends up empty.
    QRect shown(widget.mapTo(&window, QPoint(0, 0)), widget.size());
    for (const QWidget* up = widget.parentWidget(); up && up != &window; up = up->parentWidget()) {
        shown &= QRect(up->mapTo(&window, QPoint(0, 0)), up->size());
    }
    return shown & window.rect();
}

// Whether `widget` and every parent up to `window` is shown, and some of it is on screen.
bool shownIn(const QWidget& widget, const QWidget& window)
{
    // Qt calls a widget visible even when it is scrolled away or lies outside its parent, hence
    // the last test on what is left after clipping.
    return widget.isVisible() && widget.isVisibleTo(&window) && !clippedIn(widget, window).isEmpty();
}

// The ancestor whose scrolling clips `widget` by design, if any.
const QWidget* scrollingAncestor(const QWidget& widget, const QWidget& window)
{
    for (const QWidget* up = widget.parentWidget(); up && up != &window; up = up->parentWidget()) {
        // A scroll area's content sits in its viewport, so the test is whether `up` is the
        // viewport of its own parent. The viewport is returned, not the area. The search starts at
        // the parent, so a viewport is not counted as scrolled by itself.
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(up->parentWidget()); area && area->viewport() == up) {
            return up;
        }
    }
    return nullptr;
}

void checkLabel(const QLabel& label, QStringList& out)
{
    const QString text = label.text();
    // A label holding a picture has no text to measure.
    if (text.isEmpty() || !label.pixmap().isNull()) {
        return;
    }
    // A negative indent means that Qt picks one itself; it counts as 0 here. The sum is taken off
    // all four sides: margin 2 and indent 4 turn 100 px of width into 88.
    const int margin = label.margin() + std::max(label.indent(), 0);
    const QRect room = label.contentsRect().adjusted(margin, margin, -margin, -margin);
    const bool rich
        = label.textFormat() == Qt::RichText || (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    // Wrapped text breaks to fit the width, so only the height can run out: the label is asked how
    // tall it would have to be at its present width.
    if (label.wordWrap()) {
        const int needed = label.heightForWidth(label.width());
        if (needed > label.height()) {
            out << finding(label, QStringLiteral("wrapped text"), text, needed, label.height())
                    + QStringLiteral(" high");
        }
        return;
    }
    int width = 0;
    int height = 0;
    if (rich) {
        // Markup can't be measured with font metrics, so it is laid out in a document without a
        // set width, which gives its natural size. The document's own margin is set to 0 because
        // it would be added to both measures.
        QTextDocument document;
        document.setDefaultFont(label.font());
        document.setDocumentMargin(0);
        document.setHtml(text);
        width = qCeil(document.idealWidth());
        height = qCeil(document.size().height());
    } else {
        const QFontMetrics metrics = label.fontMetrics();
        // A label treats "&" as a mnemonic mark only when it has a buddy; otherwise the character
        // is shown and has to be counted.
        width = textWidth(metrics, text, label.buddy() != nullptr);
        height = metrics.height() * lineCount(text);
    }
    if (width > room.width()) {
        out << finding(label, QStringLiteral("label"), text, width, room.width()) + QStringLiteral(" wide");
    }
    if (height > room.height()) {
        out << finding(label, QStringLiteral("label"), text, height, room.height()) + QStringLiteral(" high");
    } else if (!rich && lineCount(text) == 1) {
        // Accents over capitals ("É") can rise above the font's ascent: placed as the label
        // places its line, they must still fall inside the label.
        const QFontMetrics metrics = label.fontMetrics();
        // The rectangle is relative to the baseline, so its top is negative for ink above it.
        // Adding the line's top and the ascent turns it into label coordinates.
        const QRect ink = metrics.tightBoundingRect(text);
        int lineTop = room.top();
        if (label.alignment() & Qt::AlignVCenter) {
            lineTop += (room.height() - metrics.height()) / 2;
        } else if (label.alignment() & Qt::AlignBottom) {
            // QRect::bottom() is the last row inside the rectangle, so the row after it is
            // bottom() + 1.
            lineTop = room.bottom() + 1 - metrics.height();
        }
        // With the line at 0, an ascent of 11 and ink starting at -12, the ink begins at row -1
        // and loses its top row. The comparison is with the whole label, not `room`, because ink
        // may run into the margins without being cut.
        const int inkTop = lineTop + metrics.ascent() + ink.top();
        const int inkBottom = lineTop + metrics.ascent() + ink.bottom();
        if (inkTop < 0 || inkBottom >= label.height()) {
            out << finding(label, QStringLiteral("label"), text, ink.height(), label.height())
                    + QStringLiteral(" high (its accents or descenders are clipped)");
        }
    }
}

// Works out the width the text and icon need, then the width the button's kind leaves for them.
// Each kind has its own way of finding that room, so a new kind needs its own branch or it leaves
// without a finding.
void checkButton(const QAbstractButton& button, QStringList& out)
{
    const QString text = button.text();
    if (text.isEmpty()) {
        return;
    }
    const QFontMetrics metrics = button.fontMetrics();
    int needed = textWidth(metrics, text, true);
    const bool withIcon = !button.icon().isNull();
    int room = 0;
    if (auto* tool = qobject_cast<const QToolButton*>(&button)) {
        // In these styles the icon stands in for the text, which is not drawn and so can't be cut.
        if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly
            || (withIcon && tool->toolButtonStyle() == Qt::ToolButtonFollowStyle)) {
            return;
        }
        if (withIcon && tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon) {
            // The icon takes its width plus 4 px of gap from the same row. In the other styles,
            // such as text under the icon, the text keeps the row to itself.
            needed += tool->iconSize().width() + 4;
        }
        // Whole-number arithmetic, multiplied before it is divided: a margin of 6 gives a frame of
        // 4, and one of 4 gives 2.
        const int frame = 2 * tool->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, tool) / 3;
        room = tool->width() - frame;
    } else if (qobject_cast<const QCheckBox*>(&button) || qobject_cast<const QRadioButton*>(&button)) {
        QStyleOptionButton option;
        option.initFrom(&button);
        const bool check = qobject_cast<const QCheckBox*>(&button) != nullptr;
        // The style's contents rectangle leaves out the box or circle, so only the part meant for
        // icon and text is counted.
        room = button.style()
                   ->subElementRect(
                       check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &option, &button)
                   .width();
        if (withIcon) {
            needed += button.iconSize().width() + 4;
        }
    } else if (qobject_cast<const QPushButton*>(&button)) {
        QStyleOptionButton option;
        option.initFrom(&button);
        // A style may give a flat button a different contents rectangle, so the option has to
        // carry the flag before the style is asked.
        option.features
            = static_cast<const QPushButton&>(button).isFlat() ? QStyleOptionButton::Flat : QStyleOptionButton::None;
        room = button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button).width();
        if (withIcon) {
            needed += button.iconSize().width() + 4;
        }
    } else {
        return; // a button that draws itself says itself what it shows
    }
    if (needed > room) {
        out << finding(button, QStringLiteral("button"), text, needed, room) + QStringLiteral(" wide");
    }
    // Height is held against the whole button, without taking off its frame, so this reports only
    // text taller than the button itself.
    const int high = metrics.height() * lineCount(text);
    if (high > button.height()) {
        out << finding(button, QStringLiteral("button"), text, high, button.height()) + QStringLiteral(" high");
    }
}

void checkPlaceholder(const QLineEdit& edit, QStringList& out)
{
    const QString placeholder = edit.placeholderText();
    // A field that may be narrower than its prompt elides it and holds it whole in its tooltip.
    if (placeholder.isEmpty() || !edit.text().isEmpty() || edit.toolTip() == placeholder) {
        return;
    }
    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.rect = edit.rect();
    // A field without a frame gets a line width of 0, so that the style doesn't reserve a border
    // that is not drawn.
    option.lineWidth = edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit) : 0;
    QRect room = edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit);
    const QMargins margins = edit.textMargins();
    // Besides the field's own text margins, 2 px are kept free at each end.
    room.adjust(margins.left() + 2, 0, -margins.right() - 2, 0);
    // The field's own action buttons (clear button, leading icon) take room from the text.
    for (const QObject* child : edit.children()) {
        auto* part = qobject_cast<const QWidget*>(child);
        if (part && part->isVisible() && part->geometry().intersects(room)) {
            // A button left of the middle pushes the left edge in, any other pushes the right
            // edge. In a room from 0 to 199, a button from 180 to 195 has its centre at 187, past
            // 99, so the room now ends at 179. The room shrinks as the loop goes, so later
            // children are compared with what is left.
            if (part->geometry().center().x() < room.center().x()) {
                room.setLeft(part->geometry().right() + 1);
            } else {
                room.setRight(part->geometry().left() - 1);
            }
        }
    }
    const int needed = edit.fontMetrics().horizontalAdvance(placeholder);
    if (needed > room.width()) {
        out << finding(edit, QStringLiteral("placeholder"), placeholder, needed, room.width())
                + QStringLiteral(" wide");
    }
}

void checkCombo(const QComboBox& combo, QStringList& out)
{
    const QString text = combo.currentText();
    // An editable combo box shows its text in a line edit, not in the area measured below.
    if (text.isEmpty() || combo.isEditable()) {
        return;
    }
    QStyleOptionComboBox option;
    option.initFrom(&combo);
    option.editable = false;
    option.frame = combo.hasFrame();
    // The style gives the field without the drop-down arrow, which is the only part the text may
    // use.
    const QRect room
        = combo.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &combo);
    int needed = combo.fontMetrics().horizontalAdvance(text);
    if (!combo.itemIcon(combo.currentIndex()).isNull()) {
        needed += combo.iconSize().width() + 4;
    }
    if (needed > room.width()) {
        out << finding(combo, QStringLiteral("combo box"), text, needed, room.width()) + QStringLiteral(" wide");
    }
}

void checkHeader(const QHeaderView& header, QStringList& out)
{
    const QAbstractItemModel* model = header.model();
    if (!model) {
        return;
    }
    const int margin = 2 * header.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
    const int count = header.count();
    for (int section = 0; section < count; ++section) {
        // A section without size shows nothing, and measuring it would report a column that was
        // collapsed on purpose.
        if (header.isSectionHidden(section) || header.sectionSize(section) == 0) {
            continue;
        }
        const QString text = model->headerData(section, header.orientation(), Qt::DisplayRole).toString();
        if (text.isEmpty()) {
            continue;
        }
        QFont font = header.font();
        // The model may give a section a font of its own, for instance bold, which is wider than
        // the header's font.
        if (const QVariant asked = model->headerData(section, header.orientation(), Qt::FontRole); asked.isValid()) {
            font = asked.value<QFont>();
        }
        const QFontMetrics metrics(font);
        int needed = textWidth(metrics, text) + margin;
        // The sort arrow takes room only in the section that is sorted.
        if (header.isSortIndicatorShown() && header.sortIndicatorSection() == section) {
            needed += header.style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, &header);
        }
        // A section's size runs along the header: it is the width of a column title but the height
        // of a row title. The other dimension comes from the header itself, here for the width and
        // below, the other way round, for the height.
        const int has = header.orientation() == Qt::Horizontal ? header.sectionSize(section) : header.width();
        if (needed > has) {
            out << finding(header, QStringLiteral("header section"), text, needed, has) + QStringLiteral(" wide");
        }
        const int high = metrics.height() * lineCount(text);
        const int room = header.orientation() == Qt::Horizontal ? header.height() : header.sectionSize(section);
        if (high > room) {
            out << finding(header, QStringLiteral("header section"), text, high, room) + QStringLiteral(" high");
        }
    }
}

void checkTabs(const QTabBar& tabs, QStringList& out)
{
    const int padding = tabs.style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, &tabs);
    QStringList outside; // scrolled tabs, behind the bar's arrows or past its end
    for (int index = 0; index < tabs.count(); ++index) {
        if (!tabs.isTabVisible(index)) {
            continue;
        }
        const QString text = tabs.tabText(index);
        // Tab texts use "&" for mnemonics as buttons do, so the marks are not counted.
        int needed = textWidth(tabs.fontMetrics(), text, true) + padding;
        if (!tabs.tabIcon(index).isNull()) {
            needed += tabs.iconSize().width() + 4;
        }
        const QRect rect = tabs.tabRect(index);
        const int has = rect.width();
        if (needed > has) {
            out << finding(tabs, QStringLiteral("tab"), text, needed, has) + QStringLiteral(" wide");
        } else if (!tabs.rect().contains(rect)) {
            // Only a tab wide enough for its text gets here, so a tab is reported as too narrow or
            // as out of the bar, not both. The ones outside are gathered into a single finding for
            // the bar.
            outside << quoted(text);
        }
    }
    if (!outside.isEmpty()) {
        out << QStringLiteral("%1: tabs out of its %2 px bar: %3")
                   .arg(describe(tabs))
                   .arg(tabs.width())
                   .arg(outside.join(QStringLiteral(", ")));
    }
}

void checkSidewaysScrolling(const QAbstractScrollArea& area, QStringList& out)
{
    // Tables and trees of several columns may scroll sideways; a page, a list in list mode or a
    // tree of at most one column is expected to fit the width.
    const bool page = qobject_cast<const QScrollArea*>(&area) != nullptr;
    const auto* list = qobject_cast<const QListView*>(&area);
    const auto* tree = qobject_cast<const QTreeView*>(&area);
    const bool oneColumn = (list && list->viewMode() == QListView::ListMode)
        || (tree && tree->model() && tree->model()->columnCount() <= 1);
    if ((page || oneColumn) && area.horizontalScrollBar()->isVisible()) {
        out << QStringLiteral("%1: scrolls sideways (%2 px more than its %3 px)")
                   .arg(describe(area))
                   .arg(area.horizontalScrollBar()->maximum())
                   .arg(area.viewport()->width());
    }
}

// Visible widgets that reach out of their parent (or of the window) where no scroll
// area is meant to clip them.
void checkInside(const QWidget& widget, const QWidget& window, QStringList& out)
{
    // What a scroll area shows (its page, a list's row widget) may reach past its bottom,
    // but past its right end only where the area scrolls sideways.
    if (const QWidget* viewport = widget.parentWidget()) {
        auto* area = qobject_cast<const QAbstractScrollArea*>(viewport->parentWidget());
        // right() is the last column inside the widget: at x 0 and 300 px wide it is 299, which
        // still fits a viewport of 300. From 300 on, at least one column is cut, with no bar to
        // reach it.
        if (area && area->viewport() == viewport && !area->horizontalScrollBar()->isVisible()
            && widget.geometry().right() >= viewport->width()) {
            out << QStringLiteral("%1: cuts %2 on the right (%3 px wide from %4 in %5 px)")
                       .arg(describe(*area), describe(widget))
                       .arg(widget.width())
                       .arg(widget.x())
                       .arg(viewport->width());
        }
    }
    // Inside a scroll area the check above is the only one that applies, since reaching past the
    // viewport is what scrolling is for.
    if (scrollingAncestor(widget, window)) {
        return;
    }
    const QWidget* parent = widget.parentWidget();
    if (!parent || widget.isWindow()) {
        return;
    }
    // The viewport is positioned by its scroll area, so it isn't judged as an ordinary child.
    if (auto* area = qobject_cast<const QAbstractScrollArea*>(parent); area && area->viewport() == &widget) {
        return;
    }
    const QRect mine = widget.geometry();
    // Both rectangles are in the parent's coordinates; touching an edge from inside counts as
    // contained.
    if (!parent->rect().contains(mine)) {
        out << QStringLiteral("%1: reaches out of %2 (%3,%4 %5×%6 in %7×%8)")
                   .arg(describe(widget), describe(*parent))
                   .arg(mine.x())
                   .arg(mine.y())
                   .arg(mine.width())
                   .arg(mine.height())
                   .arg(parent->width())
                   .arg(parent->height());
    }
}

// Whether `layout` or one of the layouts nested in it places `widget`.
bool placedBy(const QLayout* layout, const QWidget* widget)
{
    if (!layout) {
        return false;
    }
    // An item holds a widget, a nested layout or a spacer. For all but a nested layout, layout()
    // is null and the recursive call ends at once with false.
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == widget || placedBy(item->layout(), widget)) {
            return true;
        }
    }
    return false;
}

bool related(const QWidget& a, const QWidget& b)
{
    // A container spans its own children by nature, so neither of the two can be said to cover the
    // other.
    return a.isAncestorOf(&b) || b.isAncestorOf(&a);
}

// Whether `top` is painted after `below`: of the two branches under their nearest common
// parent, the later child is drawn above the earlier one.
bool drawnAbove(const QWidget& top, const QWidget& below)
{
    const QWidget* a = &top;
    // Climbs from `top` until the parent also contains `below`; `a` is then the branch under the
    // common parent. Neither widget may be an ancestor of the other, which `findings` rules out
    // through `related` before calling.
    while (a->parentWidget() && !a->parentWidget()->isAncestorOf(&below)) {
        a = a->parentWidget();
    }
    const QWidget* common = a->parentWidget();
    if (!common) {
        return false;
    }
    const QWidget* b = &below;
    while (b->parentWidget() != common) {
        b = b->parentWidget();
    }
    // Qt keeps child widgets in stacking order, and raise() moves one to the end. An overlay at
    // index 2 is therefore drawn over a page at index 0, however deep in that page the text lies.
    const QObjectList& children = common->children();
    return children.indexOf(const_cast<QWidget*>(a)) > children.indexOf(const_cast<QWidget*>(b));
}

QRect inWindow(const QWidget& widget, const QWidget& window)
{
    // Unlike `clippedIn`, this is the full rectangle, including what the parents cut off.
    return QRect(widget.mapTo(&window, QPoint(0, 0)), widget.size());
}

} // namespace

namespace TextFit {

void leaveRoomForAccents(QLabel& label)
{
    const QFontMetrics metrics(label.font());
    // Both terms count up from the baseline: ink reaching 13 px above it with an ascent of 11
    // gives a rise of 2, so the top margin becomes at least 3. Zero or less means the line already
    // holds the accents.
    const int rise = -metrics.tightBoundingRect(QStringLiteral("ÉÈÊÀÂÇÔ")).top() - metrics.ascent();
    if (rise > 0) {
        const QMargins margins = label.contentsMargins();
        // Taking the larger value keeps a wider margin set earlier, and makes a second call with
        // the same font change nothing.
        label.setContentsMargins(margins.left(), std::max(margins.top(), rise + 1), margins.right(), margins.bottom());
    }
}

QString breakableAddress(const QString& address)
{
    QString out;
    out.reserve(address.size() + 8);
    for (const QChar c : address) {
        if ((c == QLatin1Char('@') || c == QLatin1Char('.')) && !out.isEmpty()) {
            out += QChar(0x200B);
        }
        out += c;
    }
    return out;
}

QStringList findings(const QWidget& window)
{
    QStringList out;
    QList<const QWidget*> texts;
    QList<const QWidget*> shown;
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        // Dialogs and popups are children of the window too, but have a screen area of their own;
        // each can be checked by passing it as `window`.
        if (widget->isWindow() || !shownIn(*widget, window)) {
            continue;
        }
        shown << widget;
        checkInside(*widget, window, out);
        if (auto* label = qobject_cast<const QLabel*>(widget)) {
            checkLabel(*label, out);
            if (!label->text().isEmpty()) {
                texts << label;
            }
        } else if (auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            checkButton(*button, out);
            // Buttons join the list even without text, because a covered icon is lost to the
            // reader just as a covered word is.
            texts << button;
        } else if (auto* edit = qobject_cast<const QLineEdit*>(widget)) {
            checkPlaceholder(*edit, out);
        } else if (auto* combo = qobject_cast<const QComboBox*>(widget)) {
            checkCombo(*combo, out);
        } else if (auto* header = qobject_cast<const QHeaderView*>(widget)) {
            checkHeader(*header, out);
        } else if (auto* tabs = qobject_cast<const QTabBar*>(widget)) {
            checkTabs(*tabs, out);
        }
        // Kept apart from the chain above because a header view is a scroll area as well and would
        // otherwise skip this check.
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(widget)) {
            checkSidewaysScrolling(*area, out);
        }
    }
    // A text under a widget placed by hand (not by its parent's layout) and drawn above it:
    // a floating button, a banner, an overlay. A tab bar's own scroll arrows, which it
    // places side by side, are none.
    for (const QWidget* other : shown) {
        const QWidget* parent = other->parentWidget();
        // Passes over widgets whose position is managed by a layout, scroll area, splitter or tab
        // bar, and the helpers Qt places itself, such as scroll bars and focus frames. What
        // remains was positioned by hand and may float over a text.
        if (!parent || placedBy(parent->layout(), other) || qobject_cast<const QAbstractScrollArea*>(parent)
            || qobject_cast<const QSplitter*>(parent) || qobject_cast<const QTabBar*>(parent)
            || other->inherits("QScrollBar") || other->inherits("QFocusFrame") || other->inherits("QRubberBand")
            || other->inherits("QSplitterHandle") || scrollingAncestor(*other, window)
            || (qobject_cast<const QAbstractScrollArea*>(parent->parentWidget())
                && static_cast<const QAbstractScrollArea*>(parent->parentWidget())->viewport() == parent)) {
            continue;
        }
        // A bare container paints nothing of its own over what it spans.
        if (other->metaObject() == &QWidget::staticMetaObject && !other->autoFillBackground()) {
            continue;
        }
        const QRect over = inWindow(*other, window);
        for (const QWidget* text : texts) {
            if (text == other || related(*text, *other) || !drawnAbove(*other, *text)) {
                continue;
            }
            // Only the part of the text left on screen counts: an overlay above a portion already
            // scrolled away hides nothing. The rectangles are compared whole, so touching a
            // label's empty end is reported too.
            const QRect mine = clippedIn(*text, window);
            if (mine.intersects(over)) {
                out << QStringLiteral("%1: covered by %2").arg(describe(*text), describe(*other));
            }
        }
    }
    // Widgets that share a description and the same numbers give identical lines; the first is
    // kept, in its place.
    out.removeDuplicates();
    return out;
}

} // namespace TextFit

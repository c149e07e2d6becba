/*
 * Shows the rooms by building and level, or the equipment as a flat list, and supplies the detail
 * view of the selected row. Store signals pass through scheduleRebuild, while a new mode, search
 * text or access state calls rebuild directly; it empties the tree, refills it for m_mode, then
 * restores the selection and the add menu. Rows carry their id, kind and drawing data in item
 * roles, which NameDelegate and the selection handlers read back. m_selection outlives the rows,
 * and m_filling keeps the tree's own selection signals from altering it while code changes the
 * tree.
 */
#include "views/rooms/RoomsView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "models/rooms/RoomsListing.h"
#include "services/access/EditAccess.h"
#include "services/core/AppNotifications.h"
#include "services/rooms/RoomsViewModel.h"
#include "views/rooms/BuildingFormView.h"
#include "views/rooms/EquipmentDetailView.h"
#include "views/rooms/EquipmentFormView.h"
#include "views/rooms/RoomDetailView.h"
#include "views/rooms/RoomFormView.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/EditAccessFollowing.h"
#include "views/widgets/PlainToolTip.h"
#include "views/widgets/SegmentedPicker.h"
#include "views/widgets/TestId.h"

namespace RoomsViewRows {

// Stored as an int in kindRole. A row without that role reads as 0, which is message, so it gets
// the plain painting and none of the room or equipment handling.
enum class RowKind {
    message,
    building,
    level,
    room,
    equipment,
};
// These roles sit side by side on column 0 of the same item, together with the ids and nameRole,
// so each needs a number of its own.
constexpr int kindRole = Qt::UserRole + 3;
// What a room or item row shows besides its name: the symbols after the name (room), the
// line under it (the room's type) and the text after it ("× n" of an item).
constexpr int marksRole = RoomsView::marksRole;
constexpr int secondLineRole = Qt::UserRole + 5;
constexpr int trailRole = Qt::UserRole + 6;
// The width a building's pencil takes at the end of its row.
constexpr int pencilRole = Qt::UserRole + 8;

// The first column of the room and item rows: the name, then its marks or its count in the
// secondary colour, and the room's type under it in the caption font and secondary colour.
class NameDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int kind = index.data(kindRole).toInt();
        if (index.column() == 0 && kind == int(RowKind::building)) {
            // A building's title spans the row and stops short of its pencil.
            QStyleOptionViewItem title = option;
            // With a right edge at 299 and a pencil 28 wide, the title ends at 271. A building
            // without a pencil has no such role, which reads as 0 and leaves the full width.
            title.rect.setRight(title.rect.right() - index.data(pencilRole).toInt());
            QStyledItemDelegate::paint(painter, title, index);
            return;
        }
        if (index.column() != 0 || (kind != int(RowKind::room) && kind != int(RowKind::equipment))) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem base = option;
        initStyleOption(&base, index);
        const QString name = index.data(nameRole).toString();
        // With its text emptied, the style still draws the background, selection and focus; the
        // name, marks and type are then painted by hand on top. Leaving the text in would draw it
        // twice.
        base.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &base, painter, widget);

        const bool selected = option.state & QStyle::State_Selected;
        const QColor text = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        // On a selected row the secondary text takes the highlighted text colour too, since a grey
        // could be hard to read on the highlight.
        const QColor secondary = selected ? text : Colours::secondary(option.palette);
        const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &base, widget).adjusted(2, 0, -2, 0);
        const QFont nameFont = base.font;
        QFont caption = nameFont;
        caption.setPointSizeF(caption.pointSizeF() * 0.85);
        caption.setWeight(QFont::Normal);
        const QString second = index.data(secondLineRole).toString();
        const QFontMetrics nameMetrics(nameFont);
        const QFontMetrics captionMetrics(caption);
        const int height = nameMetrics.height() + (second.isEmpty() ? 0 : captionMetrics.height());
        // Centres the one or two lines as a block: in an area 40 high, lines of 16 and 14 make 30
        // and start 5 below the top. When the block is taller than the area it starts at the top
        // instead of above it.
        int y = area.top() + std::max(0, (area.height() - height) / 2);

        painter->save();
        painter->setFont(nameFont);
        painter->setPen(text);
        // The name has the first claim on the width. If it fills the area, x lands past the right
        // edge and neither marks nor count are drawn.
        const QString shownName = nameMetrics.elidedText(name, Qt::ElideRight, area.width());
        painter->drawText(
            QRect(area.left(), y, area.width(), nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, shownName);
        int x = area.left() + nameMetrics.horizontalAdvance(shownName) + 6;
        const int symbol = captionMetrics.height();
        for (const QString& mark : index.data(marksRole).toStringList()) {
            const QColor colour = mark == QStringLiteral("studentdesk")
                ? Colours::named(Colours::Named::Teal, option.palette)
                : secondary;
            const QRect box(x, y + (nameMetrics.height() - symbol) / 2, symbol, symbol);
            // A mark is drawn whole or not at all, and the first that does not fit ends the
            // series, so those at the front of the list have priority.
            if (box.right() > area.right()) {
                break;
            }
            if (mark == QStringLiteral("studentdesk")) {
                painter->setPen(Qt::NoPen);
                painter->setBrush(Colours::withOpacity(colour, 0.15));
                // The tinted disc reaches 2 pixels beyond the symbol on each side, which the gap
                // of 6 between marks leaves room for.
                painter->drawEllipse(box.adjusted(-2, -2, 2, 2));
            }
            Icons::drawn(mark, colour).paint(painter, box);
            x += symbol + 6;
        }
        const QString trail = index.data(trailRole).toString();
        if (!trail.isEmpty() && x < area.right()) {
            painter->setPen(secondary);
            painter->drawText(
                QRect(x, y, area.right() - x, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, trail);
        }
        if (!second.isEmpty()) {
            y += nameMetrics.height();
            painter->setFont(caption);
            painter->setPen(secondary);
            painter->drawText(QRect(area.left(), y, area.width(), captionMetrics.height()),
                Qt::AlignLeft | Qt::AlignVCenter,
                captionMetrics.elidedText(second, Qt::ElideRight, area.width()));
        }
        // The view uses the same painter for other cells, so the font, pen and brush set above
        // must not leak out.
        painter->restore();
    }

    static constexpr int nameRole = Qt::UserRole + 7;
};

} // namespace RoomsViewRows

// Builds the header, the empty notice and the tree, then connects the store. The rooms and access
// pointers of the context are dereferenced here and must be set; notifications may be null, in
// which case outside changes trigger no reload.
RoomsView::RoomsView(const RoomsContext& context, QWidget* parent)
    : SectionColumns(parent)
    , m_context(context)
{
    TestId::set(this, QStringLiteral("rooms.list"));
    setWindowTitle(QStringLiteral("Locaux"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 8, 12, 8);
    m_modePicker = new SegmentedPicker(
        QStringLiteral("rooms.list.mode"), { QStringLiteral("Locaux"), QStringLiteral("Équipements") }, this);
    m_modePicker->setAccessibleName(QStringLiteral("Affichage"));
    // Set before the signal is connected, so this first choice does not reach setMode while m_list
    // has still to be created.
    m_modePicker->setSelection(0);
    m_modePicker->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_modePicker, &SegmentedPicker::selectionChanged, this, [this](int index) {
        setMode(index == 1 ? Mode::equipment : Mode::rooms);
    });
    header->addWidget(m_modePicker);
    header->addStretch(1);
    m_add = TestId::set(new QToolButton(this), QStringLiteral("rooms.list.add"));
    m_add->setIcon(Icons::icon(QStringLiteral("plus")));
    m_add->setAutoRaise(true);
    m_add->setPopupMode(QToolButton::InstantPopup);
    m_add->setToolTip(QStringLiteral("Ajouter un local, un bâtiment ou un équipement"));
    m_add->setAccessibleName(QStringLiteral("Ajouter un local, un bâtiment ou un équipement"));
    // This menu stays for the life of the button; rebuildAddMenu empties and refills it as the
    // rights change.
    m_add->setMenu(new QMenu(m_add));
    ClickableCursor::apply(m_add);
    header->addWidget(m_add);
    column->addLayout(header);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);

    m_noRooms = TestId::set(new QLabel(this), QStringLiteral("rooms.list.empty"));
    m_noRooms->setWordWrap(true);
    m_noRooms->setContentsMargins(12, 6, 12, 6);
    QFont callout = font();
    callout.setPointSizeF(callout.pointSizeF() * 0.92);
    m_noRooms->setFont(callout);
    QPalette secondaryText = m_noRooms->palette();
    secondaryText.setColor(QPalette::WindowText, Colours::secondary(palette()));
    m_noRooms->setPalette(secondaryText);
    m_noRooms->hide();
    column->addWidget(m_noRooms);

    m_list = TestId::set(new QTreeWidget(this), QStringLiteral("rooms.list.rows"));
    m_list->setColumnCount(2);
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(false);
    m_list->setIndentation(12);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // The keyboard's row is framed whole: a frame around its first cell alone gave a
    // selected row two tones.
    m_list->setAllColumnsShowFocus(true);
    m_list->setFrameShape(QFrame::NoFrame);
    // Heights differ from row to row: a room with a type takes two lines, one without takes one.
    m_list->setUniformRowHeights(false);
    m_list->header()->setStretchLastSection(false);
    // Widths that do not depend on the rows: a column sized to its contents measures
    // every row again at each insertion, which a site of a thousand rooms cannot afford.
    m_list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_list->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    QFont caption = font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    // The fixed width is measured on a sample with a three-digit count in the caption font, plus
    // 24 pixels of margin.
    m_list->header()->resizeSection(1, QFontMetrics(caption).horizontalAdvance(QStringLiteral("000 équipements")) + 24);
    // The view does not take ownership of a delegate, so m_list is given as its parent to have it
    // deleted along with the list.
    m_list->setItemDelegateForColumn(0, new RoomsViewRows::NameDelegate(m_list));
    column->addWidget(m_list, 1);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &RoomsView::onItemSelectionChanged);
    connect(m_list, &QTreeWidget::itemActivated, this, &RoomsView::onItemActivated);

    RoomsViewModel* store = m_context.rooms;
    // A load announces up to three lists: the list is built again once, after them.
    connect(store, &RoomsViewModel::buildingsChanged, this, &RoomsView::scheduleRebuild);
    connect(store, &RoomsViewModel::roomsChanged, this, &RoomsView::scheduleRebuild);
    connect(store, &RoomsViewModel::equipmentChanged, this, &RoomsView::scheduleRebuild);
    EditAccessFollowing::refreshOnPublication(*m_context.access, this, &RoomsView::rebuild);
    if (m_context.notifications) {
        connect(m_context.notifications, &AppNotifications::quillbrookRoomsChanged, this, [store]() { store->load(); });
    }
    // Shows what the store already holds; the changes announced by the load that follows then
    // rebuild the list.
    rebuild();
    store->load();
}

void RoomsView::setMode(Mode mode)
{
    if (mode != m_mode) {
        // Stored before the picker is moved: if the picker answers with its own signal, the nested
        // call finds the mode unchanged and stops there. The selected id is kept even though its
        // row may be absent from the other mode.
        m_mode = mode;
        m_modePicker->setSelection(mode == Mode::equipment ? 1 : 0);
        rebuild();
    }
}

QStringList RoomsView::selection() const
{
    return m_selection;
}

// Highlights the row of the first id without emitting selectionChanged; a caller that wants
// listeners told must emit it. An id with no row, for instance one filtered out by the search,
// stays in m_selection and is highlighted again once a rebuild brings its row back.
void RoomsView::setSelection(const QStringList& ids)
{
    m_selection = ids;
    if (!ids.isEmpty()) {
        // Records which kind the id belongs to. If the store knows it neither as an item nor as a
        // room, the last known kind stands, and makeDetail falls back on it.
        if (m_context.rooms->item(ids.first())) {
            m_selectionIsEquipment = true;
        } else if (m_context.rooms->room(ids.first())) {
            m_selectionIsEquipment = false;
        }
    }
    // Keeps onItemSelectionChanged out while the tree is changed; otherwise clearSelection would
    // be taken for the user deselecting and would empty m_selection.
    m_filling = true;
    m_list->clearSelection();
    for (QTreeWidgetItemIterator it(m_list); *it; ++it) {
        if (!ids.isEmpty() && (*it)->data(0, idRole).toString() == ids.first()) {
            (*it)->setSelected(true);
            // Moves the keyboard's current row along with the selection, so the arrow keys
            // continue from there. NoUpdate leaves the selection just made untouched.
            m_list->setCurrentItem(*it, 0, QItemSelectionModel::NoUpdate);
        }
    }
    m_filling = false;
}

void RoomsView::setSearchText(const QString& text)
{
    if (text != m_search) {
        m_search = text;
        rebuild();
    }
}

QWidget* RoomsView::makeDetail(const QStringList& ids, QWidget* parent)
{
    // There is a detail for exactly one id; none or several give a null pointer.
    if (ids.size() != 1) {
        return nullptr;
    }
    const QString id = ids.first();
    QPointer<RoomsView> self(this);
    // Given to the detail view so that it can drop the selection. The guarded pointer makes a call
    // after this view is destroyed do nothing, and the signal is emitted by hand because
    // setSelection stays silent.
    const auto deselect = [self]() {
        if (self) {
            self->setSelection({});
            Q_EMIT self->selectionChanged({});
        }
    };
    // The store decides first, items before rooms. The remembered kind serves when the id is in
    // neither list, for example when its record is gone.
    const bool equipment
        = m_context.rooms->item(id) ? true : (m_context.rooms->room(id) ? false : m_selectionIsEquipment);
    if (equipment) {
        return new EquipmentDetailView(m_context, id, deselect, parent);
    }
    return new RoomDetailView(m_context, id, deselect, parent);
}

QTreeWidgetItem* RoomsView::messageLine(const QString& text, const QString& testId)
{
    // Created directly in the list, because spanning the first column below takes effect only on
    // an item that already belongs to a tree. The row is enabled but not selectable, so a message
    // never becomes the selection.
    auto* item = new QTreeWidgetItem(m_list, { text });
    item->setFlags(Qt::ItemIsEnabled);
    item->setData(0, testIdRole, testId);
    item->setData(0, RoomsViewRows::kindRole, int(RoomsViewRows::RowKind::message));
    item->setForeground(0, Colours::secondary(palette()));
    item->setFirstColumnSpanned(true);
    item->setToolTip(0, PlainToolTip::from(text));
    return item;
}

void RoomsView::scheduleRebuild()
{
    // The first signal queues one rebuild and raises the flag; further signals arriving before it
    // runs find the flag up and add nothing. Three lists announced in a row thus cost one rebuild.
    if (!m_rebuildPending) {
        m_rebuildPending = true;
        QMetaObject::invokeMethod(this, &RoomsView::rebuild, Qt::QueuedConnection);
    }
}

void RoomsView::rebuild()
{
    // Lowered first, so a change announced from here on queues a new rebuild instead of being
    // lost.
    m_rebuildPending = false;
    m_filling = true;
    m_list->setUpdatesEnabled(false);
    // Deletes the rows and the pencils set on them, so no item pointer may be kept from one
    // rebuild to the next.
    m_list->clear();
    if (m_mode == Mode::rooms) {
        rebuildRooms();
    } else {
        m_noRooms->hide();
        rebuildEquipment();
    }
    m_list->setUpdatesEnabled(true);
    m_filling = false;
    // The new rows start unselected, so the highlight is put back from m_selection, which
    // m_filling protected during the refill.
    setSelection(m_selection);
    rebuildAddMenu();
}

void RoomsView::rebuildRooms()
{
    RoomsViewModel* store = m_context.rooms;
    EditAccess* access = m_context.access;
    m_noRooms->setText(access->canEditShared(QStringLiteral("rooms"))
            ? QStringLiteral("Aucun local — importez locaux.json dans Préférences › Importer, ou ajoutez-en un avec +.")
            : QStringLiteral("Aucun local."));
    // Depends on the store holding no room at all, not on the search: a search without a match
    // does not bring up this notice.
    m_noRooms->setVisible(store->rooms().isEmpty());
    const QList<Equipment>& equipment = store->equipment();
    // Counted once in advance rather than by going through the equipment again for each room.
    // Three items with the same roomId give 3 under that id; items without a room are skipped.
    QHash<QString, int> counts;
    for (const Equipment& item : equipment) {
        if (item.roomId) {
            ++counts[*item.roomId];
        }
    }
    QFont caption = font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    QFont medium = font();
    medium.setWeight(QFont::Medium);
    QFont headerFont = font();
    headerFont.setWeight(QFont::DemiBold);
    const QColor secondary = Colours::secondary(palette());
    QList<QTreeWidgetItem*> tops;
    // Pencils wait in this list because a widget can be set on a row only once the row is in the
    // tree.
    QList<std::pair<QTreeWidgetItem*, Building>> editable;
    for (const auto& section : RoomsListing::roomSections(store->buildings(), store->rooms(), equipment, m_search)) {
        const Building& building = section.building;
        // Built apart from the list and added in one go: each row added to a shown list
        // would have it lay out again.
        auto* header = new QTreeWidgetItem(QStringList { building.label() });
        tops.append(header);
        // Not selectable, so a building never reaches the selection, yet enabled, so the keyboard
        // can land on it and Enter can open its sheet.
        header->setFlags(Qt::ItemIsEnabled);
        header->setFont(0, headerFont);
        header->setData(0, RoomsViewRows::kindRole, int(RoomsViewRows::RowKind::building));
        header->setData(0, idRole, building.id);
        if (access->canEditShared(QStringLiteral("buildings"), building.id)) {
            editable.append({ header, building });
        }
        if (section.levels.isEmpty()) {
            auto* none = new QTreeWidgetItem(header, { QStringLiteral("Aucun local") });
            none->setFlags(Qt::ItemIsEnabled);
            none->setForeground(0, secondary);
            none->setData(0, RoomsViewRows::kindRole, int(RoomsViewRows::RowKind::message));
            none->setData(0, testIdRole, TestId::id({ QStringLiteral("rooms.list.building-empty"), building.id }));
        }
        for (const auto& level : section.levels) {
            // The level row is a sibling of its rooms, not their parent: both hang from the
            // building's header and share one indentation.
            auto* levelItem = new QTreeWidgetItem(header, { Room::levelLabel(level.level) });
            levelItem->setFlags(Qt::ItemIsEnabled);
            levelItem->setFont(0, caption);
            levelItem->setForeground(0, secondary);
            levelItem->setData(0, RoomsViewRows::kindRole, int(RoomsViewRows::RowKind::level));
            for (const Room& room : level.rooms) {
                // The name and type joined by a line break give the row its height, since the
                // delegate leaves the size to the default. What is painted comes from nameRole and
                // secondLineRole set below.
                QString left = room.name;
                if (room.type) {
                    left += QLatin1Char('\n') + *room.type;
                }
                // Capacity comes first and the item count under it. When one is missing the other
                // stands alone, with no blank line in its place.
                QStringList right;
                if (room.capacity) {
                    right.append(RoomsListing::capacityText(*room.capacity));
                }
                const int itemCount = counts.value(room.id);
                if (itemCount >= 1) {
                    right.append(RoomsListing::itemCountText(itemCount));
                }
                auto* row = new QTreeWidgetItem(header, { left, right.join(QLatin1Char('\n')) });
                row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
                row->setFont(0, medium);
                row->setFont(1, caption);
                row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
                row->setData(0, idRole, room.id);
                row->setData(0, RoomsViewRows::kindRole, int(RoomsViewRows::RowKind::room));
                row->setData(0, testIdRole, TestId::id({ QStringLiteral("rooms.list.room"), room.id }));
                row->setData(0, RoomsViewRows::NameDelegate::nameRole, room.name);
                row->setData(0, RoomsViewRows::secondLineRole, room.type.value_or(QString()));
                // Both marks when both hold: not offered for courses, then workspace.
                QStringList symbols;
                // The tooltip texts, in the same order as the symbols, so the nth line explains
                // the nth mark.
                QStringList marks;
                if (!room.offeredForCourses) {
                    symbols.append(QStringLiteral("eye.slash"));
                    marks.append(QStringLiteral("Non proposé pour les cours"));
                }
                if (room.isWorkspace) {
                    symbols.append(QStringLiteral("studentdesk"));
                    marks.append(
                        QStringLiteral("Espace de travail — les étudiants peuvent y travailler en dehors des cours"));
                }
                row->setData(0, RoomsViewRows::marksRole, symbols);
                if (!marks.isEmpty()) {
                    row->setToolTip(0, marks.join(QLatin1Char('\n')));
                }
            }
        }
    }
    m_list->addTopLevelItems(tops);
    m_list->expandAll();
    // A building's title takes the whole row: nothing stands in its second column.
    for (QTreeWidgetItem* header : std::as_const(tops)) {
        // Has to follow addTopLevelItems, as a row outside a tree cannot be spanned.
        header->setFirstColumnSpanned(true);
    }
    for (const auto& [header, building] : std::as_const(editable)) {
        const QString help = QStringLiteral("Modifier le bâtiment « ") + building.label() + QStringLiteral(" »");
        auto* edit = TestId::set(new QToolButton(m_list), { QStringLiteral("rooms.list.edit-building"), building.id });
        edit->setIcon(Icons::icon(QStringLiteral("pencil")));
        edit->setToolTip(PlainToolTip::from(help));
        edit->setAccessibleName(help);
        ClickableCursor::plainClickable(edit);
        // The click comes long after the local list that `building` refers to is gone, so the
        // handler keeps its own copy.
        const Building target = building;
        connect(edit, &QToolButton::clicked, this, [this, target]() {
            BuildingFormView::open(*m_context.rooms, *m_context.access, target, window());
        });
        // Over the spanned row, the pencil at its end; the rest of the row stays the list's.
        auto* holder = new QWidget(m_list);
        auto* line = new QHBoxLayout(holder);
        line->setContentsMargins(0, 0, 0, 0);
        line->addStretch(1);
        line->addWidget(edit);
        // Tells NameDelegate how much to leave free at the end of the title, so that a long label
        // does not run under the pencil.
        header->setData(0, RoomsViewRows::pencilRole, edit->sizeHint().width());
        m_list->setItemWidget(header, 0, holder);
    }
}

void RoomsView::rebuildEquipment()
{
    RoomsViewModel* store = m_context.rooms;
    const QList<Equipment> items = RoomsListing::equipmentList(store->equipment(), store->rooms(), m_search);
    if (items.isEmpty()) {
        messageLine(QStringLiteral("Aucun équipement."), QStringLiteral("rooms.list.equipment-empty"));
        return;
    }
    QFont caption = font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    const QColor secondary = Colours::secondary(palette());
    const QColor orange = Colours::named(Colours::Named::Orange, palette());
    QHash<QString, QString> roomNames;
    for (const Room& room : store->rooms()) {
        // If two rooms share an id, the first one gives the name.
        if (!roomNames.contains(room.id)) {
            roomNames.insert(room.id, room.name);
        }
    }
    QList<QTreeWidgetItem*> rows;
    for (const Equipment& item : items) {
        QString left = item.name;
        // This text gives the cell its content for the default sizing; the delegate paints the
        // bare name from nameRole and the count from trailRole. A quantity of 4 reads « × 4 »,
        // while 1 shows no count.
        if (item.quantity >= 2) {
            left += QStringLiteral("  × ") + QString::number(item.quantity);
        }
        // An item without a room and one whose room is not in the store both end at constEnd and
        // read « Non placé ».
        const auto room = item.roomId ? roomNames.constFind(*item.roomId) : roomNames.constEnd();
        const QString where = room != roomNames.constEnd() ? room.value() : QStringLiteral("Non placé");
        auto* row = new QTreeWidgetItem(QStringList { left, where });
        rows.append(row);
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        row->setFont(1, caption);
        row->setForeground(1, item.roomId ? secondary : orange);
        row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        row->setData(0, idRole, item.id);
        row->setData(0, RoomsViewRows::kindRole, int(RoomsViewRows::RowKind::equipment));
        row->setData(0, testIdRole, TestId::id({ QStringLiteral("rooms.list.equipment"), item.id }));
        row->setData(0, RoomsViewRows::NameDelegate::nameRole, item.name);
        if (item.quantity >= 2) {
            row->setData(0, RoomsViewRows::trailRole, QStringLiteral("× ") + QString::number(item.quantity));
        }
    }
    // Added together once complete, as for the rooms, so the list is not laid out again for each
    // row.
    m_list->addTopLevelItems(rows);
}

void RoomsView::rebuildAddMenu()
{
    EditAccess* access = m_context.access;
    const bool rooms = access->canEditShared(QStringLiteral("rooms"));
    const bool buildings = access->canEditShared(QStringLiteral("buildings"));
    const bool equipment = access->canEditShared(QStringLiteral("equipment"));
    // Each entry depends on its own right, and the button disappears when none of the three is
    // held, rather than opening an empty menu.
    m_add->setVisible(rooms || buildings || equipment);
    QMenu* menu = m_add->menu();
    // Also deletes the menu's old actions and with them their connections, so repeated rebuilds do
    // not pile up handlers.
    menu->clear();
    if (rooms) {
        QAction* action = menu->addAction(QStringLiteral("Nouveau local…"));
        action->setObjectName(QStringLiteral("rooms.list.add-room"));
        // A new room needs a building to go in, so the entry is shown but disabled while there is
        // none. The store's building changes lead back here through rebuild.
        action->setEnabled(!m_context.rooms->buildings().isEmpty());
        connect(action, &QAction::triggered, this, [this]() {
            // No room means a new one, and the empty function means there is nothing to do after a
            // deletion.
            RoomFormView::open(*m_context.rooms, *m_context.access, std::nullopt, {}, window());
        });
    }
    if (buildings) {
        QAction* action = menu->addAction(QStringLiteral("Nouveau bâtiment…"));
        action->setObjectName(QStringLiteral("rooms.list.add-building"));
        connect(action, &QAction::triggered, this, [this]() {
            BuildingFormView::open(*m_context.rooms, *m_context.access, std::nullopt, window());
        });
    }
    if (equipment) {
        QAction* action = menu->addAction(QStringLiteral("Nouvel équipement…"));
        action->setObjectName(QStringLiteral("rooms.list.add-equipment"));
        connect(action, &QAction::triggered, this, [this]() {
            EquipmentFormView::open(*m_context.rooms, *m_context.access, std::nullopt, {}, window());
        });
    }
}

void RoomsView::onItemSelectionChanged()
{
    // The change comes from a rebuild or from setSelection, not from the user, so it is not
    // reported.
    if (m_filling) {
        return;
    }
    const QList<QTreeWidgetItem*> chosen = m_list->selectedItems();
    QStringList ids;
    if (!chosen.isEmpty()) {
        ids.append(chosen.first()->data(0, idRole).toString());
        // Recorded before the signal goes out, because a listener may call makeDetail at once and
        // that falls back on this kind.
        m_selectionIsEquipment
            = chosen.first()->data(0, RoomsViewRows::kindRole).toInt() == int(RoomsViewRows::RowKind::equipment);
    }
    // Choosing the same row again is not announced. Clearing the selection is, with an empty list.
    if (ids != m_selection) {
        m_selection = ids;
        Q_EMIT selectionChanged(ids);
    }
}

void RoomsView::onItemActivated(QTreeWidgetItem* item)
{
    // Enter on a building's header opens its sheet, as its pencil does.
    if (item && item->data(0, RoomsViewRows::kindRole).toInt() == int(RoomsViewRows::RowKind::building)) {
        // Read from the store by id, so the sheet opens on its current data; a building that is
        // gone gives none and nothing opens. The right is checked here as well, since a header can
        // be activated even when it has no pencil.
        const std::optional<Building> building = m_context.rooms->building(item->data(0, idRole).toString());
        if (building && m_context.access->canEditShared(QStringLiteral("buildings"), building->id)) {
            BuildingFormView::open(*m_context.rooms, *m_context.access, building, window());
        }
    }
}

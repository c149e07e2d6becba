/*
 * Keeps a pane for one room in step with the rooms store by comparing snapshots of what is shown
 * with what the store holds. Store signals lead to refresh(), which builds the page if needed and
 * then lets the head, courses and items update themselves where their snapshot differs. Courses
 * take a separate path: followYear() decides whether a load is due, loadCourses() awaits it,
 * stores the list and calls refresh() again. Writes go through the store, and a failure comes back
 * through setError(). Replaced widgets are hidden and deleted later, because a refresh can start
 * from a signal of a control inside them.
 */
#include "views/rooms/RoomDetailView.h"

#include <tuple>
#include <utility>

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/rooms/RoomsListing.h"
#include "platform/AppError.h"
#include "services/access/EditAccess.h"
#include "services/programme/YearService.h"
#include "views/rooms/BuildingFormView.h"
#include "views/rooms/EquipmentFormView.h"
#include "views/rooms/MoveEquipmentMenu.h"
#include "views/rooms/RoomFormParts.h"
#include "views/rooms/RoomFormView.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/EditAccessFollowing.h"
#include "views/widgets/FlatButtonFocus.h"
#include "views/widgets/PlainToolTip.h"
#include "views/widgets/TestId.h"

namespace RoomDetailParts {

// An empty `testId` leaves the label without an identifier, which suits small marks inside a row.
// The colour is worked out from the label's own palette, so it starts from the theme the parent
// gives.
QLabel* secondaryLine(const QString& text, const QString& testId, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    if (!testId.isEmpty()) {
        TestId::set(label, testId);
    }
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Colours::secondary(palette));
    label->setPalette(palette);
    return label;
}

// The button has an icon and no text, so `help` is also its accessible name. The help can contain
// an item name typed by a user, and Qt tooltips may read such text as markup, hence the pass
// through PlainToolTip.
QToolButton* pencil(const QString& help, const QString& testId, QWidget* parent)
{
    auto* button = TestId::set(new QToolButton(parent), testId);
    button->setIcon(Icons::icon(QStringLiteral("pencil")));
    button->setToolTip(PlainToolTip::from(help));
    button->setAccessibleName(help);
    ClickableCursor::plainClickable(button);
    return button;
}

} // namespace RoomDetailParts

// The signals are connected first, then refresh() draws what the store already holds and
// followYear() starts the first load. When the room is known, that first refresh() also queues a
// followYear(), since no courses key is set yet; the queued call then finds the key set by the
// direct one and returns.
RoomDetailView::RoomDetailView(
    const RoomsContext& context, QString roomId, std::function<void()> onDeleted, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_roomId(std::move(roomId))
    , m_onDeleted(std::move(onDeleted))
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    connect(m_context.rooms, &RoomsViewModel::roomsChanged, this, &RoomDetailView::refresh);
    connect(m_context.rooms, &RoomsViewModel::buildingsChanged, this, &RoomDetailView::refresh);
    connect(m_context.rooms, &RoomsViewModel::equipmentChanged, this, &RoomDetailView::refresh);
    // Edit rights decide which controls the head and the item rows contain, so a change of rights
    // needs a refresh just as a change of data does.
    EditAccessFollowing::refreshOnPublication(*m_context.access, this, &RoomDetailView::refresh);
    // The year service is optional. Without it yearId() gives none and the courses are asked for
    // without a year.
    if (m_context.years) {
        connect(m_context.years, &YearService::viewingYearIdChanged, this, &RoomDetailView::followYear);
        connect(m_context.years, &YearService::activeYearChanged, this, &RoomDetailView::followYear);
    }
    refresh();
    followYear();
}

std::optional<QString> RoomDetailView::yearId() const
{
    return m_context.years ? m_context.years->yearOnScreenId() : std::nullopt;
}

// Starts a load when the pair of room and year differs from the last one asked for. With room "r1"
// and year "y2" the key is "r1|y2"; without a year it is "r1|". Both year signals can fire for one
// change, and the second then finds the same key and stops here. An unknown room leaves the key
// untouched, so the load can still happen once the room arrives.
void RoomDetailView::followYear()
{
    if (!m_context.rooms->room(m_roomId)) {
        return;
    }
    const std::optional<QString> year = yearId();
    const QString key = m_roomId + QLatin1Char('|') + year.value_or(QString());
    if (key == m_coursesKey) {
        return;
    }
    // The key is stored before the load starts, so a further call during the wait does not ask for
    // the same courses again.
    m_coursesKey = key;
    loadCourses(this, m_context.rooms, m_loads.begin(this), m_roomId, year);
}

// Static, with its arguments taken by value, because the pane can be destroyed while the store
// answers: the coroutine must not depend on `this` after the wait.
QCoro::Task<> RoomDetailView::loadCourses(QPointer<RoomDetailView> pane,
    RoomsViewModel* rooms,
    LoadGuard::Ticket ticket,
    QString roomId,
    std::optional<QString> yearId)
{
    const QList<RoomCourse> courses = co_await rooms->courses(roomId, yearId);
    // Both tests come before the pane is touched. The first covers a pane destroyed during the
    // wait, the second an answer whose ticket no longer holds, which would otherwise overwrite the
    // list of a newer load.
    if (!pane || !ticket) {
        co_return;
    }
    pane->m_courses = courses;
    pane->refresh();
}

// The message is kept in a member and not written straight to the label, since the label belongs
// to the page and is absent while the room is not found. refresh() copies it to the label when
// there is one.
void RoomDetailView::setError(const QString& message)
{
    m_error = message;
    refresh();
}

// Runs from the switch's toggled signal, so the box has already changed by the time the right is
// asked. On refusal the head snapshot is dropped: the stored room has not changed, so
// refreshHead() would otherwise see nothing to do and leave the box in the refused position.
void RoomDetailView::setOfferedForCourses(bool offered)
{
    const std::optional<Room> room = m_context.rooms->room(m_roomId);
    if (!room || !m_context.access->canEditShared(QStringLiteral("rooms"), m_roomId)) {
        // The switch goes back to what is stored.
        m_headShown.reset();
        refresh();
        return;
    }
    // The write starts from the room as the store holds it now, with the flag alone changed, so
    // the other fields do not come from an older snapshot.
    Room changed = *room;
    changed.offeredForCourses = offered;
    writeFlag(this, m_context.rooms, changed);
}

// Success needs no step here, as the pane redraws on the store's signals. On failure the snapshot
// is reset before setError(), because setError() calls refresh() and that refresh must already
// find the head due for rebuilding.
QCoro::Task<> RoomDetailView::writeFlag(QPointer<RoomDetailView> pane, RoomsViewModel* rooms, Room room)
{
    try {
        co_await rooms->save(room);
    } catch (const std::exception& error) {
        if (pane) {
            pane->m_headShown.reset(); // the switch shows the stored flag again
            pane->setError(AppError::messageOf(error));
        }
    }
}

// The room is looked up first because the later steps rely on it: refreshHead() dereferences the
// lookup without testing it again. The parts are then brought up to date on a page that is sure to
// exist.
void RoomDetailView::refresh()
{
    if (!m_context.rooms->room(m_roomId)) {
        showNotFound();
        return;
    }
    // A null `m_column` means that no page is up, either at the start or after showNotFound().
    if (!m_column) {
        buildPage();
    }
    refreshHead();
    refreshCourses();
    refreshItems();
    RoomFormParts::showError(m_errorLine, m_error.value_or(QString()));
    // The key lacks this prefix until followYear() has run with the room present. The call is
    // queued so that a load, which may end in another refresh(), does not start inside this one.
    // Several refreshes may queue it more than once; the key test in followYear() stops the
    // repeats.
    if (!m_coursesKey.startsWith(m_roomId + QLatin1Char('|'))) {
        // The room arrived with a later load: its courses follow.
        QMetaObject::invokeMethod(this, &RoomDetailView::followYear, Qt::QueuedConnection);
    }
}

// Content without a column is the not-found state itself, so repeated store signals leave it in
// place.
void RoomDetailView::showNotFound()
{
    if (m_content && !m_column) {
        return;
    }
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    // These pointers lead into the page being deleted and must not outlive it. The snapshots go
    // too: if the room comes back, a kept `m_coursesShown` could equal `m_courses`, and the new
    // page would keep its empty placeholder. `m_courses` and the key stay, so the last loaded list
    // can be shown again at once.
    m_column = nullptr;
    m_head = m_coursesBox = m_itemsBox = m_noItem = m_addItem = nullptr;
    m_itemsColumn = nullptr;
    m_errorLine = nullptr;
    m_headShown.reset();
    m_coursesShown.reset();
    m_items.clear();
    m_content = RoomFormParts::paneNotFound(QStringLiteral("building.2"),
        QStringLiteral("Local introuvable"),
        QStringLiteral("rooms.detail.not-found"),
        this);
    m_layout->addWidget(m_content);
}

// Lays out the fixed frame of the page. The head and the courses box begin as empty widgets that
// hold their places until replace() swaps in real ones, while the equipment box stays for the life
// of the page and has its rows changed inside it.
void RoomDetailView::buildPage()
{
    // Deletion waits for the event loop, so the old content is hidden now to keep it from showing
    // beside the page.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    m_column = new QVBoxLayout(page);
    m_column->setContentsMargins(20, 16, 20, 16);
    m_column->setSpacing(14);
    m_head = new QWidget(page);
    m_column->addWidget(m_head);
    m_coursesBox = new QWidget(page);
    m_column->addWidget(m_coursesBox);
    auto* itemsBox = new QGroupBox(QStringLiteral("Équipements"), page);
    m_itemsBox = itemsBox;
    m_itemsColumn = new QVBoxLayout(itemsBox);
    m_column->addWidget(itemsBox);
    m_errorLine = RoomFormParts::errorLine(QStringLiteral("rooms.detail.error"), page);
    m_column->addWidget(m_errorLine);
    // The stretch takes the spare height, which keeps the parts together at the top of a tall
    // pane.
    m_column->addStretch(1);
    scroll->setWidget(page);
    m_content = scroll;
    m_layout->addWidget(m_content);
}

// `part` is a reference to the member, so the member points to the new widget on return. `with`
// should have the same parent as `part`.
void RoomDetailView::replace(QWidget*& part, QWidget* with)
{
    // replaceWidget() hands back the old layout item, which the caller then owns. Deleting it
    // frees the item and not the widget, which is dealt with below.
    delete m_column->replaceWidget(part, with);
    part->hide();
    // A direct delete could destroy the switch while its own toggled signal is still being
    // delivered, since a refused change rebuilds the head from that signal.
    part->deleteLater();
    part = with;
}

// Works in three degrees: an equal snapshot changes nothing, the same shape gets new texts in the
// existing labels, and a different shape gets a new head. Renaming a room keeps the shape, so
// focus and selectable labels survive; writing its first note turns the last part of the shape
// from false to true and adds a row.
void RoomDetailView::refreshHead()
{
    Head head;
    head.room = *m_context.rooms->room(m_roomId);
    head.building = m_context.rooms->building(head.room.buildingId);
    head.canEditRoom = m_context.access->canEditShared(QStringLiteral("rooms"), m_roomId);
    head.canEditBuilding = m_context.access->canEditShared(QStringLiteral("buildings"), head.room.buildingId);
    if (m_headShown == head) {
        return;
    }
    // The shape holds what decides which widgets makeHead() creates. A new condition there has to
    // be added here as well, or the head would keep its old set of controls.
    const auto shape = [](const Head& h) {
        return std::make_tuple(h.canEditRoom, h.canEditBuilding, h.room.notes && !h.room.notes->isEmpty());
    };
    if (!m_headShown || shape(*m_headShown) != shape(head)) {
        replace(m_head, makeHead(head));
    }
    fillHead(head);
    m_headShown = head;
}

// Creates the widgets without their values; fillHead() finds them by identifier and writes the
// texts, so the identifiers in both methods must match. The parent is the page and not `m_head`,
// which is about to be deleted.
QWidget* RoomDetailView::makeHead(const Head& head)
{
    auto* part = new QWidget(m_head->parentWidget());
    auto* column = new QVBoxLayout(part);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    std::function<void()> edit;
    // Without the right `edit` stays empty, and paneTitle() then puts its note in place of the
    // pencil.
    if (head.canEditRoom) {
        // The room as stored when the pencil is pressed, not as it was when it was made.
        edit = [this]() {
            if (const std::optional<Room> room = m_context.rooms->room(m_roomId)) {
                RoomFormView::open(*m_context.rooms, *m_context.access, *room, m_onDeleted, window());
            }
        };
    }
    column->addLayout(RoomFormParts::paneTitle(
        QString(), QStringLiteral("rooms.detail"), QStringLiteral("Modifier le local"), std::move(edit), part));

    auto* facts = new QFormLayout;
    // Plain text keeps names and notes that look like markup as they were typed.
    const auto value = [part](const QString& testId) {
        auto* label = new QLabel(part);
        if (!testId.isEmpty()) {
            TestId::set(label, testId);
        }
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return label;
    };
    facts->addRow(QStringLiteral("Code"), value(QStringLiteral("rooms.detail.code")));
    auto* buildingRow = new QHBoxLayout;
    buildingRow->addWidget(value(QStringLiteral("rooms.detail.building")));
    // The right on the building is separate from the right on the room, so this button can be
    // there while the title has no pencil, or the reverse.
    if (head.canEditBuilding) {
        auto* editBuilding = TestId::set(
            new QPushButton(QStringLiteral("Modifier…"), part), QStringLiteral("rooms.detail.edit-building"));
        editBuilding->setFlat(true);
        FlatButtonFocus::apply(editBuilding);
        editBuilding->setToolTip(QStringLiteral("Modifier ce bâtiment"));
        // A flat button has no frame at rest, so the highlight colour is what marks it as
        // something to press.
        QPalette accent = editBuilding->palette();
        accent.setColor(QPalette::ButtonText, accent.color(QPalette::Highlight));
        editBuilding->setPalette(accent);
        ClickableCursor::apply(editBuilding);
        // The room is looked up again at the click, so the form gets the building the room belongs
        // to at that moment.
        connect(editBuilding, &QPushButton::clicked, this, [this]() {
            const std::optional<Room> room = m_context.rooms->room(m_roomId);
            BuildingFormView::open(*m_context.rooms,
                *m_context.access,
                room ? m_context.rooms->building(room->buildingId) : std::nullopt,
                window());
        });
        buildingRow->addWidget(editBuilding);
    }
    buildingRow->addStretch(1);
    facts->addRow(QStringLiteral("Bâtiment"), buildingRow);
    facts->addRow(QStringLiteral("Niveau"), value(QStringLiteral("rooms.detail.level")));
    facts->addRow(QStringLiteral("Type"), value(QStringLiteral("rooms.detail.type")));
    facts->addRow(QStringLiteral("Capacité"), value(QStringLiteral("rooms.detail.capacity")));
    facts->addRow(QStringLiteral("Espace de travail"), value(QStringLiteral("rooms.detail.workspace")));
    // The switch and the read-only label share one identifier, as one of them exists at a time.
    // fillHead() searches by type as well as by identifier and so reaches whichever is there.
    if (head.canEditRoom) {
        auto* offered = TestId::set(new QCheckBox(QStringLiteral("Proposer pour les cours"), part),
            QStringLiteral("rooms.detail.offered-for-courses"));
        offered->setToolTip(
            QStringLiteral("Désactivé, ce local n'apparaît plus dans les choix de local des cours et des créneaux"));
        connect(offered, &QCheckBox::toggled, this, &RoomDetailView::setOfferedForCourses);
        facts->addRow(QString(), offered);
    } else {
        facts->addRow(
            QStringLiteral("Proposer pour les cours"), value(QStringLiteral("rooms.detail.offered-for-courses")));
    }
    // The same test as in the shape of refreshHead(), which is what brings the row in or takes it
    // away when the notes change.
    if (head.room.notes && !head.room.notes->isEmpty()) {
        auto* notes = value(QStringLiteral("rooms.detail.notes"));
        notes->setWordWrap(true);
        facts->addRow(QStringLiteral("Notes"), notes);
    }
    column->addLayout(facts);
    return part;
}

// A label that is not found is skipped, which is normal for the notes row of a room without notes
// and for the offered label when the switch stands in its place. Absent building, type or capacity
// show a dash.
void RoomDetailView::fillHead(const Head& head)
{
    const Room& room = head.room;
    const auto set = [this](const QString& testId, const QString& text) {
        if (auto* label = m_head->findChild<QLabel*>(testId)) {
            label->setText(text);
        }
    };
    set(QStringLiteral("rooms.detail.name"), room.name);
    set(QStringLiteral("rooms.detail.code"), room.code);
    set(QStringLiteral("rooms.detail.building"), head.building ? head.building->label() : QStringLiteral("—"));
    set(QStringLiteral("rooms.detail.level"), Room::levelLabel(room.level));
    set(QStringLiteral("rooms.detail.type"), room.type.value_or(QStringLiteral("—")));
    set(QStringLiteral("rooms.detail.capacity"),
        room.capacity ? RoomsListing::capacityText(*room.capacity) : QStringLiteral("—"));
    set(QStringLiteral("rooms.detail.workspace"), room.isWorkspace ? QStringLiteral("Oui") : QStringLiteral("Non"));
    set(QStringLiteral("rooms.detail.offered-for-courses"),
        room.offeredForCourses ? QStringLiteral("Oui") : QStringLiteral("Non"));
    set(QStringLiteral("rooms.detail.notes"), room.notes.value_or(QString()));
    if (auto* offered = m_head->findChild<QCheckBox*>(QStringLiteral("rooms.detail.offered-for-courses"))) {
        // Without the blocker, setting the stored value would emit toggled and call
        // setOfferedForCourses(), turning a display update into a write.
        const QSignalBlocker quiet(offered);
        offered->setChecked(room.offeredForCourses);
    }
}

// `m_coursesShown` is optional so that "nothing shown yet" differs from "an empty list shown". On
// a new page even an empty list is unequal to none, so the placeholder gives way to the box with
// its empty text.
void RoomDetailView::refreshCourses()
{
    if (m_coursesShown == m_courses) {
        return;
    }
    replace(m_coursesBox, makeCourses());
    m_coursesShown = m_courses;
}

QWidget* RoomDetailView::makeCourses() const
{
    auto* coursesBox = new QGroupBox(QStringLiteral("Cours"), m_coursesBox->parentWidget());
    auto* coursesColumn = new QVBoxLayout(coursesBox);
    if (m_courses.isEmpty()) {
        coursesColumn->addWidget(RoomDetailParts::secondaryLine(QStringLiteral("Aucun cours n'a lieu dans ce local."),
            QStringLiteral("rooms.detail.courses.empty"),
            coursesBox));
    }
    for (const RoomCourse& course : m_courses) {
        auto* row = TestId::set(new QWidget(coursesBox), { QStringLiteral("rooms.detail.course"), course.id });
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* code = new QLabel(course.code, row);
        code->setTextFormat(Qt::PlainText);
        QFont medium = code->font();
        medium.setWeight(QFont::Medium);
        code->setFont(medium);
        line->addWidget(code);
        auto* courseName = new QLabel(course.name, row);
        courseName->setTextFormat(Qt::PlainText);
        // The name takes the spare width, which pushes the mark for slot-only courses to the right
        // edge.
        line->addWidget(courseName, 1);
        if (course.viaSlotOnly) {
            auto* mark = RoomDetailParts::secondaryLine(QStringLiteral("certains créneaux"), QString(), row);
            mark->setToolTip(
                QStringLiteral("Ce n'est pas le local habituel du cours, mais un ou plusieurs créneaux y ont lieu"));
            line->addWidget(mark);
        }
        coursesColumn->addWidget(row);
    }
    return coursesBox;
}

// Matches the store's items with the existing rows so that an unchanged row keeps its widget,
// along with an open menu or the focus. With items A, B and C, raising B's quantity from 1 to 2
// keeps the widgets of A and C, makes a new row for B and drops its old one. The empty text and
// the add button are settled after the rows.
void RoomDetailView::refreshItems()
{
    EditAccess* access = m_context.access;
    // The rows the store holds now, each kept where it shows the same.
    QList<ItemShown> rows;
    for (const Equipment& item : m_context.rooms->equipment()) {
        if (item.roomId != m_roomId) {
            continue;
        }
        ItemShown entry;
        // The right is part of the comparison, so a row is remade with or without its controls
        // when the right on its item changes.
        entry.shown = ItemRow { item, access->canEditShared(QStringLiteral("equipment"), item.id) };
        for (ItemShown& old : m_items) {
            if (old.row && old.shown == entry.shown) {
                // Taking the widget leaves null behind, so it cannot be claimed twice, and what is
                // still set after the loop belongs to items that left the room or changed.
                entry.row = std::exchange(old.row, nullptr);
                break;
            }
        }
        if (!entry.row) {
            entry.row = makeItemRow(entry.shown, m_itemsBox);
        }
        rows.append(entry);
    }
    for (const ItemShown& gone : m_items) {
        if (gone.row) {
            gone.row->hide();
            gone.row->deleteLater();
        }
    }
    m_items = rows;
    // Puts row i at layout position i. A new row has index -1 and is inserted; a row out of place
    // is taken out, which does not delete it, and put back. Going from A, B to B, A moves B from 1
    // to 0, after which A is already at 1. Dropped rows still in the layout are pushed behind the
    // current ones.
    for (int i = 0; i < m_items.size(); ++i) {
        QWidget* row = m_items.at(i).row;
        if (m_itemsColumn->indexOf(row) != i) {
            m_itemsColumn->removeWidget(row);
            m_itemsColumn->insertWidget(i, row);
        }
    }
    // True just when the empty text has to appear or go: no items and no text yet, or items
    // present and the text still there.
    if (m_items.isEmpty() != (m_noItem != nullptr)) {
        if (m_noItem) {
            m_noItem->hide();
            m_noItem->deleteLater();
            m_noItem = nullptr;
        } else {
            m_noItem = RoomDetailParts::secondaryLine(
                QStringLiteral("Aucun équipement."), QStringLiteral("rooms.detail.equipment.empty"), m_itemsBox);
            m_itemsColumn->insertWidget(0, m_noItem);
        }
    }
    // Asked without an item, as the right to add is not tied to an existing one. The button is
    // then created or removed by the same kind of test as the empty text.
    const bool canAdd = access->canEditShared(QStringLiteral("equipment"));
    if (canAdd != (m_addItem != nullptr)) {
        if (m_addItem) {
            m_addItem->hide();
            m_addItem->deleteLater();
            m_addItem = nullptr;
        } else {
            auto* add = TestId::set(
                new QPushButton(
                    Icons::icon(QStringLiteral("plus")), QStringLiteral("Ajouter un équipement"), m_itemsBox),
                QStringLiteral("rooms.detail.add-equipment"));
            add->setFlat(true);
            FlatButtonFocus::apply(add);
            ClickableCursor::apply(add);
            connect(add, &QPushButton::clicked, this, [this]() {
                Equipment fresh;
                fresh.roomId = m_roomId;
                EquipmentFormView::open(*m_context.rooms, *m_context.access, fresh, {}, window());
            });
            // Appended at the end, and it stays there because rows and the empty text are inserted
            // at positions before it.
            m_itemsColumn->addWidget(add, 0, Qt::AlignLeft);
            m_addItem = add;
        }
    }
}

// Builds a row once; a later change to the item or its right replaces the row through
// refreshItems(). That is why the lambdas can hold their own copy of the item. A quantity of 3
// adds "× 3", while 1 adds nothing.
QWidget* RoomDetailView::makeItemRow(const ItemRow& shown, QWidget* parent)
{
    const Equipment& item = shown.item;
    auto* row = TestId::set(new QWidget(parent), { QStringLiteral("rooms.equipment.row"), item.id });
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* itemName = new QLabel(item.name, row);
    itemName->setTextFormat(Qt::PlainText);
    line->addWidget(itemName);
    if (item.quantity >= 2) {
        line->addWidget(
            RoomDetailParts::secondaryLine(QStringLiteral("× ") + QString::number(item.quantity), QString(), row));
    }
    line->addStretch(1);
    if (shown.canEdit) {
        const auto report = [this](const QString& message) { setError(message); };
        line->addWidget(new MoveEquipmentMenu(m_context, item, report, row));
        auto* edit
            = RoomDetailParts::pencil(QStringLiteral("Modifier ou retirer « ") + item.name + QStringLiteral(" »"),
                TestId::id({ QStringLiteral("rooms.equipment.edit"), item.id }),
                row);
        const auto openForm
            = [this, item]() { EquipmentFormView::open(*m_context.rooms, *m_context.access, item, {}, window()); };
        connect(edit, &QToolButton::clicked, this, openForm);
        line->addWidget(edit);
        // With this policy Qt builds the context menu from the row's own actions. Both open the
        // same form, so choosing removal here deletes nothing by itself. The actions are children
        // of the row and go with it.
        row->setContextMenuPolicy(Qt::ActionsContextMenu);
        auto* editAction = new QAction(QStringLiteral("Modifier…"), row);
        editAction->setObjectName(TestId::id({ QStringLiteral("rooms.equipment.menu-edit"), item.id }));
        connect(editAction, &QAction::triggered, this, openForm);
        auto* removeAction = new QAction(QStringLiteral("Retirer de l'inventaire…"), row);
        removeAction->setObjectName(TestId::id({ QStringLiteral("rooms.equipment.menu-remove"), item.id }));
        connect(removeAction, &QAction::triggered, this, openForm);
        row->addAction(editAction);
        row->addAction(removeAction);
    }
    return row;
}

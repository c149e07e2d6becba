#include "views/rooms/RoomDetailView.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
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

RoomDetailView::RoomDetailView(
    const RoomsContext& context, QString roomId, std::function<void()> onDeleted, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_roomId(std::move(roomId))
    , m_onDeleted(std::move(onDeleted))
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    connect(m_context.rooms, &RoomsViewModel::roomsChanged, this, &RoomDetailView::rebuild);
    connect(m_context.rooms, &RoomsViewModel::buildingsChanged, this, &RoomDetailView::rebuild);
    connect(m_context.rooms, &RoomsViewModel::equipmentChanged, this, &RoomDetailView::rebuild);
    EditAccessFollowing::refreshOnPublication(*m_context.access, this, &RoomDetailView::rebuild);
    if (m_context.years) {
        connect(m_context.years, &YearService::viewingYearIdChanged, this, &RoomDetailView::followYear);
        connect(m_context.years, &YearService::activeYearChanged, this, &RoomDetailView::followYear);
    }
    rebuild();
    followYear();
}

std::optional<QString> RoomDetailView::yearId() const
{
    return m_context.years ? m_context.years->yearOnScreenId() : std::nullopt;
}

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
    m_coursesKey = key;
    loadCourses(this, m_context.rooms, m_loads.begin(this), m_roomId, year);
}

QCoro::Task<> RoomDetailView::loadCourses(QPointer<RoomDetailView> pane,
    RoomsViewModel* rooms,
    LoadGuard::Ticket ticket,
    QString roomId,
    std::optional<QString> yearId)
{
    const QList<RoomCourse> courses = co_await rooms->courses(roomId, yearId);
    if (!pane || !ticket) {
        co_return;
    }
    pane->m_courses = courses;
    pane->rebuild();
}

void RoomDetailView::setError(const QString& message)
{
    m_error = message;
    rebuild();
}

void RoomDetailView::setOfferedForCourses(bool offered)
{
    const std::optional<Room> room = m_context.rooms->room(m_roomId);
    if (!room || !m_context.access->canEditShared(QStringLiteral("rooms"), m_roomId)) {
        rebuild();
        return;
    }
    Room changed = *room;
    changed.offeredForCourses = offered;
    writeFlag(this, m_context.rooms, changed);
}

QCoro::Task<> RoomDetailView::writeFlag(QPointer<RoomDetailView> pane, RoomsViewModel* rooms, Room room)
{
    try {
        co_await rooms->save(room);
    } catch (const std::exception& error) {
        if (pane) {
            pane->setError(AppError::messageOf(error));
        }
    }
}

void RoomDetailView::rebuild()
{
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = makeContent();
    m_layout->addWidget(m_content);
    if (!m_coursesKey.startsWith(m_roomId + QLatin1Char('|'))) {
        // The room arrived with a later load: its courses follow.
        QMetaObject::invokeMethod(this, &RoomDetailView::followYear, Qt::QueuedConnection);
    }
}

QWidget* RoomDetailView::makeContent()
{
    const std::optional<Room> found = m_context.rooms->room(m_roomId);
    if (!found) {
        return RoomFormParts::paneNotFound(QStringLiteral("building.2"),
            QStringLiteral("Local introuvable"),
            QStringLiteral("rooms.detail.not-found"),
            this);
    }
    const Room room = *found;
    RoomsViewModel* store = m_context.rooms;
    EditAccess* access = m_context.access;
    const bool canEditRoom = access->canEditShared(QStringLiteral("rooms"), m_roomId);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(14);

    std::function<void()> edit;
    if (canEditRoom) {
        edit = [this, room]() { RoomFormView::open(*m_context.rooms, *m_context.access, room, m_onDeleted, window()); };
    }
    column->addLayout(RoomFormParts::paneTitle(
        room.name, QStringLiteral("rooms.detail"), QStringLiteral("Modifier le local"), std::move(edit), page));

    auto* facts = new QFormLayout;
    const auto value = [page](const QString& text, const QString& testId) {
        auto* label = TestId::set(new QLabel(text, page), testId);
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return label;
    };
    facts->addRow(QStringLiteral("Code"), value(room.code, QStringLiteral("rooms.detail.code")));
    const std::optional<Building> building = store->building(room.buildingId);
    auto* buildingRow = new QHBoxLayout;
    buildingRow->addWidget(value(building ? building->label() : QStringLiteral("—"), QString()));
    if (access->canEditShared(QStringLiteral("buildings"), room.buildingId)) {
        auto* editBuilding = TestId::set(
            new QPushButton(QStringLiteral("Modifier…"), page), QStringLiteral("rooms.detail.edit-building"));
        editBuilding->setFlat(true);
        FlatButtonFocus::apply(editBuilding);
        editBuilding->setToolTip(QStringLiteral("Modifier ce bâtiment"));
        QPalette accent = editBuilding->palette();
        accent.setColor(QPalette::ButtonText, accent.color(QPalette::Highlight));
        editBuilding->setPalette(accent);
        ClickableCursor::apply(editBuilding);
        connect(editBuilding, &QPushButton::clicked, this, [this, building]() {
            BuildingFormView::open(*m_context.rooms, *m_context.access, building, window());
        });
        buildingRow->addWidget(editBuilding);
    }
    buildingRow->addStretch(1);
    facts->addRow(QStringLiteral("Bâtiment"), buildingRow);
    facts->addRow(QStringLiteral("Niveau"), value(Room::levelLabel(room.level), QStringLiteral("rooms.detail.level")));
    facts->addRow(
        QStringLiteral("Type"), value(room.type.value_or(QStringLiteral("—")), QStringLiteral("rooms.detail.type")));
    facts->addRow(QStringLiteral("Capacité"),
        value(room.capacity ? RoomsListing::capacityText(*room.capacity) : QStringLiteral("—"),
            QStringLiteral("rooms.detail.capacity")));
    facts->addRow(QStringLiteral("Espace de travail"),
        value(room.isWorkspace ? QStringLiteral("Oui") : QStringLiteral("Non"),
            QStringLiteral("rooms.detail.workspace")));
    if (canEditRoom) {
        auto* offered = TestId::set(new QCheckBox(QStringLiteral("Proposer pour les cours"), page),
            QStringLiteral("rooms.detail.offered-for-courses"));
        offered->setChecked(room.offeredForCourses);
        offered->setToolTip(
            QStringLiteral("Désactivé, ce local n'apparaît plus dans les choix de local des cours et des créneaux"));
        connect(offered, &QCheckBox::toggled, this, &RoomDetailView::setOfferedForCourses);
        facts->addRow(QString(), offered);
    } else {
        facts->addRow(QStringLiteral("Proposer pour les cours"),
            value(room.offeredForCourses ? QStringLiteral("Oui") : QStringLiteral("Non"),
                QStringLiteral("rooms.detail.offered-for-courses")));
    }
    if (room.notes && !room.notes->isEmpty()) {
        auto* notes = value(*room.notes, QStringLiteral("rooms.detail.notes"));
        notes->setWordWrap(true);
        facts->addRow(QStringLiteral("Notes"), notes);
    }
    column->addLayout(facts);

    auto* coursesBox = new QGroupBox(QStringLiteral("Cours"), page);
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
        line->addWidget(courseName, 1);
        if (course.viaSlotOnly) {
            auto* mark = RoomDetailParts::secondaryLine(QStringLiteral("certains créneaux"), QString(), row);
            mark->setToolTip(
                QStringLiteral("Ce n'est pas le local habituel du cours, mais un ou plusieurs créneaux y ont lieu"));
            line->addWidget(mark);
        }
        coursesColumn->addWidget(row);
    }
    column->addWidget(coursesBox);

    auto* itemsBox = new QGroupBox(QStringLiteral("Équipements"), page);
    auto* itemsColumn = new QVBoxLayout(itemsBox);
    bool any = false;
    const auto report = [this](const QString& message) { setError(message); };
    for (const Equipment& item : store->equipment()) {
        if (item.roomId != m_roomId) {
            continue;
        }
        any = true;
        auto* row = TestId::set(new QWidget(itemsBox), { QStringLiteral("rooms.equipment.row"), item.id });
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
        if (access->canEditShared(QStringLiteral("equipment"), item.id)) {
            line->addWidget(new MoveEquipmentMenu(m_context, item, report, row));
            auto* edit
                = RoomDetailParts::pencil(QStringLiteral("Modifier ou retirer « ") + item.name + QStringLiteral(" »"),
                    TestId::id({ QStringLiteral("rooms.equipment.edit"), item.id }),
                    row);
            const auto openForm
                = [this, item]() { EquipmentFormView::open(*m_context.rooms, *m_context.access, item, {}, window()); };
            connect(edit, &QToolButton::clicked, this, openForm);
            line->addWidget(edit);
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
        itemsColumn->addWidget(row);
    }
    if (!any) {
        itemsColumn->addWidget(RoomDetailParts::secondaryLine(
            QStringLiteral("Aucun équipement."), QStringLiteral("rooms.detail.equipment.empty"), itemsBox));
    }
    if (access->canEditShared(QStringLiteral("equipment"))) {
        auto* add = TestId::set(
            new QPushButton(Icons::icon(QStringLiteral("plus")), QStringLiteral("Ajouter un équipement"), itemsBox),
            QStringLiteral("rooms.detail.add-equipment"));
        add->setFlat(true);
        FlatButtonFocus::apply(add);
        ClickableCursor::apply(add);
        connect(add, &QPushButton::clicked, this, [this]() {
            Equipment fresh;
            fresh.roomId = m_roomId;
            EquipmentFormView::open(*m_context.rooms, *m_context.access, fresh, {}, window());
        });
        itemsColumn->addWidget(add, 0, Qt::AlignLeft);
    }
    column->addWidget(itemsBox);

    RoomFormParts::addPaneError(column, QStringLiteral("rooms.detail.error"), m_error, page);
    column->addStretch(1);
    scroll->setWidget(page);
    return scroll;
}

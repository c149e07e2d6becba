#include "views/grades/GroupBoardView.h"

#include <algorithm>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/grades/GradeComment.h"
#include "platform/AppError.h"
#include "services/grades/GradesViewModel.h"
#include "views/grades/GroupBoardCardList.h"
#include "views/grades/GroupBoardStudentModel.h"
#include "views/grades/GroupColor.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/MessageBoxes.h"
#include "views/widgets/PageScrollArea.h"
#include "views/widgets/TestId.h"

namespace {

constexpr int wellMinWidth = 180;
constexpr int wellMaxWidth = 260;
constexpr int gridSpacing = 12;

// A frame that takes every drop of the board: plain text of student ids, or anything.
class DropFrame : public QFrame
{
public:
    std::function<void(const QStringList&)> onDrop;
    std::function<void(bool)> onHover;

    explicit DropFrame(QWidget* parent = nullptr)
        : QFrame(parent)
    {
        setAcceptDrops(true);
    }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        event->acceptProposedAction();
        hover(true);
    }
    void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
    void dragLeaveEvent(QDragLeaveEvent* event) override
    {
        QFrame::dragLeaveEvent(event);
        hover(false);
    }
    void dropEvent(QDropEvent* event) override
    {
        event->acceptProposedAction();
        hover(false);
        QStringList texts;
        if (event->mimeData() && event->mimeData()->hasText()) {
            texts.append(event->mimeData()->text());
        }
        if (onDrop) {
            onDrop(texts);
        }
    }

private:
    void hover(bool on)
    {
        if (onHover) {
            onHover(on);
        }
    }
};

GroupBoardRules::Modifier modifierOf(Qt::KeyboardModifiers modifiers)
{
    if (modifiers & Qt::ControlModifier) {
        return GroupBoardRules::Modifier::Command;
    }
    return modifiers & Qt::ShiftModifier ? GroupBoardRules::Modifier::Shift : GroupBoardRules::Modifier::None;
}

QString colourText(const QColor& colour)
{
    return colour.name(QColor::HexArgb);
}

} // namespace

GroupBoardView::GroupBoardView(GradesViewModel& store,
    const QString& evaluationId,
    const QList<Student>& students,
    Changed onChanged,
    QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_evaluationId(evaluationId)
    , m_students(GroupBoardRules::sorted(students))
    , m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("grades.board"));
    m_failure = new FailureAlert(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // The unassigned column.
    auto* column = new DropFrame(this);
    column->setObjectName(QStringLiteral("grades.board.unassigned"));
    column->setFixedWidth(230);
    column->setAutoFillBackground(true);
    const auto columnBackground = [column](bool hovered) {
        QPalette p = column->palette();
        p.setColor(
            QPalette::Window, hovered ? Colours::withOpacity(p.highlight().color(), 0.08) : p.color(QPalette::Button));
        column->setPalette(p);
    };
    columnBackground(false);
    column->onHover = columnBackground;
    column->onDrop = [this](const QStringList& texts) { dropOnUnassigned(texts); };
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    auto* header = new QHBoxLayout();
    header->setContentsMargins(12, 8, 12, 8);
    m_unassignedTitle = TestId::set(new QLabel(column), QStringLiteral("grades.board.unassigned-title"));
    QFont caption = m_unassignedTitle->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    caption.setWeight(QFont::DemiBold);
    caption.setCapitalization(QFont::AllUppercase);
    m_unassignedTitle->setFont(caption);
    m_unassignedTitle->setStyleSheet(QStringLiteral("color: %1;").arg(Colours::secondary(palette()).name()));
    header->addWidget(m_unassignedTitle);
    header->addStretch(1);
    m_ungroup = TestId::set(
        new QPushButton(QStringLiteral("Retirer des groupes"), column), QStringLiteral("grades.board.ungroup"));
    m_ungroup->setToolTip(QStringLiteral("Remettre les étudiants sélectionnés dans « Sans groupe »"));
    connect(m_ungroup, &QPushButton::clicked, this, [this]() {
        QStringList ids(m_selection.ids.begin(), m_selection.ids.end());
        std::sort(ids.begin(), ids.end(), GroupBoardRules::textLess);
        move(ids, std::nullopt);
    });
    header->addWidget(m_ungroup);
    columnLayout->addLayout(header);
    m_unassignedModel = new GroupBoardStudentModel(this);
    m_unassignedList = new QStackedWidget(column);
    auto* cards = new GroupBoardCardList(m_unassignedModel, true, column);
    cards->setObjectName(QStringLiteral("grades.board.unassigned-list"));
    cards->setContentsMargins(6, 0, 6, 0);
    connect(cards, &GroupBoardCardList::cardClicked, this, [this](const QString& id, Qt::KeyboardModifiers mods) {
        click(id, m_unassignedModel->ids(), modifierOf(mods));
    });
    m_unassignedList->addWidget(cards);
    auto* allGrouped = new QLabel(QStringLiteral("Tous les étudiants sont dans un groupe."), column);
    allGrouped->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    allGrouped->setMargin(8);
    allGrouped->setWordWrap(true);
    allGrouped->setStyleSheet(QStringLiteral("color: %1;").arg(Colours::secondary(palette()).name()));
    m_unassignedList->addWidget(allGrouped);
    columnLayout->addWidget(m_unassignedList, 1);
    auto* hint = new QLabel(
        QStringLiteral("Glissez les étudiants dans un groupe. Ctrl-clic ou Maj-clic pour en sélectionner plusieurs."),
        column);
    hint->setWordWrap(true);
    hint->setMargin(10);
    QFont small = hint->font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    hint->setFont(small);
    hint->setStyleSheet(QStringLiteral("color: %1;")
                            .arg(Colours::withOpacity(Colours::secondary(palette()), 0.7).name(QColor::HexArgb)));
    columnLayout->addWidget(hint);
    row->addWidget(column);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    row->addWidget(divider);

    // The grid of wells.
    m_scroll = new PageScrollArea(this);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_grid = new QWidget(m_scroll);
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setContentsMargins(14, 14, 14, 14);
    m_gridLayout->setSpacing(gridSpacing);
    m_gridLayout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_scroll->setWidget(m_grid);
    row->addWidget(m_scroll, 1);

    rebuildWells();
    refresh();
}

void GroupBoardView::setStudents(const QList<Student>& students)
{
    m_students = GroupBoardRules::sorted(students);
    refresh();
}

QList<Student> GroupBoardView::unassigned() const
{
    QList<Student> result;
    for (const Student& student : m_students) {
        if (!m_memberOf.contains(student.id)) {
            result.append(student);
        }
    }
    return result;
}

QList<Student> GroupBoardView::members(const QString& groupId) const
{
    QList<Student> result;
    for (const Student& student : m_students) {
        if (m_memberOf.value(student.id) == groupId && m_memberOf.contains(student.id)) {
            result.append(student);
        }
    }
    return result;
}

QString GroupBoardView::label(const QString& groupId) const
{
    const auto name = m_names.constFind(groupId);
    return GradeComment::groupLabel(name == m_names.constEnd() ? std::nullopt : std::optional<QString>(*name),
        int(m_groupIds.indexOf(groupId)) + 1);
}

void GroupBoardView::click(const QString& studentId, const QStringList& list, GroupBoardRules::Modifier modifier)
{
    setSelection(GroupBoardRules::click(m_selection, studentId, list, modifier));
}

QCoro::Task<> GroupBoardView::dropOnGroup(QString groupId, QStringList texts)
{
    co_await move(GroupBoardRules::droppedIds(texts, studentIds()), groupId);
}

QCoro::Task<> GroupBoardView::dropOnUnassigned(QStringList texts)
{
    co_await move(GroupBoardRules::droppedIds(texts, studentIds()), std::nullopt);
}

QCoro::Task<> GroupBoardView::dropOnNew(QStringList texts)
{
    co_await create(GroupBoardRules::droppedIds(texts, studentIds()));
}

QCoro::Task<> GroupBoardView::move(QStringList studentIds, std::optional<QString> groupId)
{
    if (studentIds.isEmpty()) {
        co_return;
    }
    const LoadGuard::Ticket ticket = m_guard.begin(this);
    GradesViewModel* store = &m_store;
    FailureAlert* failure = m_failure;
    try {
        co_await store->groups().moveStudents(studentIds, m_evaluationId, groupId);
    } catch (const std::exception& error) {
        if (ticket.ownerAlive()) {
            failure->report(QStringLiteral("Groupe non modifié : ") + AppError::messageOf(error));
        }
    }
    if (!ticket.ownerAlive()) {
        co_return;
    }
    setSelection({ {}, m_selection.lastClicked });
    co_await afterChange();
}

QCoro::Task<> GroupBoardView::create(QStringList studentIds)
{
    const LoadGuard::Ticket ticket = m_guard.begin(this);
    GradesViewModel* store = &m_store;
    FailureAlert* failure = m_failure;
    try {
        co_await store->groups().createGroup(m_evaluationId, studentIds);
    } catch (const std::exception& error) {
        if (ticket.ownerAlive()) {
            failure->report(QStringLiteral("Groupe non créé : ") + AppError::messageOf(error));
        }
    }
    if (!ticket.ownerAlive()) {
        co_return;
    }
    setSelection({ {}, m_selection.lastClicked });
    co_await afterChange();
}

void GroupBoardView::requestRemove(const QString& groupId)
{
    if (!m_names.contains(groupId) && !m_commented.contains(groupId)) {
        removeGroup(groupId);
        return;
    }
    MessageBoxes::Request request;
    request.title = QStringLiteral("Supprimer ce groupe ?");
    request.message = QStringLiteral("Son nom et son commentaire (partagé et privé) seront supprimés. Ses membres "
                                     "reviennent dans « Sans groupe ».");
    request.buttons = {
        { QStringLiteral("Supprimer"), QMessageBox::DestructiveRole },
        { QStringLiteral("Annuler"), QMessageBox::RejectRole },
    };
    QMessageBox* box = MessageBoxes::open(this, request, [this, groupId](QMessageBox::ButtonRole role) {
        if (role == QMessageBox::DestructiveRole) {
            removeGroup(groupId);
        }
    });
    if (box) {
        for (QAbstractButton* button : box->buttons()) {
            const bool confirm = box->buttonRole(button) == QMessageBox::DestructiveRole;
            button->setObjectName(confirm ? QStringLiteral("grades.board.remove-confirm.confirm")
                                          : QStringLiteral("grades.board.remove-confirm.cancel"));
        }
    }
}

QCoro::Task<> GroupBoardView::removeGroup(QString groupId)
{
    const LoadGuard::Ticket ticket = m_guard.begin(this);
    GradesViewModel* store = &m_store;
    FailureAlert* failure = m_failure;
    try {
        co_await store->groups().deleteGroup(groupId);
    } catch (const std::exception& error) {
        if (ticket.ownerAlive()) {
            failure->report(QStringLiteral("Groupe non supprimé : ") + AppError::messageOf(error));
        }
    }
    if (!ticket.ownerAlive()) {
        co_return;
    }
    co_await afterChange();
}

QCoro::Task<> GroupBoardView::afterChange()
{
    const LoadGuard::Ticket ticket = m_guard.begin(this);
    co_await reload();
    if (ticket.ownerAlive() && m_onChanged) {
        Changed onChanged = m_onChanged;
        co_await onChanged();
    }
}

QCoro::Task<> GroupBoardView::reload()
{
    // Each read lands as soon as it arrives; overlapping reloads each land in turn.
    const LoadGuard::Ticket ticket = m_guard.begin(this);
    m_loaded = true;
    GradesViewModel* store = &m_store;
    const QString evaluationId = m_evaluationId;
    const QStringList ids = co_await store->groups().groupIds(evaluationId);
    if (!ticket.ownerAlive()) {
        co_return;
    }
    m_groupIds = ids;
    const QHash<QString, QString> mapping = co_await store->groups().groupMappingForEvaluation(evaluationId);
    if (!ticket.ownerAlive()) {
        co_return;
    }
    m_memberOf = mapping;
    try {
        const QHash<QString, QString> names = co_await store->groups().groupNames(evaluationId);
        if (!ticket.ownerAlive()) {
            co_return;
        }
        m_names = names;
    } catch (const std::exception&) {
        if (!ticket.ownerAlive()) {
            co_return;
        }
        // The names keep their previous value.
    }
    QSet<QString> commented;
    try {
        const QHash<QString, GradeCommentsStore::GradeComments> comments
            = co_await store->comments().groupComments(evaluationId);
        for (auto it = comments.constBegin(); it != comments.constEnd(); ++it) {
            if (it->shared || it->privateText) {
                commented.insert(it.key());
            }
        }
    } catch (const std::exception&) {
        commented.clear();
    }
    if (!ticket.ownerAlive()) {
        co_return;
    }
    m_commented = commented;
    rebuildWells();
    refresh();
}

void GroupBoardView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_loaded) {
        reload();
    }
}

void GroupBoardView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutWells();
}

void GroupBoardView::rebuildWells()
{
    for (QWidget* well : m_wells) {
        m_gridLayout->removeWidget(well);
        well->hide();
        well->deleteLater();
    }
    m_wells.clear();
    m_wellModels.clear();
    m_addHere.clear();
    m_dropHints.clear();
    m_counts.clear();

    for (int i = 0; i < m_groupIds.size(); ++i) {
        const QString groupId = m_groupIds.at(i);
        const QColor colour = GroupColor::colour(i + 1, palette());
        auto* well = new DropFrame(m_grid);
        well->setObjectName(TestId::id({ QStringLiteral("grades.board.group"), groupId }));
        well->setMinimumWidth(wellMinWidth);
        well->setMaximumWidth(wellMaxWidth);
        // Selected by a property: the identifier holds dots, and labels are frames too.
        well->setProperty("boardWell", true);
        const QString frameStyle = QStringLiteral("QFrame[boardWell=\"true\"] { background: palette(base); "
                                                  "border: %1px solid %2; border-radius: 8px; }");
        well->setStyleSheet(frameStyle.arg(QStringLiteral("1.5"), colourText(colour)));
        well->onHover = [well, frameStyle, colour](bool on) {
            well->setStyleSheet(frameStyle.arg(on ? QStringLiteral("3") : QStringLiteral("1.5"), colourText(colour)));
            if (on) {
                auto* shadow = new QGraphicsDropShadowEffect(well);
                shadow->setBlurRadius(12);
                shadow->setOffset(0, 0);
                shadow->setColor(Colours::withOpacity(colour, 0.4));
                well->setGraphicsEffect(shadow);
            } else {
                well->setGraphicsEffect(nullptr);
            }
        };
        well->onDrop = [this, groupId](const QStringList& texts) { dropOnGroup(groupId, texts); };
        auto* wellColumn = new QVBoxLayout(well);
        wellColumn->setContentsMargins(0, 0, 0, 0);
        wellColumn->setSpacing(0);

        auto* head = new QWidget(well);
        head->setAutoFillBackground(true);
        QPalette headPalette = head->palette();
        headPalette.setColor(QPalette::Window, colour);
        headPalette.setColor(QPalette::WindowText, Qt::white);
        head->setPalette(headPalette);
        auto* headRow = new QHBoxLayout(head);
        headRow->setContentsMargins(10, 5, 10, 5);
        headRow->setSpacing(6);
        auto* title = TestId::set(new QLabel(label(groupId), head), { QStringLiteral("grades.board.label"), groupId });
        title->setTextFormat(Qt::PlainText);
        QFont bold = title->font();
        bold.setWeight(QFont::DemiBold);
        title->setFont(bold);
        title->setStyleSheet(QStringLiteral("color: white;"));
        headRow->addWidget(title);
        auto* count = new QLabel(head);
        QFont countFont = count->font();
        countFont.setPointSizeF(countFont.pointSizeF() * 0.85);
        count->setFont(countFont);
        count->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 204);"));
        headRow->addWidget(count);
        m_counts.insert(groupId, count);
        headRow->addStretch(1);
        auto* remove = TestId::set(new QToolButton(head), { QStringLiteral("grades.board.remove"), groupId });
        remove->setIcon(Icons::drawn(QStringLiteral("xmark"), Qt::white));
        remove->setAutoRaise(true);
        remove->setToolTip(QStringLiteral("Supprimer ce groupe (ses membres reviennent dans « Sans groupe »)"));
        ClickableCursor::apply(remove);
        connect(remove, &QToolButton::clicked, this, [this, groupId]() { requestRemove(groupId); });
        headRow->addWidget(remove);
        wellColumn->addWidget(head);

        auto* body = new QVBoxLayout();
        body->setContentsMargins(6, 6, 6, 6);
        body->setSpacing(2);
        auto* model = new GroupBoardStudentModel(well);
        m_wellModels.insert(groupId, model);
        auto* cards = new GroupBoardCardList(model, false, well);
        connect(cards,
            &GroupBoardCardList::cardClicked,
            this,
            [this, model](
                const QString& id, Qt::KeyboardModifiers mods) { click(id, model->ids(), modifierOf(mods)); });
        body->addWidget(cards);
        auto* addHere = TestId::set(
            new QPushButton(QStringLiteral("Ajouter ici"), well), { QStringLiteral("grades.board.add-to"), groupId });
        connect(addHere, &QPushButton::clicked, this, [this, groupId]() {
            QStringList ids(m_selection.ids.begin(), m_selection.ids.end());
            std::sort(ids.begin(), ids.end(), GroupBoardRules::textLess);
            move(ids, groupId);
        });
        body->addWidget(addHere, 0, Qt::AlignLeft);
        m_addHere.insert(groupId, addHere);
        auto* hint = new QLabel(QStringLiteral("Déposez des étudiants ici"), well);
        hint->setMargin(6);
        hint->setStyleSheet(QStringLiteral("color: %1;")
                                .arg(Colours::withOpacity(Colours::secondary(palette()), 0.7).name(QColor::HexArgb)));
        body->addWidget(hint);
        m_dropHints.insert(groupId, hint);
        body->addStretch(1);
        auto* bodyHolder = new QWidget(well);
        bodyHolder->setMinimumHeight(70);
        bodyHolder->setLayout(body);
        wellColumn->addWidget(bodyHolder);
        m_wells.append(well);
    }

    auto* newWell = new DropFrame(m_grid);
    newWell->setMinimumWidth(wellMinWidth);
    newWell->setMaximumWidth(wellMaxWidth);
    newWell->setMinimumHeight(100);
    auto* newColumn = new QVBoxLayout(newWell);
    newColumn->setContentsMargins(0, 0, 0, 0);
    auto* button = TestId::set(new QToolButton(newWell), QStringLiteral("grades.board.new"));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIcon(Icons::icon(QStringLiteral("plus")));
    button->setIconSize(QSize(26, 26));
    QFont caption = button->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    button->setFont(caption);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    button->setToolTip(QStringLiteral("Créer un groupe — ou déposez-y des étudiants"));
    const QString dashed = QStringLiteral("QToolButton { border: 1.5px dashed %1; border-radius: 8px; color: %2; }");
    const QColor idle = Colours::withOpacity(Colours::secondary(palette()), 0.6);
    button->setStyleSheet(dashed.arg(colourText(idle), colourText(Colours::secondary(palette()))));
    const QColor accent = palette().highlight().color();
    newWell->onHover = [button, dashed, idle, accent, this](bool on) {
        button->setStyleSheet(on ? dashed.arg(colourText(accent), colourText(accent))
                                 : dashed.arg(colourText(idle), colourText(Colours::secondary(palette()))));
    };
    ClickableCursor::apply(button);
    connect(button, &QToolButton::clicked, this, [this]() {
        QStringList ids(m_selection.ids.begin(), m_selection.ids.end());
        std::sort(ids.begin(), ids.end(), GroupBoardRules::textLess);
        create(ids);
    });
    newWell->onDrop = [this](const QStringList& texts) { dropOnNew(texts); };
    newColumn->addWidget(button);
    m_wells.append(newWell);
    layoutWells();
}

void GroupBoardView::layoutWells()
{
    const int width = m_scroll->viewport()->width() - 28;
    const int columns = std::max(1, (width + gridSpacing) / (wellMinWidth + gridSpacing));
    for (QWidget* well : m_wells) {
        m_gridLayout->removeWidget(well);
    }
    for (int i = 0; i < m_wells.size(); ++i) {
        m_gridLayout->addWidget(m_wells.at(i), i / columns, i % columns, Qt::AlignTop);
    }
}

void GroupBoardView::refresh()
{
    const QList<Student> loose = unassigned();
    m_unassignedTitle->setText(QStringLiteral("Sans groupe (%1)").arg(loose.size()));
    m_unassignedModel->setStudents(loose);
    m_unassignedModel->setSelection(m_selection.ids);
    m_unassignedList->setCurrentIndex(loose.isEmpty() ? 1 : 0);
    const bool anyGrouped = std::any_of(
        m_selection.ids.begin(), m_selection.ids.end(), [this](const QString& id) { return m_memberOf.contains(id); });
    m_ungroup->setVisible(anyGrouped);
    for (const QString& groupId : m_groupIds) {
        const QList<Student> inGroup = members(groupId);
        if (GroupBoardStudentModel* model = m_wellModels.value(groupId)) {
            model->setStudents(inGroup);
            model->setSelection(m_selection.ids);
        }
        if (QLabel* count = m_counts.value(groupId)) {
            count->setText(QString::number(inGroup.size()));
        }
        const bool someElsewhere
            = std::any_of(m_selection.ids.begin(), m_selection.ids.end(), [this, &groupId](const QString& id) {
                  return m_memberOf.value(id) != groupId || !m_memberOf.contains(id);
              });
        if (QPushButton* add = m_addHere.value(groupId)) {
            add->setVisible(!m_selection.ids.isEmpty() && someElsewhere);
        }
        if (QLabel* hint = m_dropHints.value(groupId)) {
            hint->setVisible(inGroup.isEmpty() && m_selection.ids.isEmpty());
        }
    }
    if (auto* button = findChild<QToolButton*>(QStringLiteral("grades.board.new"))) {
        button->setText(m_selection.ids.isEmpty() ? QStringLiteral("Nouveau groupe")
                                                  : QStringLiteral("Nouveau groupe avec la sélection"));
    }
}

void GroupBoardView::setSelection(const GroupBoardRules::Selection& selection)
{
    m_selection = selection;
    refresh();
}

QSet<QString> GroupBoardView::studentIds() const
{
    QSet<QString> ids;
    for (const Student& student : m_students) {
        ids.insert(student.id);
    }
    return ids;
}

/*
 * Builds and lays out one framed well per group plus a last one for making a new group, and
 * reports user actions as signals without changing any data. The work is split in three: rebuild()
 * replaces the widgets, layoutWells() places them in columns, and refresh() fills in cards and
 * counts. New wells are empty, so a refresh has to follow each rebuild. Hashes keyed by group id
 * lead refresh() to the parts of each well; they point to objects owned by the wells and are
 * emptied together with them.
 */
#include "views/grades/GroupBoardWellGrid.h"

#include <algorithm>

#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "views/grades/GroupBoardCardList.h"
#include "views/grades/GroupBoardDropFrame.h"
#include "views/grades/GroupBoardStudentModel.h"
#include "views/grades/GroupColor.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/TestId.h"

namespace {

// The minimum width decides how many columns fit; the maximum keeps a well from stretching over a
// wide page.
constexpr int wellMinWidth = 180;
constexpr int wellMaxWidth = 260;
constexpr int gridSpacing = 12;

// Writes the alpha channel as well, which the default name() format would drop from translucent
// colours.
QString colourText(const QColor& colour)
{
    return colour.name(QColor::HexArgb);
}

} // namespace

GroupBoardWellGrid::GroupBoardWellGrid(QWidget* parent)
    : PageScrollArea(parent)
{
    // A bar that is always present keeps the viewport width the same whether or not the wells
    // overflow, so the number of columns does not change with their height.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_grid = new QWidget(this);
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setContentsMargins(14, 14, 14, 14);
    m_gridLayout->setSpacing(gridSpacing);
    m_gridLayout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    setWidget(m_grid);
}

void GroupBoardWellGrid::rebuild(const QStringList& groupIds, const std::function<QString(const QString&)>& label)
{
    // Deletion is put off because a button or drop handler inside the well may still be running.
    // The old wells remain children of the page until the event loop runs, so they are hidden and
    // taken out of the layout at once.
    for (QWidget* well : m_wells) {
        m_gridLayout->removeWidget(well);
        well->hide();
        well->deleteLater();
    }
    m_wells.clear();
    // The labels, buttons and models in these hashes go with their wells, so no pointer may be
    // kept past this point.
    m_wellModels.clear();
    m_addHere.clear();
    m_dropHints.clear();
    m_counts.clear();

    for (int i = 0; i < groupIds.size(); ++i) {
        const QString groupId = groupIds.at(i);
        m_wells.append(makeWell(i, groupId, label(groupId)));
    }
    m_wells.append(makeNewWell());
    layoutWells();
}

// The index sets only the colour, from position plus one, the same number that an unnamed group's
// label uses. A group may therefore change colour when an earlier one is removed and the wells are
// rebuilt.
QWidget* GroupBoardWellGrid::makeWell(int index, const QString& groupId, const QString& label)
{
    const QColor colour = GroupColor::colour(index + 1, palette());
    auto* well = new GroupBoardDropFrame(m_grid);
    well->setObjectName(TestId::id({ QStringLiteral("grades.board.group"), groupId }));
    well->setMinimumWidth(wellMinWidth);
    well->setMaximumWidth(wellMaxWidth);
    // Selected by a property: the identifier holds dots, and labels are frames too.
    well->setProperty("boardWell", true);
    const QString frameStyle = QStringLiteral("QFrame[boardWell=\"true\"] { background: palette(base); "
                                              "border: %1px solid %2; border-radius: 8px; }");
    well->setStyleSheet(frameStyle.arg(QStringLiteral("1.5"), colourText(colour)));
    // Hovering doubles the border from 1.5 to 3 pixels and adds a glow. The widget owns its effect
    // and deletes it when another or null is set, so a new shadow is made each time and never
    // kept. The group's colour is copied into the lambda, which outlives this method.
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
    well->onDrop = [this, groupId](const QStringList& texts) { Q_EMIT droppedOnGroup(groupId, texts); };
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
    auto* title = TestId::set(new QLabel(label, head), { QStringLiteral("grades.board.label"), groupId });
    // Group names are free text; without this, QLabel would detect and render markup in them.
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
    connect(remove, &QToolButton::clicked, this, [this, groupId]() { Q_EMIT removeRequested(groupId); });
    headRow->addWidget(remove);
    wellColumn->addWidget(head);

    auto* body = new QVBoxLayout();
    body->setContentsMargins(6, 6, 6, 6);
    body->setSpacing(2);
    // The well is the parent, so the model lives exactly as long as the cards that show it.
    auto* model = new GroupBoardStudentModel(well);
    m_wellModels.insert(groupId, model);
    auto* cards = new GroupBoardCardList(model, false, well);
    connect(
        cards, &GroupBoardCardList::cardClicked, this, [this, model](const QString& id, Qt::KeyboardModifiers mods) {
            // Sends the ids of this well alone, read at the time of the click, so the receiver
            // knows the order of the list in which the card lies.
            Q_EMIT cardClicked(id, model->ids(), mods);
        });
    body->addWidget(cards);
    auto* addHere = TestId::set(
        new QPushButton(QStringLiteral("Ajouter ici"), well), { QStringLiteral("grades.board.add-to"), groupId });
    connect(addHere, &QPushButton::clicked, this, [this, groupId]() { Q_EMIT addSelectionRequested(groupId); });
    body->addWidget(addHere, 0, Qt::AlignLeft);
    // Kept by group id, because refresh() shows or hides the button according to the selection.
    m_addHere.insert(groupId, addHere);
    auto* hint = new QLabel(QStringLiteral("Déposez des étudiants ici"), well);
    hint->setMargin(6);
    hint->setStyleSheet(QStringLiteral("color: %1;")
                            .arg(Colours::withOpacity(Colours::secondary(palette()), 0.7).name(QColor::HexArgb)));
    body->addWidget(hint);
    m_dropHints.insert(groupId, hint);
    body->addStretch(1);
    auto* bodyHolder = new QWidget(well);
    // Leaves a well without cards enough height to be a drop target.
    bodyHolder->setMinimumHeight(70);
    // Setting the layout also makes the holder the parent of the cards, button and hint, which
    // were created with the well as parent.
    bodyHolder->setLayout(body);
    wellColumn->addWidget(bodyHolder);
    return well;
}

// The frame takes the drops and the button inside it takes the clicks. The border is drawn by the
// button, so the hover handler restyles the button and not the frame.
QWidget* GroupBoardWellGrid::makeNewWell()
{
    auto* newWell = new GroupBoardDropFrame(m_grid);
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
    // Lets the button fill the whole frame, so that a click anywhere in the well counts.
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
    connect(button, &QToolButton::clicked, this, &GroupBoardWellGrid::newGroupRequested);
    newWell->onDrop = [this](const QStringList& texts) { Q_EMIT droppedOnNew(texts); };
    newColumn->addWidget(button);
    return newWell;
}

void GroupBoardWellGrid::layoutWells()
{
    // The 28 pixels are the left and right layout margins of 14 each.
    const int width = viewport()->width() - 28;
    // Each column needs 180 pixels plus a gap of 12, except that the last has no gap, hence the 12
    // added to the width. A viewport of 628 leaves 600, and 612 / 192 gives 3 columns; four would
    // need 756. At least one column is kept, which also avoids dividing by zero below.
    const int columns = std::max(1, (width + gridSpacing) / (wellMinWidth + gridSpacing));
    // All wells leave the layout before any is placed, so none keeps a cell from the former column
    // count. Removing a widget from the layout does not delete it.
    for (QWidget* well : m_wells) {
        m_gridLayout->removeWidget(well);
    }
    for (int i = 0; i < m_wells.size(); ++i) {
        // Fills row by row: with 3 columns, the well at position 4 goes to row 1, column 1.
        m_gridLayout->addWidget(m_wells.at(i), i / columns, i % columns, Qt::AlignTop);
    }
}

void GroupBoardWellGrid::refresh(const QStringList& groupIds,
    const std::function<QList<Student>(const QString&)>& members,
    const QSet<QString>& selection,
    const QHash<QString, QString>& memberOf)
{
    for (const QString& groupId : groupIds) {
        const QList<Student> inGroup = members(groupId);
        // An id may have no well yet while the board is between loading the ids and rebuilding, so
        // each lookup may give null and is tested.
        if (GroupBoardStudentModel* model = m_wellModels.value(groupId)) {
            model->setStudents(inGroup);
            model->setSelection(selection);
        }
        if (QLabel* count = m_counts.value(groupId)) {
            count->setText(QString::number(inGroup.size()));
        }
        // True when at least one selected student could still be added here. If a is in this group
        // and b has none, selecting both shows the button, while selecting a alone hides it.
        const bool someElsewhere
            = std::any_of(selection.begin(), selection.end(), [&memberOf, &groupId](const QString& id) {
                  // A student without a group counts as elsewhere, even if the empty default from
                  // value() equals the group id.
                  return memberOf.value(id) != groupId || !memberOf.contains(id);
              });
        if (QPushButton* add = m_addHere.value(groupId)) {
            add->setVisible(!selection.isEmpty() && someElsewhere);
        }
        if (QLabel* hint = m_dropHints.value(groupId)) {
            // The hint speaks of dragging, so it shows only in an empty group while nothing is
            // selected.
            hint->setVisible(inGroup.isEmpty() && selection.isEmpty());
        }
    }
    if (auto* button = findChild<QToolButton*>(QStringLiteral("grades.board.new"))) {
        button->setText(selection.isEmpty() ? QStringLiteral("Nouveau groupe")
                                            : QStringLiteral("Nouveau groupe avec la sélection"));
    }
}

/*
 * Edits one building in a dialog. The constructor copies the given record, or a blank one, into a
 * draft; field signals write each edit to that draft, and the refresh that follows most of them
 * updates the order label and the save button. Saving and confirmed deletion both ask for the edit
 * right first, then hand the store's task to the shared finishing helper along with the error
 * line. The static opener is the way to show it as a window-modal sheet that frees itself.
 */
#include "views/rooms/BuildingFormView.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include "platform/AppError.h"
#include "services/access/EditAccess.h"
#include "services/rooms/RoomsViewModel.h"
#include "views/rooms/RoomFormParts.h"
#include "views/widgets/FormFooter.h"
#include "views/widgets/TestId.h"

BuildingFormView::BuildingFormView(
    RoomsViewModel& rooms, EditAccess& access, const std::optional<Building>& building, QWidget* parent)
    : QDialog(parent)
    , m_rooms(rooms)
    , m_access(access)
    , m_building(building)
    , m_draft(building.value_or(Building {}))
{
    // The fields are filled from the draft before any signal is connected, so only later changes
    // are written back to it.
    TestId::set(this, QStringLiteral("rooms.building-form"));
    setWindowTitle(building ? QStringLiteral("Modifier le bâtiment") : QStringLiteral("Nouveau bâtiment"));
    setMinimumSize(420, 260);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* body = new QWidget(this);
    auto* form = new QFormLayout(body);
    form->setContentsMargins(16, 16, 16, 16);
    m_name = TestId::set(new QLineEdit(m_draft.name, body), QStringLiteral("rooms.building-form.name"));
    form->addRow(QStringLiteral("Nom *"), m_name);
    m_code = TestId::set(new QLineEdit(m_draft.code, body), QStringLiteral("rooms.building-form.code"));
    form->addRow(QStringLiteral("Code *"), m_code);
    m_designation = TestId::set(new QLineEdit(m_draft.designation.value_or(QString()), body),
        QStringLiteral("rooms.building-form.designation"));
    form->addRow(QStringLiteral("Désignation"), m_designation);
    m_order = TestId::set(new QSpinBox(body), QStringLiteral("rooms.building-form.sort-order"));
    m_order->setRange(0, 99);
    m_order->setValue(m_draft.sortOrder);
    m_orderLabel = new QLabel(body);
    m_orderLabel->setBuddy(m_order);
    form->addRow(m_orderLabel, m_order);
    m_error = RoomFormParts::errorLine(QStringLiteral("rooms.building-form.error"), body);
    form->addRow(m_error);
    column->addWidget(body, 1);

    FormFooter::Options footer;
    footer.testIdPrefix = QStringLiteral("rooms.building-form");
    // Only an existing building can be deleted, so a new one gets no delete button.
    footer.withDelete = building.has_value();
    footer.deleteHelp = QStringLiteral("Supprimer ce bâtiment");
    m_footer = new FormFooter(footer, this);
    column->addWidget(m_footer);
    connect(m_footer, &FormFooter::cancelRequested, this, &QDialog::reject);
    connect(m_footer, &FormFooter::saveRequested, this, &BuildingFormView::save);
    // The footer only asks; the deletion itself waits for the confirmation to call
    // deleteConfirmed().
    connect(m_footer, &FormFooter::deleteRequested, this, [this]() {
        RoomFormParts::confirmDeletion(this,
            deleteTitle(),
            QString(),
            QStringLiteral("Supprimer"),
            QStringLiteral("rooms.building-form.delete-confirm.confirm"),
            [this]() { deleteConfirmed(); });
    });
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_draft.name = text;
        refresh();
    });
    connect(m_code, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_draft.code = text;
        refresh();
    });
    // An emptied field is stored as no designation rather than as an empty string. No refresh is
    // needed, since neither the order label nor canSave() reads it.
    connect(m_designation, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_draft.designation = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    });
    connect(m_order, &QSpinBox::valueChanged, this, [this](int value) {
        m_draft.sortOrder = value;
        refresh();
    });
    // Sets the label and the save button for the initial draft: with a blank name or code, saving
    // starts disabled.
    refresh();
}

bool BuildingFormView::canSave() const
{
    // Not trimmed: a name of one space counts.
    return !m_draft.name.isEmpty() && !m_draft.code.isEmpty();
}

QString BuildingFormView::error() const
{
    return m_error->text();
}

// Built from the draft, so the question follows what has been typed, even if unsaved.
QString BuildingFormView::deleteTitle() const
{
    return QStringLiteral("Supprimer « ") + m_draft.label() + QStringLiteral(" » ?");
}

// A new building has no id to ask about, so the right is then asked for buildings in general.
bool BuildingFormView::allowed() const
{
    return m_access.canEditShared(
        QStringLiteral("buildings"), m_building ? std::optional<QString>(m_building->id) : std::nullopt);
}

void BuildingFormView::refresh()
{
    m_orderLabel->setText(QStringLiteral("Ordre d'affichage : ") + QString::number(m_draft.sortOrder));
    m_footer->setCanSave(canSave());
}

void BuildingFormView::save()
{
    // The method is public and can be called without the footer button, so the condition is
    // checked again here.
    if (!canSave()) {
        return;
    }
    if (!allowed()) {
        RoomFormParts::showError(m_error, RoomFormParts::refusal());
        return;
    }
    // The message opens a bracket that the last argument closes; change the two together.
    RoomFormParts::finish(this,
        m_error,
        m_rooms.save(m_draft),
        QStringLiteral("Enregistrement impossible — ce code est-il déjà utilisé ? ("),
        QStringLiteral(")"));
}

void BuildingFormView::deleteConfirmed()
{
    if (!m_building) {
        return;
    }
    if (!allowed()) {
        RoomFormParts::showError(m_error, RoomFormParts::refusal());
        return;
    }
    // Removes the record as it was when the form opened, not the edited draft.
    RoomFormParts::finish(this, m_error, m_rooms.remove(*m_building), QString());
}

BuildingFormView* BuildingFormView::open(
    RoomsViewModel& rooms, EditAccess& access, const std::optional<Building>& building, QWidget* parent)
{
    auto* form = new BuildingFormView(rooms, access, building, parent);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setWindowModality(Qt::WindowModal);
    // The qualified name is needed because the static open() of this class hides the one inherited
    // from QDialog. The form deletes itself on closing, so callers must not keep the returned
    // pointer beyond that.
    form->QDialog::open();
    return form;
}

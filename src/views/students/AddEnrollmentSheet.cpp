/*
 * Lets the user choose an academic year, or type the label of a new one, together with a class
 * group, and writes the student's enrolment. The choice lives in members, not in the widgets: a
 * signal updates the members, then refresh() rebuilds both pickers and every visibility and
 * enabled state from them. A change of year or mode goes through onYearChanged(), which settles
 * the group before that refresh. save() creates the year if needed, checks the group against it,
 * writes the enrolment and closes the sheet. While it runs, m_isSaving keeps the form locked.
 */
#include "views/students/AddEnrollmentSheet.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGraphicsOpacityEffect>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "models/students/EnrolmentChoice.h"
#include "platform/AppError.h"
#include "services/access/EditAccess.h"
#include "services/core/LoadGuard.h"
#include "services/programme/YearService.h"
#include "services/students/StudentRecordsStore.h"
#include "services/students/StudentsViewModel.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/EditAccessFollowing.h"
#include "views/widgets/FlatButtonFocus.h"
#include "views/widgets/TestId.h"

namespace {

// The text colour is taken from the button's own palette once, at creation. The text may be empty,
// as for the mode toggle, whose wording refresh() sets.
QPushButton* linkButton(const QString& text, const QString& id, QWidget* parent)
{
    auto* button = TestId::set(new QPushButton(text, parent), id);
    button->setFlat(true);
    FlatButtonFocus::apply(button);
    button->setCursor(Qt::PointingHandCursor);
    QPalette p = button->palette();
    p.setColor(QPalette::ButtonText, p.color(QPalette::Highlight));
    button->setPalette(p);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; padding: 2px 0; }"));
    ClickableCursor::apply(button, true);
    return button;
}

} // namespace

// The context is copied, but the services it points to are used for as long as the sheet lives.
AddEnrollmentSheet::AddEnrollmentSheet(const StudentRecordContext& context, const QString& studentId, QWidget* parent)
    : QDialog(parent)
    , m_context(context)
    , m_studentId(studentId)
{
    TestId::set(this, QStringLiteral("students.enrollment"));
    setWindowTitle(QStringLiteral("Nouvelle inscription"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(380, 280);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->setSpacing(12);
    m_form = new QWidget(this);
    auto* column = new QVBoxLayout(m_form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Nouvelle inscription"), m_form);
    QFont headline = title->font();
    headline.setWeight(QFont::DemiBold);
    title->setFont(headline);
    column->addWidget(title);

    auto* yearBox = new QGroupBox(QStringLiteral("Année académique"), m_form);
    auto* yearColumn = new QVBoxLayout(yearBox);
    // Wraps the picker and its form label in one widget, because refresh() hides both through the
    // picker's parentWidget(). Moving the picker to another parent would hide the wrong thing.
    auto* pickerRow = new QWidget(yearBox);
    auto* pickerForm = new QFormLayout(pickerRow);
    pickerForm->setContentsMargins(0, 0, 0, 0);
    m_yearPicker = TestId::set(new QComboBox(pickerRow), QStringLiteral("students.enrollment.year"));
    pickerForm->addRow(QStringLiteral("Année"), m_yearPicker);
    yearColumn->addWidget(pickerRow);
    m_newYearBox = new QWidget(yearBox);
    auto* newColumn = new QVBoxLayout(m_newYearBox);
    newColumn->setContentsMargins(0, 0, 0, 0);
    m_newYearLabel = TestId::set(new QLineEdit(m_newYearBox), QStringLiteral("students.enrollment.new-year-label"));
    m_newYearLabel->setPlaceholderText(QStringLiteral("Ex : 2023-2024"));
    newColumn->addWidget(m_newYearLabel);
    m_existsNotice = new QWidget(m_newYearBox);
    auto* notice = new QHBoxLayout(m_existsNotice);
    notice->setContentsMargins(0, 0, 0, 0);
    notice->setSpacing(6);
    auto* warning = new QLabel(m_existsNotice);
    warning->setPixmap(
        Icons::drawn(QStringLiteral("exclamationmark.triangle.fill"), Colours::named(Colours::Named::Orange, palette()))
            .pixmap(14, 14));
    notice->addWidget(warning);
    auto* exists = new QLabel(QStringLiteral("Cette année existe déjà."), m_existsNotice);
    QPalette secondary = exists->palette();
    secondary.setColor(QPalette::WindowText, Colours::secondary(palette()));
    exists->setPalette(secondary);
    notice->addWidget(exists);
    notice->addStretch(1);
    m_useExisting
        = linkButton(QStringLiteral("Utiliser"), QStringLiteral("students.enrollment.use-existing"), m_existsNotice);
    notice->addWidget(m_useExisting);
    newColumn->addWidget(m_existsNotice);
    yearColumn->addWidget(m_newYearBox);
    m_toggle = linkButton(QString(), QStringLiteral("students.enrollment.toggle-new-year"), yearBox);
    yearColumn->addWidget(m_toggle, 0, Qt::AlignLeft);
    column->addWidget(yearBox);

    auto* groupBox = new QGroupBox(QStringLiteral("Promotion"), m_form);
    auto* groupForm = new QFormLayout(groupBox);
    m_groupPicker = TestId::set(new QComboBox(groupBox), QStringLiteral("students.enrollment.class-group"));
    groupForm->addRow(QStringLiteral("Promotion"), m_groupPicker);
    column->addWidget(groupBox);

    m_errorBox = new QWidget(m_form);
    auto* errorColumn = new QVBoxLayout(m_errorBox);
    errorColumn->setContentsMargins(0, 0, 0, 0);
    m_error = TestId::set(new QLabel(m_errorBox), QStringLiteral("students.enrollment.error"));
    // Messages come from caught errors, so they are shown literally and never read as rich text.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    QPalette red = m_error->palette();
    red.setColor(QPalette::WindowText, Colours::named(Colours::Named::Red, palette()));
    m_error->setPalette(red);
    errorColumn->addWidget(m_error);
    m_errorBox->hide();
    column->addWidget(m_errorBox);
    column->addStretch(1);
    // The buttons below stay outside m_form, so refresh() has to disable them separately while
    // saving.
    outer->addWidget(m_form, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel
        = TestId::set(new QPushButton(QStringLiteral("Annuler"), this), QStringLiteral("students.enrollment.cancel"));
    m_save = TestId::set(new QPushButton(QStringLiteral("Inscrire"), this), QStringLiteral("students.enrollment.save"));
    m_save->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    outer->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // canSave() is asked again here as well as in refresh(), so a click acts on the present state
    // and not on the last one drawn.
    connect(m_save, &QPushButton::clicked, this, [this]() {
        if (canSave() && !m_isSaving) {
            save();
        }
    });
    connect(m_toggle, &QPushButton::clicked, this, &AddEnrollmentSheet::toggleMode);
    connect(m_useExisting, &QPushButton::clicked, this, &AddEnrollmentSheet::useExisting);
    // Each keystroke can change whether the label matches an existing year, and with it the notice
    // and the save button.
    connect(m_newYearLabel, &QLineEdit::textChanged, this, &AddEnrollmentSheet::refresh);
    // QLineEdit passes Return on to the dialog, whose default button is m_save, so one key press
    // can reach both handlers. save() sets m_isSaving before it first waits, which stops the
    // second call.
    connect(m_newYearLabel, &QLineEdit::returnPressed, this, [this]() {
        if (canSave() && !m_isSaving) {
            save();
        }
    });
    connect(m_yearPicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Refilling the picker emits this signal too. Without the m_filling test, clearing and
        // adding items would overwrite the selection that refresh() is about to show. A negative
        // index means an emptied picker.
        if (m_filling || index < 0) {
            return;
        }
        // "Sélectionner…" is added without data, so its invalid QVariant becomes "no year"; the
        // other items carry their year's id.
        const QVariant id = m_yearPicker->itemData(index);
        m_selectedYearId = id.isValid() ? std::optional<QString>(id.toString()) : std::nullopt;
        onYearChanged();
    });
    connect(m_groupPicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_filling || index < 0) {
            return;
        }
        // Reads back the raw value stored by fillGroups(). No refresh is needed, as the picker
        // already shows the choice and nothing else depends on it.
        m_selectedGroup = ClassGroup::parse(m_groupPicker->itemData(index).toString());
    });
    YearService* years = m_context.years;
    // Years, counts, students and rights can all change while the sheet is open, and each change
    // redraws it from the members. The connections end with the sheet, their receiver.
    connect(years, &YearService::yearsChanged, this, &AddEnrollmentSheet::refresh);
    connect(years, &YearService::activeYearChanged, this, &AddEnrollmentSheet::refresh);
    connect(years, &YearService::groupCountsChanged, this, &AddEnrollmentSheet::refresh);
    connect(m_context.students, &StudentsViewModel::studentsChanged, this, &AddEnrollmentSheet::refresh);
    connect(m_context.students, &StudentsViewModel::enrolmentFactsChanged, this, &AddEnrollmentSheet::refresh);
    EditAccessFollowing::refreshOnPublication(*m_context.access, this, &AddEnrollmentSheet::refresh);

    // Opening: the year on screen, else a new year for whoever may create one.
    if (!years->years().isEmpty()) {
        // An empty viewing id falls back to the active year. With neither, the picker stays on
        // "Sélectionner…" and saving is off.
        m_selectedYearId = years->viewingYearId();
        if (!m_selectedYearId && years->activeYear()) {
            m_selectedYearId = years->activeYear()->id;
        }
    } else {
        // With no year at all and no right to create one, the sheet stays in picker mode with
        // nothing to save.
        m_isCreatingNewYear = yearRight();
    }
    // Has to precede refresh(), which keeps the selected group only if it is offered and then
    // fills the picker from it.
    m_selectedGroup = existingGroup(m_selectedYearId);
    refresh();
}

bool AddEnrollmentSheet::yearRight() const
{
    return m_context.access->canEditShared(QStringLiteral("academic_years"));
}

bool AddEnrollmentSheet::studentRight() const
{
    return m_context.access->canEditShared(QStringLiteral("students"), m_studentId);
}

// m_isCreatingNewYear holds what the user asked for, while the right is read live. If the right
// goes away the sheet falls back to the year picker without losing the flag, and returns to the
// new-year field if the right comes back.
bool AddEnrollmentSheet::inNewYearMode() const
{
    return m_isCreatingNewYear && yearRight();
}

// Empty when the student is not found or has no branch; the result is handed to groupCounts() as
// it is.
std::optional<int> AddEnrollmentSheet::studentBranch() const
{
    const std::optional<Student> student = m_context.students->students().find(m_studentId);
    return student && student->branch ? std::optional<int>(student->branch->number) : std::nullopt;
}

// Compares the typed label with the present list at each call, so the notice, canSave() and
// useExisting() agree on what counts as existing.
std::optional<AcademicYear> AddEnrollmentSheet::matchingExistingYear() const
{
    return EnrolmentChoice::matchingYear(m_context.years->years(), m_newYearLabel->text());
}

// An empty result covers both "no year or not enrolled" and an enrolment without a group;
// onYearChanged() asks isEnrolled() itself to tell them apart.
std::optional<ClassGroup> AddEnrollmentSheet::existingGroup(const std::optional<QString>& yearId) const
{
    if (!yearId || !m_context.students->isEnrolled(m_studentId, yearId)) {
        return std::nullopt;
    }
    return m_context.students->classGroup(m_studentId, yearId);
}

// The counts may come from another year than the selected one. Say the active year is A and B is
// selected: in new-year mode the counts are those of A, the path is looked up in B and no existing
// group is passed; in picker mode all three come from B.
QList<ClassGroup> AddEnrollmentSheet::groupsFor(const std::optional<QString>& countsYearId) const
{
    const bool hasPath = m_selectedYearId && m_context.students->hasPAE(m_studentId, m_selectedYearId);
    // A new year holds no enrolment yet; an existing one may.
    const std::optional<ClassGroup> existing = inNewYearMode() ? std::nullopt : existingGroup(m_selectedYearId);
    return EnrolmentChoice::offeredGroups(
        m_context.years->groupCounts(countsYearId, studentBranch()), hasPath, existing);
}

QList<ClassGroup> AddEnrollmentSheet::availableGroups() const
{
    if (inNewYearMode()) {
        // The year to be created has no counts yet, so those of the active year stand in. save()
        // checks the group again once the year exists.
        const std::optional<AcademicYear>& active = m_context.years->activeYear();
        return groupsFor(active ? std::optional<QString>(active->id) : std::nullopt);
    }
    return groupsFor(m_selectedYearId);
}

// In new-year mode, "   " fails because nothing is left after trimming, and "2025-2026" fails if
// that year is already listed. The student right is not part of this test: save() checks it and
// shows the refusal.
bool AddEnrollmentSheet::canSave() const
{
    if (inNewYearMode()) {
        return !EnrolmentChoice::trimmedLabel(m_newYearLabel->text()).isEmpty() && !matchingExistingYear();
    }
    return m_selectedYearId.has_value();
}

void AddEnrollmentSheet::onYearChanged()
{
    // An existing enrolment decides the group, even when it has none. Going from a year with group
    // X to one where the student is in Y selects Y; going on to a year without enrolment keeps Y
    // only if it is offered there.
    if (!inNewYearMode() && m_selectedYearId && m_context.students->isEnrolled(m_studentId, m_selectedYearId)) {
        m_selectedGroup = existingGroup(m_selectedYearId);
    }
    m_selectedGroup = EnrolmentChoice::kept(m_selectedGroup, availableGroups());
    refresh();
}

void AddEnrollmentSheet::toggleMode()
{
    // Flipped before the label is cleared, because clear() emits textChanged and so runs
    // refresh(), which must already see the new mode.
    m_isCreatingNewYear = !m_isCreatingNewYear;
    if (!m_isCreatingNewYear) {
        m_newYearLabel->clear();
    }
    onYearChanged();
    // The cast gives the conditional a common type: QLineEdit* and QComboBox* do not convert to
    // each other.
    QWidget* shown = m_isCreatingNewYear ? static_cast<QWidget*>(m_newYearLabel) : m_yearPicker;
    // The control of the new mode fades in (0.15 s, ease in and out); the next switch
    // replaces the effect, and a fade still running with it.
    auto* fade = new QGraphicsOpacityEffect(shown);
    fade->setOpacity(0.0);
    shown->setGraphicsEffect(fade);
    auto* animation = new QPropertyAnimation(fade, "opacity", fade);
    animation->setDuration(150);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->start();
    shown->setFocus();
}

void AddEnrollmentSheet::useExisting()
{
    // Taken before the label is cleared, as the match is worked out from its text.
    const std::optional<AcademicYear> year = matchingExistingYear();
    if (!year) {
        return;
    }
    // Year and mode are set before clear(), whose textChanged runs refresh() at once;
    // onYearChanged() then brings in the group of that year's enrolment.
    m_selectedYearId = year->id;
    m_isCreatingNewYear = false;
    m_newYearLabel->clear();
    onYearChanged();
    m_yearPicker->setFocus();
}

// No message empties the line and hides its box, so the layout keeps no gap for it.
void AddEnrollmentSheet::setError(const std::optional<QString>& message)
{
    m_error->setText(message.value_or(QString()));
    m_errorBox->setVisible(message.has_value());
}

void AddEnrollmentSheet::setSaving(bool saving)
{
    m_isSaving = saving;
    refresh();
}

// Called only by refresh(), with m_filling set, since clearing, adding and selecting all emit
// currentIndexChanged.
void AddEnrollmentSheet::fillYears()
{
    m_yearPicker->clear();
    m_yearPicker->addItem(QStringLiteral("Sélectionner…"));
    // Index 0 is the placeholder, so it stays current if no year matches. With the second year
    // selected, the picker counts 3 items once that year is added, and current becomes 2.
    int current = 0;
    for (const AcademicYear& year : m_context.years->years()) {
        m_yearPicker->addItem(year.isActive ? year.label + QStringLiteral(" (active)") : year.label, year.id);
        if (m_selectedYearId == year.id) {
            current = m_yearPicker->count() - 1;
        }
    }
    m_yearPicker->setCurrentIndex(current);
}

void AddEnrollmentSheet::fillGroups()
{
    m_groupPicker->clear();
    m_groupPicker->addItem(QStringLiteral("Non définie"));
    int current = 0;
    // refresh() has already dropped a group that is not offered, so "Non définie" stays current
    // only when no group is selected.
    for (const ClassGroup& group : availableGroups()) {
        m_groupPicker->addItem(group.displayName(), group.rawValue());
        if (m_selectedGroup == group) {
            current = m_groupPicker->count() - 1;
        }
    }
    m_groupPicker->setCurrentIndex(current);
}

void AddEnrollmentSheet::refresh()
{
    // Covers both fills, so the pickers' handlers ignore the signals caused here and the members
    // stay as they are.
    m_filling = true;
    const bool newYear = inNewYearMode();
    // What the picker cannot show is not written either.
    m_selectedGroup = EnrolmentChoice::kept(m_selectedGroup, availableGroups());
    fillYears();
    fillGroups();
    m_filling = false;
    m_yearPicker->parentWidget()->setVisible(!newYear);
    m_newYearBox->setVisible(newYear);
    m_existsNotice->setVisible(newYear && matchingExistingYear().has_value());
    // With no existing year there is nothing to switch to, and without the right no new one to
    // create, so the toggle is hidden in either case.
    m_toggle->setVisible(!m_context.years->years().isEmpty() && yearRight());
    m_toggle->setText(m_isCreatingNewYear ? QStringLiteral("Choisir une année existante")
                                          : QStringLiteral("Créer une nouvelle année…"));
    // Disabling the container disables the pickers, the label field and both link buttons with it.
    m_form->setEnabled(!m_isSaving);
    m_cancel->setEnabled(!m_isSaving);
    m_save->setEnabled(canSave() && !m_isSaving);
}

QCoro::Task<> AddEnrollmentSheet::save()
{
    // Refused before anything is locked or written, so there is no saving state to undo.
    if (!studentRight()) {
        setError(StudentRecordsStore::refusedText());
        co_return;
    }
    const LoadGuard::Ticket alive = LoadGuard::watch(this);
    // Runs before the first await, so a second click or Return finds m_isSaving set. Each later
    // exit with the sheet still open has to clear it, or the form would stay locked.
    setSaving(true);
    std::optional<QString> yearId;
    bool created = false;
    // Tests the flag and not inNewYearMode(): if the right has just gone away, the user sees the
    // refusal instead of an enrolment in the year selected earlier.
    if (m_isCreatingNewYear) {
        if (!yearRight()) {
            setError(StudentRecordsStore::refusedText());
            setSaving(false);
            co_return;
        }
        std::optional<QString> failure;
        try {
            const AcademicYear year = co_await m_context.years->createYear(m_newYearLabel->text());
            yearId = year.id;
            created = true;
        } catch (const std::exception& error) {
            failure = AppError::messageOf(error);
        }
        // Asked before the failure is shown, because setError() and setSaving() touch widgets that
        // go with the sheet.
        if (!alive.ownerAlive()) {
            co_return;
        }
        if (failure) {
            setError(failure);
            setSaving(false);
            co_return;
        }
    } else {
        yearId = m_selectedYearId;
    }
    // save() is public and can be called with no year selected; this also makes the dereference of
    // yearId below valid.
    if (!yearId) {
        setSaving(false);
        co_return;
    }
    // The group is checked against the groups of the year written to.
    std::optional<ClassGroup> group = m_selectedGroup;
    // In new-year mode the picker was filled from the active year's counts, so a group offered
    // there may not be offered in the year just created. It is then left out and the enrolment is
    // written without one.
    if (group) {
        const bool hasPath = m_selectedYearId && m_context.students->hasPAE(m_studentId, m_selectedYearId);
        // A year created a moment ago cannot hold an enrolment of this student, so there is no
        // group to look up.
        const std::optional<ClassGroup> existing = created ? std::nullopt : existingGroup(yearId);
        group = EnrolmentChoice::kept(group,
            EnrolmentChoice::offeredGroups(m_context.years->groupCounts(yearId, studentBranch()), hasPath, existing));
    }
    std::optional<QString> failure;
    try {
        co_await m_context.students->recordStore().upsertEnrollment(m_studentId, *yearId, group);
    } catch (const std::exception& error) {
        failure = AppError::messageOf(error);
    }
    if (!alive.ownerAlive()) {
        co_return;
    }
    if (failure) {
        setError(failure);
        setSaving(false);
        co_return;
    }
    // Reached only after a successful write. m_isSaving stays set, so nothing can start a second
    // write while the sheet closes.
    accept();
}

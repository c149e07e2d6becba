/*
 * Builds the form that creates or edits a teaching unit and connects it to the store. The widget
 * only holds the fields, hands them out through `values` and emits signals; `open` answers those
 * signals by starting a coroutine that fetches a code or one that writes the unit. Either may
 * still be waiting when the dialog, which deletes itself on close, is gone, so both hold it
 * through a QPointer and test it before touching it again. A save runs from the button to
 * `submitted`, the rights check and the write, and closes the form only when the write succeeds.
 */
#include "views/courses/TeachingUnitFormDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "models/common/TextRules.h"
#include "models/programme/BranchCatalog.h"
#include "platform/AppError.h"
#include "services/access/EditAccess.h"
#include "services/courses/CoursesViewModel.h"
#include "services/programme/ActiveOptions.h"
#include "views/style/Colours.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/TestId.h"

namespace {

// The arguments are taken by value because the coroutine resumes after its caller has returned.
// The form must exist at the start, since the busy indicator is switched on before the first test
// of the pointer.
QCoro::Task<> suggest(QPointer<TeachingUnitFormDialog> form, CoursesViewModel* store, Branch branch, StudyLevel level)
{
    form->setSuggesting(true);
    const std::optional<QString> code = co_await store->unitWrites().suggestUECode(branch, level);
    if (!form) {
        co_return;
    }
    // Without a suggestion the field keeps its text. With one, the text is replaced, and the
    // resulting textChanged runs `refresh`, which can enable the save button.
    if (code) {
        form->setCode(*code);
    }
    form->setSuggesting(false);
}

// `failure` is a raw pointer to a child of the form, so it may be used only after `form` has
// tested true.
QCoro::Task<> saveUnit(QPointer<TeachingUnitFormDialog> form,
    CoursesViewModel* store,
    FailureAlert* failure,
    std::function<void(const TeachingUnit&)> onCreated)
{
    // Both copies are made before the wait: the fields stay editable during a save, and the form
    // may be closed, yet the write must carry what was submitted.
    const TeachingUnitFormDialog::Values v = form->values();
    const std::optional<TeachingUnit> unit = form->unit();
    try {
        if (unit) {
            co_await store->unitWrites().updateTeachingUnit(*unit, v.code, v.name, v.level, v.isArchived, v.branch);
        } else {
            // No archived flag is passed here, as its checkbox exists only in edit mode.
            const TeachingUnit created
                = co_await store->unitWrites().createTeachingUnit(v.code, v.name, v.level, v.branch);
            // Called without testing the form: the unit now exists even if the user cancelled
            // during the wait, so the caller still has to hear of it.
            if (onCreated) {
                onCreated(created);
            }
        }
        // The saving flag stays set, because accepting closes the form and thereby deletes it.
        if (form) {
            form->accept();
        }
    } catch (const std::exception& error) {
        // Clearing the flag enables the save button again, so the user can retry with the values
        // still in place.
        if (form) {
            form->setSaving(false);
            failure->report(AppError::messageOf(error));
        }
    }
}

} // namespace

// The unit is copied, and its presence fixes the mode for the life of the form. The change signals
// are connected last, so filling the pickers and selecting the unit's rows never asks for a code.
TeachingUnitFormDialog::TeachingUnitFormDialog(
    const std::optional<TeachingUnit>& unit, const ActiveOptions& options, QWidget* parent)
    : QDialog(parent)
    , m_unit(unit)
{
    setObjectName(QStringLiteral("units.form"));
    setWindowTitle(
        unit ? QStringLiteral("Modifier l'unité d'enseignement") : QStringLiteral("Nouvelle unité d'enseignement"));
    setMinimumSize(340, unit ? 320 : 240);
    auto* column = new QVBoxLayout(this);
    m_refused = TestId::set(
        new QLabel(QStringLiteral("Modification réservée à l'administration — rien n'a été enregistré."), this),
        QStringLiteral("units.form.refused"));
    m_refused->setStyleSheet(QStringLiteral("color: %1;").arg(Colours::named(Colours::Named::Red).name()));
    m_refused->setWordWrap(true);
    m_refused->hide();
    column->addWidget(m_refused);

    auto* fields = new QFormLayout();
    auto* codeRow = new QHBoxLayout();
    m_code = TestId::set(new QLineEdit(unit ? unit->code : QString(), this), QStringLiteral("units.form.code"));
    m_code->setFocus(); // the form opens with the keyboard in its first field
    m_code->setPlaceholderText(QStringLiteral("Code (ex. 22UE06)"));
    codeRow->addWidget(m_code);
    m_busy = new QProgressBar(this);
    // An equal minimum and maximum of 0 turns the bar into an endless busy indicator, as the
    // length of the wait is unknown.
    m_busy->setRange(0, 0);
    m_busy->setFixedSize(16, 16);
    m_busy->setTextVisible(false);
    m_busy->hide();
    codeRow->addWidget(m_busy);
    fields->addRow(codeRow);
    m_name = TestId::set(new QLineEdit(unit ? unit->name : QString(), this), QStringLiteral("units.form.name"));
    m_name->setPlaceholderText(QStringLiteral("Nom (ex. Ateliers de Graphisme)"));
    fields->addRow(m_name);

    m_option = TestId::set(new QComboBox(this), QStringLiteral("units.form.option"));
    // Each row carries its branch number as data, with 0 for no option; `values` relies on real
    // numbers being above 0.
    m_option->addItem(QStringLiteral("Non définie"), 0);
    const std::optional<Branch> current = unit ? unit->branch : std::nullopt;
    for (const Branch& branch : options.offered(current)) {
        m_option->addItem(BranchCatalog::current().info(branch.number).label, branch.number);
    }
    if (current) {
        const int at = m_option->findData(current->number);
        if (at < 0) {
            // An option the catalogue does not hold has no row: the picker shows none,
            // and the unit keeps its number until another row is chosen.
            m_unlistedBranch = current;
        }
        m_option->setCurrentIndex(at);
    }
    fields->addRow(QStringLiteral("Option"), m_option);
    m_level = TestId::set(new QComboBox(this), QStringLiteral("units.form.level"));
    m_level->addItem(QStringLiteral("Non définie"), QString());
    for (StudyLevel level : StudyLevels::all()) {
        m_level->addItem(StudyLevels::sectionTitle(level), StudyLevels::rawText(level));
    }
    if (unit && unit->studyLevel) {
        m_level->setCurrentIndex(m_level->findData(StudyLevels::rawText(*unit->studyLevel)));
    }
    fields->addRow(QStringLiteral("Classe"), m_level);
    column->addLayout(fields);

    if (unit) {
        auto* archive = new QGroupBox(this);
        auto* box = new QVBoxLayout(archive);
        m_archived
            = TestId::set(new QCheckBox(QStringLiteral("UE archivée"), archive), QStringLiteral("units.form.archived"));
        m_archived->setChecked(unit->isArchived);
        box->addWidget(m_archived);
        auto* footer = new QLabel(
            QStringLiteral(
                "Les UEs archivées n'apparaissent plus dans les listes par défaut, mais restent accessibles."),
            archive);
        footer->setWordWrap(true);
        footer->setStyleSheet(QStringLiteral("color: %1;").arg(Colours::secondary(palette()).name()));
        box->addWidget(footer);
        column->addWidget(archive);
    }
    column->addStretch(1);

    auto* buttons = new QDialogButtonBox(this);
    auto* cancel = TestId::set(buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole),
        QStringLiteral("units.form.cancel"));
    m_save = TestId::set(buttons->addButton(unit ? QStringLiteral("Enregistrer") : QStringLiteral("Créer"),
                             QDialogButtonBox::AcceptRole),
        QStringLiteral("units.form.save"));
    m_save->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The button only announces the wish to save. The box's own accepted signal is left
    // unconnected, otherwise the form would close before the write had finished.
    connect(m_save, &QPushButton::clicked, this, &TeachingUnitFormDialog::submitted);
    column->addWidget(buttons);

    connect(m_code, &QLineEdit::textChanged, this, &TeachingUnitFormDialog::refresh);
    connect(m_name, &QLineEdit::textChanged, this, &TeachingUnitFormDialog::refresh);
    connect(m_option, &QComboBox::currentIndexChanged, this, &TeachingUnitFormDialog::onChoiceChanged);
    connect(m_level, &QComboBox::currentIndexChanged, this, &TeachingUnitFormDialog::onChoiceChanged);
    // The initial texts were set before the connections existed, so the button's state has to be
    // computed once by hand.
    refresh();
}

TeachingUnitFormDialog::Values TeachingUnitFormDialog::values() const
{
    Values v;
    v.code = TextRules::trimHorizontal(m_code->text());
    v.name = TextRules::trimHorizontal(m_name->text());
    v.level = StudyLevels::fromRaw(m_level->currentData().toString());
    const int number = m_option->currentData().toInt();
    // The index is tested before the number: with no current row the data is invalid and reads as
    // 0, which would look like the "Non définie" row and drop the unlisted branch. That row itself
    // leaves the branch empty.
    if (m_option->currentIndex() < 0) {
        v.branch = m_unlistedBranch;
    } else if (number > 0) {
        v.branch = Branch { number };
    }
    // The checkbox is null in create mode, which counts as not archived.
    v.isArchived = m_archived && m_archived->isChecked();
    return v;
}

// Works on the trimmed values, so a code or name made of spaces alone does not count.
bool TeachingUnitFormDialog::isValid() const
{
    const Values v = values();
    return !v.code.isEmpty() && !v.name.isEmpty();
}

void TeachingUnitFormDialog::setRefused(bool refused)
{
    m_refused->setVisible(refused);
}

void TeachingUnitFormDialog::setSaving(bool saving)
{
    m_saving = saving;
    refresh();
}

void TeachingUnitFormDialog::setSuggesting(bool suggesting)
{
    m_busy->setVisible(suggesting);
}

void TeachingUnitFormDialog::setCode(const QString& code)
{
    m_code->setText(code);
}

// The single place that decides the button's state. Going through it for both typing and saving
// keeps a keystroke during a save from enabling the button.
void TeachingUnitFormDialog::refresh()
{
    m_save->setEnabled(isValid() && !m_saving);
}

void TeachingUnitFormDialog::onChoiceChanged()
{
    if (m_unit) {
        return; // an existing unit keeps its code
    }
    const Values v = values();
    // Choosing only an option emits nothing; adding a level then emits both. Each later change of
    // either picker asks again while both are set.
    if (v.branch && v.level) {
        Q_EMIT codeSuggestionWanted(*v.branch, *v.level);
    }
}

// Returns at once, without waiting for the user. The form deletes itself on close, so the returned
// pointer must not be kept beyond that, and the store must outlive the form.
TeachingUnitFormDialog* TeachingUnitFormDialog::open(CoursesViewModel& store,
    const std::optional<TeachingUnit>& unit,
    QWidget* parent,
    std::function<void(const TeachingUnit&)> onCreated)
{
    auto* form = new TeachingUnitFormDialog(unit, store.options(), parent);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setWindowModality(Qt::WindowModal);
    auto* failure = new FailureAlert(form);
    CoursesViewModel* s = &store;
    connect(form, &TeachingUnitFormDialog::codeSuggestionWanted, form, [form, s](Branch branch, StudyLevel level) {
        suggest(form, s, branch, level);
    });
    connect(form, &TeachingUnitFormDialog::submitted, form, [form, s, failure, onCreated]() {
        // A creation has no id, so the rights are then asked for the table as a whole.
        const std::optional<QString> id = form->unit() ? std::optional<QString>(form->unit()->id) : std::nullopt;
        if (!s->access().canEditShared(QStringLiteral("teaching_units"), id)) {
            form->setRefused(true);
            return;
        }
        form->setRefused(false);
        // Set before the coroutine starts, so that a second click cannot launch another write
        // while the first is pending. Cancelling stays possible.
        form->setSaving(true);
        saveUnit(form, s, failure, onCreated);
    });
    // Qualified because the static `open` of this class hides the one of QDialog.
    form->QDialog::open();
    return form;
}

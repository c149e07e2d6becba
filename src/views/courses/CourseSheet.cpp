/*
 * Builds the dialog that creates or edits a course, loads what the form does not show, and sends
 * everything back in one save. The constructor fills the widgets from a draft and starts load(),
 * which fetches the branches, the prerequisites and the team. Save stays disabled until load() has
 * finished, because save() passes those lists on as it holds them. The widgets are the working
 * copy: draft() reads them afresh for each validity check and for the save itself.
 */
#include "views/courses/CourseSheet.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "platform/AppError.h"
#include "services/access/EditAccess.h"
#include "services/core/LoadGuard.h"
#include "services/programme/YearService.h"
#include "views/courses/CourseTeamEditor.h"
#include "views/courses/TeacherPickerDialog.h"
#include "views/style/Colours.h"
#include "views/style/CoursePalette.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/TestId.h"

namespace {

// Zero stands for "not given" in the spin boxes: 0 becomes none, 5 stays 5.
std::optional<int> spinValue(const QSpinBox* box)
{
    return box->value() > 0 ? std::optional<int>(box->value()) : std::nullopt;
}

// The "Aucune" entries carry an empty string as data, which is turned into none here.
std::optional<QString> comboValue(const QComboBox* box)
{
    const QString value = box->currentData().toString();
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}

} // namespace

// A missing course means a new one. The year id is taken once, so the team is loaded and saved for
// the same year even if the store's working year changes while the sheet is open.
CourseSheet::CourseSheet(CoursesViewModel& store, const std::optional<Course>& course, QWidget* parent)
    : QDialog(parent)
    , m_store(store)
    , m_course(course)
    , m_yearId(store.workingYearId())
    , m_failure(new FailureAlert(this))
{
    setObjectName(QStringLiteral("courses.form"));
    setWindowTitle(course ? QStringLiteral("Modifier le cours") : QStringLiteral("Nouveau cours"));
    setMinimumSize(480, 560);
    const CourseDraft initial = course ? CourseDraft::from(*course) : CourseDraft();
    auto* column = new QVBoxLayout(this);
    m_refused = TestId::set(
        new QLabel(QStringLiteral("Modification réservée à l'administration — rien n'a été enregistré."), this),
        QStringLiteral("courses.form.refused"));
    m_refused->setStyleSheet(QStringLiteral("color: %1;").arg(Colours::named(Colours::Named::Red).name()));
    m_refused->hide();
    column->addWidget(m_refused);

    auto* fields = new QFormLayout();
    m_name = TestId::set(new QLineEdit(initial.name, this), QStringLiteral("courses.form.name"));
    m_name->setFocus(); // the form opens with the keyboard in its first field
    fields->addRow(QStringLiteral("Nom *"), m_name);
    m_code = TestId::set(new QLineEdit(initial.code, this), QStringLiteral("courses.form.code"));
    m_code->setReadOnly(course.has_value()); // a stored course keeps its code
    fields->addRow(QStringLiteral("Code *"), m_code);
    m_type = TestId::set(new QComboBox(this), QStringLiteral("courses.form.type"));
    // The visible text is the label, while the raw text is kept as item data, which draft() turns
    // back into the enum.
    for (const auto& [type, raw] : EnumTexts<CourseType>::all()) {
        m_type->addItem(label(type), raw);
    }
    m_type->setCurrentIndex(m_type->findData(enumText(initial.type)));
    fields->addRow(QStringLiteral("Type"), m_type);
    m_color = TestId::set(new QComboBox(this), QStringLiteral("courses.form.color"));
    for (const CoursePalette::Entry& entry : CoursePalette::colors()) {
        m_color->addItem(CoursePalette::swatchIcon(entry.hex), entry.name, entry.hex);
    }
    // A stored colour outside the palette gets an entry of its own, added last and selected
    // through count() - 1. Without it, saving an untouched form would change the course's colour.
    const int colorAt = m_color->findData(initial.color.toUpper());
    if (colorAt < 0) {
        m_color->addItem(CoursePalette::swatchIcon(initial.color), initial.color, initial.color);
    }
    m_color->setCurrentIndex(colorAt < 0 ? m_color->count() - 1 : colorAt);
    fields->addRow(QStringLiteral("Couleur"), m_color);
    m_period = TestId::set(new QComboBox(this), QStringLiteral("courses.form.period"));
    m_period->addItem(QStringLiteral("Aucune"), QString());
    for (const AcademicPeriod& period : store.periods()) {
        m_period->addItem(period.name, period.id);
    }
    // findData gives -1 for an id that is not in the list, and max turns that into row 0,
    // "Aucune".
    m_period->setCurrentIndex(std::max(0, m_period->findData(initial.periodId.value_or(QString()))));
    fields->addRow(QStringLiteral("Période"), m_period);
    m_unit = TestId::set(new QComboBox(this), QStringLiteral("courses.form.unit"));
    m_unit->addItem(QStringLiteral("Aucune"), QString());
    for (const TeachingUnit& unit : store.teachingUnits()) {
        // Archived units are not offered, except the one the course already has; leaving it out
        // would select "Aucune" and lose the link on the next save.
        if (!unit.isArchived || unit.id == initial.teachingUnitId) {
            m_unit->addItem(unit.code + QStringLiteral(" — ") + unit.name, unit.id);
        }
    }
    m_unit->setCurrentIndex(std::max(0, m_unit->findData(initial.teachingUnitId.value_or(QString()))));
    fields->addRow(QStringLiteral("UE"), m_unit);
    m_ects = TestId::set(new QSpinBox(this), QStringLiteral("courses.form.ects"));
    // The minimum, 0, is displayed as "—" and read back by spinValue as none, so the lower bound
    // has to stay 0.
    m_ects->setRange(0, 60);
    m_ects->setSpecialValueText(QStringLiteral("—"));
    m_ects->setValue(initial.ects.value_or(0));
    fields->addRow(QStringLiteral("Crédits ECTS"), m_ects);
    m_hours = TestId::set(new QSpinBox(this), QStringLiteral("courses.form.hours"));
    m_hours->setRange(0, 2000);
    m_hours->setSpecialValueText(QStringLiteral("—"));
    m_hours->setValue(initial.totalHours.value_or(0));
    fields->addRow(QStringLiteral("Heures"), m_hours);
    column->addLayout(fields);

    const auto year = store.years().viewingYear() ? store.years().viewingYear() : store.years().activeYear();
    auto* teamBox = new QGroupBox(
        year && !year->label.isEmpty() ? QStringLiteral("Enseignants — ") + year->label : QStringLiteral("Enseignants"),
        this);
    auto* teamColumn = new QVBoxLayout(teamBox);
    // Without a working year m_team stays null, which is why load() and save() test it before use.
    if (m_yearId) {
        m_team = new CourseTeamEditor(teamBox);
        connect(m_team, &CourseTeamEditor::addRequested, this, &CourseSheet::openTeacherPicker);
        teamColumn->addWidget(m_team);
    } else {
        teamColumn->addWidget(
            new QLabel(QStringLiteral("Aucune année académique : l'équipe se définit par année."), teamBox));
    }
    column->addWidget(teamBox, 1);

    auto* buttons = new QDialogButtonBox(this);
    auto* cancel = TestId::set(buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole),
        QStringLiteral("courses.form.cancel"));
    m_save = TestId::set(buttons->addButton(QStringLiteral("Enregistrer"), QDialogButtonBox::AcceptRole),
        QStringLiteral("courses.form.save"));
    m_save->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this]() { save(); });
    column->addWidget(buttons);
    // These connections come after the fields are filled, so the first state of Save needs the
    // explicit refresh() below.
    connect(m_name, &QLineEdit::textChanged, this, &CourseSheet::refresh);
    connect(m_code, &QLineEdit::textChanged, this, &CourseSheet::refresh);
    refresh();
    // Runs inside the constructor up to its first suspension. A new course without a year has
    // nothing to wait for, so Save can follow the typed fields at once.
    load();
}

CourseDraft CourseSheet::draft() const
{
    // Starting from the stored course keeps the values that have no widget here; a blank draft
    // would reset them on save.
    CourseDraft d = m_course ? CourseDraft::from(*m_course) : CourseDraft();
    d.name = m_name->text();
    d.code = m_code->text();
    d.type = enumFromText<CourseType>(m_type->currentData().toString()).value_or(CourseType::Theorique);
    d.color = m_color->currentData().toString();
    d.periodId = comboValue(m_period);
    d.teachingUnitId = comboValue(m_unit);
    d.ects = spinValue(m_ects);
    d.totalHours = spinValue(m_hours);
    return d;
}

void CourseSheet::refresh()
{
    // Called whenever one of these three conditions may have changed. Saving before the load is
    // done would send an empty team and empty lists for a course that has them.
    m_save->setEnabled(m_loaded && !m_saving && draft().isValid());
}

QCoro::Task<> CourseSheet::load()
{
    // The sheet can go away during any wait, so the ticket is tested after each co_await and
    // before a member is touched. New awaits need the same test.
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    if (m_course) {
        const QList<CourseBranch> branches = co_await m_store.loadBranchesForCourse(m_course->id);
        if (!ticket) {
            co_return;
        }
        const QList<CoursePrerequisite> prerequisites = co_await m_store.loadPrerequisites(m_course->id);
        if (!ticket) {
            co_return;
        }
        // Both lists are kept in members only once both have arrived; the form has no widget for
        // them and save() hands them back.
        m_branches = branches;
        for (const CoursePrerequisite& row : prerequisites) {
            if (const auto target = row.target()) {
                m_prerequisites.append(*target);
            }
        }
        if (m_yearId && m_team) {
            const QList<TeamMember> team = co_await m_store.loadTeam(m_course->id, *m_yearId);
            if (!ticket) {
                co_return;
            }
            m_team->setMembers(team);
        }
    }
    // Also done for a new course, whose team can be filled before the first save.
    if (m_yearId && m_team) {
        const std::optional<YearSpan> span = co_await m_store.yearSpan(*m_yearId);
        if (!ticket) {
            co_return;
        }
        m_team->setYear(span);
    }
    m_loaded = true;
    refresh();
}

// Needs the team editor, so a working year must exist. The picker opens without blocking and
// reports its choice through the signal.
void CourseSheet::openTeacherPicker()
{
    QList<Teacher> assigned;
    for (const TeamMember& member : m_team->members()) {
        assigned.append(member.teacher);
    }
    // The callbacks hold the store's address and not the sheet, so the store must outlive the
    // picker.
    CoursesViewModel* store = &m_store;
    TeacherPickerDialog::Sources sources {
        [store]() { return store->loadAllTeachers(); },
        [store](QString first, QString last, std::optional<QString> email) {
            return store->createTeacher(first, last, email);
        },
        [store]() { return store->access().canEditShared(QStringLiteral("teachers")); },
    };
    auto* picker = new TeacherPickerDialog(assigned, sources, this);
    // open() returns at once, so the picker has to delete itself when it closes.
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->setWindowModality(Qt::WindowModal);
    connect(picker, &TeacherPickerDialog::picked, this, [this](const Teacher& teacher) {
        if (m_yearId) {
            // A course that is not stored yet has no id, so its links start with an empty one.
            m_team->appendTeacher(teacher, m_course ? m_course->id : QString(), *m_yearId);
        }
    });
    picker->open();
}

QCoro::Task<> CourseSheet::save()
{
    // The right is checked on every attempt, before anything is written; a refusal shows the red
    // line and leaves the entries in place.
    if (!m_store.access().canEditShared(
            QStringLiteral("courses"), m_course ? std::optional<QString>(m_course->id) : std::nullopt)) {
        m_refused->show();
        co_return;
    }
    m_refused->hide();
    // Disables Save during the write, so a second click cannot start another one.
    m_saving = true;
    refresh();
    // Stays none when there is no year, which differs from a draft holding an empty team.
    std::optional<CourseTeamDraft> team;
    if (m_yearId && m_team) {
        CourseTeamDraft t { *m_yearId, {} };
        for (const TeamMember& member : m_team->members()) {
            t.links.append(member.link);
        }
        team = t;
    }
    QList<std::pair<int, QString>> branches;
    for (const CourseBranch& row : m_branches) {
        branches.append({ row.branchId, row.branchCode });
    }
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    try {
        co_await m_store.saveCourseForm(m_course, draft(), team, branches, m_prerequisites);
        if (ticket) {
            accept();
        }
    } catch (const std::exception& error) {
        // After a failure the sheet stays open with its entries and Save is enabled again for a
        // retry. After a success m_saving stays set, as the dialog closes.
        if (!ticket) {
            co_return;
        }
        m_saving = false;
        refresh();
        m_failure->report(AppError::messageOf(error));
    }
}

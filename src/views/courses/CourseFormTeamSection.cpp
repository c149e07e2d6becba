/*
 * Shows the team editor for one academic year, or a hint when there is no year, and passes the
 * editor's signals on as changed(). The members live in the editor, not in the section, so they
 * exist only once rebuild() has created it. Teachers chosen in the picker dialog come back through
 * addPickedTeacher() into the same editor.
 */
#include "views/courses/CourseFormTeamSection.h"

#include <QLabel>
#include <QVBoxLayout>

#include "services/access/EditAccess.h"
#include "services/courses/CoursesViewModel.h"
#include "services/programme/YearService.h"
#include "views/courses/CourseFormParts.h"
#include "views/courses/CourseTeamEditor.h"
#include "views/courses/TeacherPickerDialog.h"

using CourseFormParts::clearLayout;
using CourseFormParts::secondaryLabel;

CourseFormTeamSection::CourseFormTeamSection(
    CoursesViewModel& store, QString courseId, std::optional<QString> yearId, QWidget* parent)
    : QGroupBox(QStringLiteral("Enseignants"), parent)
    , m_store(store)
    , m_courseId(std::move(courseId))
    , m_teamYearId(std::move(yearId))
{
    // Installed once and kept: rebuild() empties this layout but relies on it being there.
    new QVBoxLayout(this);
}

QList<TeamMember> CourseFormTeamSection::members() const
{
    return m_team ? m_team->members() : QList<TeamMember>();
}

// The span is remembered even without an editor, so a later rebuild() can hand it to the new one.
void CourseFormTeamSection::setYear(const std::optional<YearSpan>& year)
{
    m_teamYear = year;
    if (m_team) {
        m_team->setYear(m_teamYear);
    }
}

// Members given before rebuild() are dropped. A new rebuild() also starts an editor without the
// former members, so this must be called after it.
void CourseFormTeamSection::setMembers(const QList<TeamMember>& members)
{
    if (m_team) {
        m_team->setMembers(members);
    }
}

void CourseFormTeamSection::rebuild()
{
    QString yearLabel;
    if (m_teamYearId) {
        for (const AcademicYear& year : m_store.years().years()) {
            if (year.id == *m_teamYearId) {
                yearLabel = year.label;
            }
        }
    }
    setTitle(yearLabel.isEmpty() ? QStringLiteral("Enseignants") : QStringLiteral("Enseignants — ") + yearLabel);
    clearLayout(layout());
    // The old editor is already on its way to deletion, so the pointer is cleared before the early
    // return can leave it dangling.
    m_team = nullptr;
    if (!m_teamYearId) {
        layout()->addWidget(secondaryLabel(QStringLiteral("Aucune année académique : l'équipe se définit par année."),
            QStringLiteral("courses.form.team-no-year"),
            this));
        return;
    }
    m_team = new CourseTeamEditor(this);
    m_team->setYear(m_teamYear);
    connect(m_team, &CourseTeamEditor::addRequested, this, &CourseFormTeamSection::openTeacherPicker);
    connect(m_team, &CourseTeamEditor::membersChanged, this, &CourseFormTeamSection::changed);
    connect(m_team, &CourseTeamEditor::refusalChanged, this, &CourseFormTeamSection::changed);
    layout()->addWidget(m_team);
}

void CourseFormTeamSection::addPickedTeacher(const Teacher& teacher)
{
    if (!m_teamYearId || !m_team) {
        return;
    }
    m_team->appendTeacher(teacher, m_courseId, *m_teamYearId);
    Q_EMIT changed();
}

// Hands the current teachers to the dialog, so it knows who is already assigned. The dialog opens
// without blocking; the choice arrives later through picked().
void CourseFormTeamSection::openTeacherPicker()
{
    QList<Teacher> assigned;
    for (const TeamMember& member : members()) {
        assigned.append(member.teacher);
    }
    // The sources capture the store rather than the section, so they don't depend on the section's
    // lifetime.
    CoursesViewModel* store = &m_store;
    TeacherPickerDialog::Sources sources {
        [store]() { return store->writes().loadAllTeachers(); },
        [store](QString first, QString last, std::optional<QString> email) {
            return store->writes().createTeacher(first, last, email);
        },
        [store]() { return store->access().canEditShared(QStringLiteral("teachers")); },
    };
    auto* picker = new TeacherPickerDialog(assigned, sources, window());
    // open() returns at once and nothing here keeps the pointer, so the dialog deletes itself on
    // closing.
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->setWindowModality(Qt::WindowModal);
    connect(picker, &TeacherPickerDialog::picked, this, &CourseFormTeamSection::addPickedTeacher);
    picker->open();
}

/*
 * Edits or creates one session in a dialog and saves it asynchronously. The static open wires
 * everything: it fills the course picker, refills it when courses, rights, teams or the
 * personal-courses preference change, and answers submitted. A submission goes from the draft
 * through mayWrite to saveSession, which closes the form on success or reports the error and
 * leaves it open. The chosen course lives in m_courseId and not in the picker, so refilling the
 * picker does not lose it. refresh alone decides whether the save button is enabled.
 */
#include "views/attendance/AttendanceSessionFormView.h"

#include <qcoro/qcorotask.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "models/courses/CourseListing.h"
#include "platform/AppError.h"
#include "platform/Settings.h"
#include "services/access/EditAccess.h"
#include "services/attendance/AttendanceViewModel.h"
#include "services/courses/CoursesViewModel.h"
#include "services/preferences/PreferenceKeys.h"
#include "views/style/Colours.h"
#include "views/widgets/DateField.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/FocusOnOpening.h"
#include "views/widgets/PickerTypeAhead.h"
#include "views/widgets/TestId.h"

namespace {

const QString kSessionsTable = QStringLiteral("attendance_sessions");

// The parameters are taken by value because the coroutine outlives its caller's scope at each
// co_await, and references could dangle. The form is a QPointer since the user may close it during
// the save; the save then still completes.
QCoro::Task<> saveSession(QPointer<AttendanceSessionFormView> form,
    AttendanceSessionFormView::Context context,
    std::optional<AttendanceSession> editing,
    SessionDraft draft,
    bool openRollCall,
    std::function<void(const AttendanceSession&)> onCreated)
{
    try {
        if (editing) {
            co_await context.store->updateSession(*editing, draft);
        } else {
            const AttendanceSession created = co_await context.store->createSession(draft);
            // The callbacks run whether or not the form still exists, with onCreated ahead of the
            // roll call, so the caller knows the new session before that screen opens.
            if (onCreated) {
                onCreated(created);
            }
            if (openRollCall && context.openRollCall) {
                context.openRollCall(created.id);
            }
        }
        if (form) {
            // Accepted while still marked as saving, so the button is not enabled again on an open
            // form. Deletion on close is deferred to the event loop, so the form is still there
            // for the next line.
            form->accept();
            form->setSaving(false);
        }
    } catch (const std::exception& error) {
        if (form) {
            // Saving ends before the error is shown, so the button works again and the user can
            // retry with the values still in the fields.
            form->setSaving(false);
            form->failure()->report(QStringLiteral("Séance non enregistrée : ") + AppError::messageOf(error));
        }
    }
}

} // namespace

AttendanceSessionFormView::AttendanceSessionFormView(
    std::optional<AttendanceSession> editing, Settings& settings, QWidget* parent)
    : QDialog(parent)
    , m_editing(std::move(editing))
    , m_settings(settings)
{
    TestId::set(this, QStringLiteral("attendance.form"));
    setWindowTitle(m_editing ? QStringLiteral("Modifier la séance") : QStringLiteral("Nouvelle séance"));
    setMinimumSize(380, 260);
    m_failure = new FailureAlert(this);

    auto* column = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_course = TestId::set(new QComboBox(this), QStringLiteral("attendance.form.course"));
    PickerTypeAhead::install(m_course);
    FocusOnOpening::give(m_course); // the keyboard in its first field, its ring drawn at once
    form->addRow(QStringLiteral("Cours"), m_course);
    m_date = TestId::set(new DateField(this), QStringLiteral("attendance.form.date"));
    m_date->setCalendarPopup(true);
    // The date as the other forms write it: "17 décembre 2026".
    m_date->setDisplayFormat(QStringLiteral("d MMMM yyyy"));
    form->addRow(QStringLiteral("Date"), m_date);
    form->addRow(QString(), m_date->refusalLabel());
    m_label = TestId::set(new QLineEdit(this), QStringLiteral("attendance.form.label"));
    m_label->setPlaceholderText(QStringLiteral("Ex : Séance 1, Rattrapage…"));
    form->addRow(QStringLiteral("Note (optionnel)"), m_label);
    m_exam
        = TestId::set(new QCheckBox(QStringLiteral("Session d'examen"), this), QStringLiteral("attendance.form.exam"));
    form->addRow(m_exam);
    m_refused = TestId::set(
        new QLabel(
            QStringLiteral("Vous ne pouvez plus modifier les séances de ce cours — rien n'a été enregistré."), this),
        QStringLiteral("attendance.form.refused"));
    m_refused->setWordWrap(true);
    QPalette red = m_refused->palette();
    red.setColor(QPalette::WindowText, Colours::named(Colours::Named::Red, red));
    m_refused->setPalette(red);
    m_refused->hide();
    form->addRow(m_refused);
    // Offered for a new session only. checkAfterCreate tests the pointer before reading it, and so
    // answers false for an edit.
    if (!m_editing) {
        m_checkAfterCreate
            = TestId::set(new QCheckBox(QStringLiteral("Lancer le contrôle interactif après la création"), this),
                QStringLiteral("attendance.form.check-after-create"));
        m_checkAfterCreate->setToolTip(
            QStringLiteral("Ouvre « Contrôle des présences » sur la nouvelle séance, étudiant par étudiant"));
        // Restored before the connection is made, so that opening the form does not write the
        // preference back.
        m_checkAfterCreate->setChecked(m_settings.boolValue(checkAfterCreateKey(), false));
        connect(m_checkAfterCreate, &QCheckBox::toggled, this, [this](bool on) {
            m_settings.setBool(checkAfterCreateKey(), on);
        });
        form->addRow(m_checkAfterCreate);
    }
    column->addLayout(form);
    column->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel
        = TestId::set(new QPushButton(QStringLiteral("Annuler"), this), QStringLiteral("attendance.form.cancel"));
    m_save = TestId::set(new QPushButton(m_editing ? QStringLiteral("Enregistrer") : QStringLiteral("Créer"), this),
        QStringLiteral("attendance.form.save"));
    m_save->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(m_save);
    column->addLayout(buttons);

    // The draft's initial value: no course, today, no label, no exam; an edited
    // session's own values.
    const SessionDraft initial = m_editing ? SessionDraft::fromSession(*m_editing) : SessionDraft {};
    // Kept here even though the picker has no courses yet; setCourseGroups looks for this id each
    // time it fills the list.
    m_courseId = initial.courseId;
    m_date->setDate(initial.date);
    m_label->setText(initial.label);
    m_exam->setChecked(initial.isExam);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this]() {
        // The date may still be half typed when the button is pressed, so the field has to finish
        // first; if it returns false, nothing is submitted.
        if (m_date->finishTyping()) {
            Q_EMIT submitted();
        }
    });
    connect(m_date, &DateField::refusedChanged, this, &AttendanceSessionFormView::refresh);
    connect(m_course, &QComboBox::currentIndexChanged, this, &AttendanceSessionFormView::onCourseChosen);
    // Leaves the picker with "Aucun" alone until open supplies the groups, and its closing refresh
    // gives the save button its first state.
    setCourseGroups({});
}

QString AttendanceSessionFormView::checkAfterCreateKey()
{
    return QStringLiteral("preferences.attendance.checkAfterCreate");
}

SessionDraft AttendanceSessionFormView::draft() const
{
    SessionDraft d;
    d.courseId = m_courseId;
    d.date = m_date->date();
    d.label = m_label->text();
    d.isExam = m_exam->isChecked();
    return d;
}

bool AttendanceSessionFormView::checkAfterCreate() const
{
    return m_checkAfterCreate && m_checkAfterCreate->isChecked();
}

void AttendanceSessionFormView::setCourseGroups(const CourseGroups& groups)
{
    // Clearing the list and adding its first item both move the current index. Without this flag
    // onCourseChosen would take those moves for the user's and overwrite m_courseId.
    m_filling = true;
    m_course->clear();
    // An invalid variant stands for no course; onCourseChosen turns it into an empty optional.
    m_course->addItem(QStringLiteral("Aucun"), QVariant());
    auto* items = qobject_cast<QStandardItemModel*>(m_course->model());
    // -1 means the draft has a course not found so far, 0 that it has none. If the draft holds
    // "c7" and no group offers it, the picker ends up blank and draft() still returns "c7".
    int chosen = m_courseId ? -1 : 0;
    QList<Course> offered;
    for (const auto& [title, list] : groups) {
        offered.append(list);
    }
    const QHash<QString, QString> labels = CourseListing::pickerLabels(offered);
    for (const auto& [title, courses] : groups) {
        m_course->addItem(title, QVariant());
        if (items) {
            QStandardItem* header = items->item(m_course->count() - 1);
            // A title carries the same invalid data as "Aucun", so picking one would clear the
            // course.
            header->setFlags(header->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
            QFont bold = header->font();
            bold.setBold(true);
            header->setFont(bold);
        }
        for (const Course& course : courses) {
            m_course->addItem(QStringLiteral("    ") + labels.value(course.id), course.id);
            m_course->setItemData(m_course->count() - 1, QStringList { course.code }, PickerTypeAhead::KeysRole);
            if (m_courseId && course.id == *m_courseId) {
                chosen = m_course->count() - 1;
            }
        }
    }
    // A course the picker does not offer stays the draft's until another is chosen.
    m_course->setCurrentIndex(chosen);
    m_filling = false;
    refresh();
}

void AttendanceSessionFormView::onCourseChosen()
{
    if (m_filling) {
        return;
    }
    const QVariant id = m_course->currentData();
    // Tests validity and not emptiness, so that only an item without data counts as no course.
    m_courseId = id.isValid() ? std::optional<QString>(id.toString()) : std::nullopt;
    refresh();
}

void AttendanceSessionFormView::setSaving(bool saving)
{
    m_saving = saving;
    refresh();
}

void AttendanceSessionFormView::setRefused(bool refused)
{
    m_refusedShown = refused;
    m_refused->setVisible(refused);
}

void AttendanceSessionFormView::refresh()
{
    // Each input that changes has to call refresh: the course, the saving state and the date's
    // refusal all do.
    m_save->setEnabled(m_courseId.has_value() && !m_saving && !m_date->isRefused());
}

AttendanceSessionFormView::CourseGroups AttendanceSessionFormView::groupedCourses(
    const Context& context, const std::optional<AttendanceSession>& editing)
{
    QList<Course> kept;
    for (const Course& course : context.store->courses()) {
        // The edited session's own course stays listed even without the right to edit it, so the
        // form can show where the session belongs. mayWrite still checks that course on
        // submission.
        if ((editing && course.id == editing->courseId)
            || context.access->canEditActivity(kSessionsTable, course.id, false)) {
            kept.append(course);
        }
    }
    const std::optional<QString> teacher = context.currentTeacherId ? context.currentTeacherId() : std::nullopt;
    // The preference narrows the list only when a teacher is known; with no teacher, or an empty
    // id, all the kept courses are grouped.
    const bool personalOnly
        = context.settings->boolValue(QString::fromLatin1(PreferenceKeys::coursesPersonalOnly), false) && teacher
        && !teacher->isEmpty();
    return context.courses->pickerGroups(kept, personalOnly);
}

// Checks both ends of a move: taking a session from course A to course B needs the right on A and
// on B. A new draft without a course has nothing to check and passes, but refresh keeps the save
// button disabled in that case.
bool AttendanceSessionFormView::mayWrite(
    const Context& context, const SessionDraft& draft, const std::optional<AttendanceSession>& editing)
{
    QStringList ids;
    if (draft.courseId) {
        ids.append(*draft.courseId);
    }
    std::optional<QString> localCourse;
    if (editing) {
        ids.append(editing->courseId);
        if (context.store->localOnlySessionIds().contains(editing->id)) {
            localCourse = editing->courseId;
        }
    }
    for (const QString& id : std::as_const(ids)) {
        // The last argument is true only for the course a local-only session already belongs to.
        // Moving such a session from A to B asks about B with false and about A with true.
        if (!context.access->canEditActivity(kSessionsTable, id, localCourse && id == *localCourse)) {
            return false;
        }
    }
    return true;
}

AttendanceSessionFormView* AttendanceSessionFormView::open(const Context& context,
    std::optional<AttendanceSession> editing,
    QWidget* parent,
    std::function<void(const AttendanceSession&)> onCreated)
{
    auto* form = new AttendanceSessionFormView(editing, *context.settings, parent);
    // The form deletes itself once closed, so the returned pointer must not be kept beyond that.
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setWindowModality(Qt::WindowModal);
    // The context is copied into the lambdas, so the caller's own may go away, but the objects it
    // points to must outlive the form.
    const auto regroup = [form, context]() { form->setCourseGroups(groupedCourses(context, form->editing())); };
    regroup();
    // With the form as receiver, these connections end when it is destroyed, and regroup cannot
    // run on a deleted form.
    connect(context.store, &AttendanceViewModel::coursesChanged, form, regroup);
    connect(context.access, &EditAccess::snapshotChanged, form, regroup);
    connect(context.access, &EditAccess::contextChanged, form, regroup);
    connect(context.courses, &CoursesViewModel::teamsChanged, form, regroup);
    connect(context.settings, &Settings::changed, form, [regroup](const QString& key) {
        if (key == QLatin1String(PreferenceKeys::coursesPersonalOnly)) {
            regroup();
        }
    });
    connect(form, &AttendanceSessionFormView::submitted, form, [form, context, onCreated]() {
        // A second submission while a save is pending is dropped, which keeps a new session from
        // being created twice.
        if (form->isSaving()) {
            return;
        }
        const SessionDraft draft = form->draft();
        // Rights can change while the form is open, so they are checked again here. A refusal
        // shows the message and keeps the form and its values.
        if (!mayWrite(context, draft, form->editing())) {
            form->setRefused(true);
            return;
        }
        form->setRefused(false);
        // Must come before the call: the coroutine runs at once up to its first suspension, and
        // may already have finished and reset the flag when the call returns. Set afterwards, the
        // flag would then stay on and the button disabled.
        form->setSaving(true);
        saveSession(form, context, form->editing(), draft, form->checkAfterCreate(), onCreated);
    });
    // Qualified because the static open of this class hides the one in QDialog. It returns
    // immediately, so the caller gets the form while it is still showing.
    form->QDialog::open();
    return form;
}

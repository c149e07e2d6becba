/*
 * Carries out the commands of the student record: archiving, deletion, photo, year outcome and
 * study path. A public method reads the student or year from the screen, asks for confirmation
 * where needed and starts a coroutine that awaits the store. The coroutines may outlast the
 * screen, so they hold their arguments by value and check that the owner is alive before reporting
 * a failure on it. Activating a path goes further and uses no member at all, because its editor
 * may open after the record has gone.
 */
#include "views/students/StudentRecordActions.h"

#include <QFile>
#include <QPointer>

#include "models/students/StudentTexts.h"
#include "platform/AppError.h"
#include "services/access/EditAccess.h"
#include "services/students/StudentRecordsStore.h"
#include "services/students/StudentsViewModel.h"
#include "services/sync/SyncService.h"
#include "views/students/PathEditorView.h"
#include "views/students/StudentConfirm.h"
#include "views/students/StudentDetailView.h"
#include "views/students/StudentPhoto.h"
#include "views/students/StudentYearOutcome.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/MessageBoxes.h"

namespace {

const QString kStudents = QStringLiteral("students");

} // namespace

// The screen is the QObject parent, so this object is deleted with it. A live ticket on this
// object therefore also vouches for the m_screen reference.
StudentRecordActions::StudentRecordActions(
    const StudentRecordContext& context, StudentDetailView& screen, std::function<void()> onDeleted)
    : QObject(&screen)
    , m_context(context)
    , m_screen(screen)
    , m_onDeleted(std::move(onDeleted))
{
}

// Answers for the student on screen at the moment of the call. The confirmation callbacks ask
// again with the id they captured, as the screen may show someone else by then.
bool StudentRecordActions::canEdit() const
{
    return m_context.access->canEditShared(kStudents, m_screen.studentId());
}

QString StudentRecordActions::archiveTitle(const std::optional<Gender>& gender)
{
    return StudentTexts::byGender(gender,
        QStringLiteral("Archiver l'étudiant ?"),
        QStringLiteral("Archiver l'étudiante ?"),
        QStringLiteral("Archiver l'étudiant·e ?"));
}

void StudentRecordActions::requestArchive()
{
    const std::optional<Student> s = m_screen.student();
    if (!s) {
        return;
    }
    // The callback works on a copy of the record, so the student archived is the one the question
    // was about, even if the screen has moved on.
    confirmStudentAction(&m_screen,
        archiveTitle(s->gender),
        QStringLiteral("Son dossier restera visible mais ses données ne pourront plus être modifiées."),
        QStringLiteral("Archiver"),
        QStringLiteral("students.detail.archive-confirm"),
        [this, record = *s]() {
            // The right to edit is checked on confirmation, since it can change while the question
            // is open.
            if (m_context.access->canEditShared(kStudents, record.id)) {
                runArchive(record);
            }
        });
}

QCoro::Task<> StudentRecordActions::runArchive(Student student)
{
    // The ticket is taken before the wait. Without its check below, a failure arriving after the
    // screen was closed would be written through a dead reference.
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    std::optional<QString> failure;
    try {
        co_await m_context.students->recordStore().archiveStudent(student);
    } catch (const std::exception& error) {
        failure = AppError::messageOf(error);
    }
    if (failure && ticket.ownerAlive()) {
        m_screen.failure().setMessage(QStringLiteral("Archivage non enregistré : ") + *failure);
    }
}

// Starts at once, without the question that archiving asks, and does nothing when the screen has
// no student.
void StudentRecordActions::unarchive()
{
    if (const std::optional<Student> s = m_screen.student()) {
        runUnarchive(*s);
    }
}

QCoro::Task<> StudentRecordActions::runUnarchive(Student student)
{
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    std::optional<QString> failure;
    try {
        co_await m_context.students->recordStore().unarchiveStudent(student);
    } catch (const std::exception& error) {
        failure = AppError::messageOf(error);
    }
    if (failure && ticket.ownerAlive()) {
        m_screen.failure().setMessage(QStringLiteral("Réactivation non enregistrée : ") + *failure);
    }
}

void StudentRecordActions::requestDelete()
{
    const std::optional<Student> s = m_screen.student();
    if (!s) {
        return;
    }
    // The name is put into the question now, and the callback keeps the same record, so the text
    // and the deletion concern one student.
    confirmStudentAction(&m_screen,
        QStringLiteral("Supprimer ") + m_screen.displayName(*s) + QStringLiteral(" ?"),
        QStringLiteral("Cette action est irréversible. Toutes les présences et cotations associées seront supprimées."),
        QStringLiteral("Supprimer"),
        QStringLiteral("students.detail.delete-confirm"),
        [this, record = *s]() {
            if (m_context.access->canEditShared(kStudents, record.id)) {
                runDelete(record);
            }
        });
}

QCoro::Task<> StudentRecordActions::runDelete(Student student)
{
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    // The callback is the host's: it still runs when this screen went away meanwhile.
    const std::function<void()> onDeleted = m_onDeleted;
    std::optional<QString> failure;
    try {
        co_await m_context.students->recordStore().deleteStudent(student);
    } catch (const std::exception& error) {
        failure = AppError::messageOf(error);
    }
    // Success is handled before the ticket is looked at: the local copy of the callback needs
    // neither this object nor the screen. An empty callback is skipped.
    if (!failure) {
        if (onDeleted) {
            onDeleted();
        }
        co_return;
    }
    if (ticket.ownerAlive()) {
        // The gender comes from the coroutine's own copy of the student, as the screen may be
        // showing another one.
        m_screen.failure().setMessage(StudentTexts::byGender(student.gender,
                                          QStringLiteral("Étudiant non supprimé"),
                                          QStringLiteral("Étudiante non supprimée"),
                                          QStringLiteral("Étudiant·e non supprimé·e"))
            + QStringLiteral(" : ") + *failure);
    }
}

void StudentRecordActions::choosePhoto()
{
    // No file means that nothing was chosen, and nothing happens.
    const std::optional<QString> file = m_context.pickFile(&m_screen,
        QStringLiteral("Choisir une photo"),
        QStringLiteral("Images (*.png *.jpg *.jpeg *.PNG *.JPG *.JPEG)"));
    if (file) {
        // The file belongs to the user, so it is passed as not temporary and is left in place
        // after the import.
        storePhoto(*file, false);
    }
}

// Fixes the student at the time of the call, so the photo goes to that student even if another is
// shown before the write ends. With `temporary`, the file is removed after the attempt, whether it
// succeeded or not.
void StudentRecordActions::storePhoto(const QString& file, bool temporary)
{
    runPhoto(m_screen.studentId(), file, temporary);
}

QCoro::Task<> StudentRecordActions::runPhoto(QString studentId, QString file, bool temporary)
{
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    std::optional<QString> failure;
    QString refusal;
    // The picture is read and encoded before the first wait; the write then uses the bytes in
    // memory and no longer needs the file.
    if (const std::optional<StudentPhoto::Chosen> chosen = StudentPhoto::read(file, &refusal)) {
        // The record may close while the write runs: the store is reached without it.
        const QPointer<StudentsViewModel> students(m_context.students);
        try {
            co_await students->recordStore().setPhoto(studentId, chosen->jpeg);
            // The model may itself be destroyed during the write. The QPointer is then null and
            // the reload is skipped.
            if (students) {
                co_await students->loadStudents();
            }
        } catch (const std::exception& error) {
            failure = AppError::messageOf(error);
        }
    } else {
        failure = refusal;
    }
    // Placed after both branches and before the ticket check, so the temporary file is removed for
    // a refused picture, a failed write and a closed record alike.
    if (temporary) {
        QFile::remove(file);
    }
    if (failure && ticket.ownerAlive()) {
        m_screen.failure().setMessage(QStringLiteral("Photo non enregistrée : ") + *failure);
    }
}

void StudentRecordActions::requestPhotoRemoval()
{
    if (const std::optional<Student> s = m_screen.student()) {
        askPhotoRemoval(*s);
    }
}

QCoro::Task<> StudentRecordActions::askPhotoRemoval(Student student)
{
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    QString message = QStringLiteral("Elle sera aussi supprimée du site et des autres ordinateurs à la prochaine "
                                     "synchronisation.");
    // With a sync service the wording comes from it and has to be awaited; the text above serves
    // when there is none.
    if (m_context.sync) {
        message = co_await m_context.sync->portraitRemovalMessage();
    }
    // The wait above may have outlasted the screen, which is both the parent of the question and
    // the source of the displayed name.
    if (!ticket.ownerAlive()) {
        co_return;
    }
    confirmStudentAction(&m_screen,
        QStringLiteral("Supprimer la photo de ") + m_screen.displayName(student) + QStringLiteral(" ?"),
        message,
        QStringLiteral("Supprimer la photo"),
        QStringLiteral("students.detail.photo-remove-confirm"),
        [this, id = student.id]() {
            if (m_context.access->canEditShared(kStudents, id)) {
                runPhotoRemoval(id);
            }
        });
}

QCoro::Task<> StudentRecordActions::runPhotoRemoval(QString studentId)
{
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    std::optional<QString> failure;
    try {
        co_await m_context.students->recordStore().removePhoto(studentId);
    } catch (const std::exception& error) {
        failure = AppError::messageOf(error);
    }
    // Success needs no message, and a failure has nowhere to appear once the screen is gone.
    if (!failure || !ticket.ownerAlive()) {
        co_return;
    }
    MessageBoxes::Request request;
    request.title = QStringLiteral("La photo n'a pas pu être supprimée");
    request.message = *failure;
    request.buttons = { { QStringLiteral("OK"), QMessageBox::RejectRole } };
    request.icon = QMessageBox::Warning;
    // There is a single button and nothing to decide, so the callback ignores the answer.
    MessageBoxes::open(&m_screen, request, [](QMessageBox::ButtonRole) {});
}

// Saves the chosen outcome together with the comment now in the field, for the year shown. A
// comment of blanks is sent as no value, while "  Bien  " is sent as "Bien".
void StudentRecordActions::setOutcome(EnrollmentOutcome outcome)
{
    const std::optional<QString> year = m_screen.shownYearId();
    if (!year) {
        return;
    }
    const QString trimmed = m_screen.outcome()->comment().trimmed();
    runOutcome(m_screen.studentId(),
        *year,
        outcome,
        trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed),
        false,
        QStringLiteral("Résultat non enregistré : "));
}

// The counterpart of setOutcome(): the outcome is the one the model holds for that year, and
// `keepDate` is true. A cleared field is sent as an empty string rather than as no value, so the
// two cases stay distinct for the store.
void StudentRecordActions::submitComment()
{
    const std::optional<QString> year = m_screen.shownYearId();
    if (!year) {
        return;
    }
    const QString trimmed = m_screen.outcome()->comment().trimmed();
    runOutcome(m_screen.studentId(),
        *year,
        m_context.students->outcome(m_screen.studentId(), year),
        trimmed,
        true,
        QStringLiteral("Commentaire non enregistré : "));
}

// Shared by both ways of saving an outcome; `failureText` is the beginning of the message, to
// which the error is added.
QCoro::Task<> StudentRecordActions::runOutcome(QString studentId,
    QString yearId,
    EnrollmentOutcome outcome,
    std::optional<QString> comment,
    bool keepDate,
    QString failureText)
{
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    std::optional<QString> failure;
    // The record may close while the write runs: the store is reached without it.
    const QPointer<StudentsViewModel> students(m_context.students);
    try {
        // The store takes a list of students; here it holds just one.
        co_await students->recordStore().setOutcome(outcome, { studentId }, comment, keepDate, yearId);
        if (students) {
            co_await students->loadStudents();
        }
    } catch (const std::exception& error) {
        failure = AppError::messageOf(error);
    }
    if (failure && ticket.ownerAlive()) {
        m_screen.failure().setMessage(failureText + *failure);
    }
}

void StudentRecordActions::activatePath()
{
    const std::optional<QString> year = m_screen.shownYearId();
    if (!year || !canEdit()) {
        return;
    }
    // The inputs are gathered before the write, while the screen still has its student; the
    // coroutine could not ask for them later.
    if (const std::optional<PathEditorView::Inputs> inputs = pathInputs(*year)) {
        runActivatePath(m_context, &m_screen, m_screen.window(), *inputs);
    }
}

// The record may be gone by the end of the write (another student chosen, the
// window closed): the editor opens over the window all the same, and only a failure
// needs the record.
QCoro::Task<> StudentRecordActions::runActivatePath(StudentRecordContext context,
    QPointer<StudentDetailView> screen,
    QPointer<QWidget> window,
    PathEditorView::Inputs inputs)
{
    // From here on the code uses the parameters and locals alone, which keeps it valid after the
    // record and its actions are deleted. The model, screen and window are held by QPointers that
    // turn null with their objects.
    const QPointer<StudentsViewModel> students(context.students);
    std::optional<QString> failure;
    try {
        // The group returned by the activation is kept in the coroutine's own copy of the inputs
        // and handed to the editor with them.
        inputs.groupBeforeActivation = co_await students->recordStore().activatePAE(inputs.studentId, inputs.yearId);
    } catch (const std::exception& error) {
        failure = AppError::messageOf(error);
    }
    if (failure) {
        if (screen) {
            screen->failure().setMessage(QStringLiteral("PAE non activé : ") + *failure);
        }
        co_return;
    }
    // Without an enrolment in that year (gone since the record was drawn) there is no
    // path to edit: the reload has taken the button away.
    if (!window || !students || !students->isEnrolled(inputs.studentId, inputs.yearId)) {
        co_return;
    }
    // The group is read again because the value gathered before the activation may no longer be
    // current.
    inputs.studentGroup = students->classGroup(inputs.studentId, inputs.yearId);
    // The window is the parent, not the record, so the editor stays open when the record is
    // replaced.
    auto* editor = new PathEditorView(context, inputs, window);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->open();
}

QString StudentRecordActions::emptyPathMessage(const std::optional<Gender>& gender)
{
    return StudentTexts::byGender(gender,
        QStringLiteral("Cet étudiant ne suit aucun cours dans son parcours."),
        QStringLiteral("Cette étudiante ne suit aucun cours dans son parcours."),
        QStringLiteral("Cet·te étudiant·e ne suit aucun cours dans son parcours."));
}

// Opens the editor on the path as it is, without a write. The window is the parent here too, and
// nothing opens without a year or a student.
void StudentRecordActions::openPathEditor()
{
    const std::optional<QString> year = m_screen.shownYearId();
    if (!year) {
        return;
    }
    if (const std::optional<PathEditorView::Inputs> inputs = pathInputs(*year)) {
        auto* editor = new PathEditorView(m_context, *inputs, m_screen.window());
        editor->setAttribute(Qt::WA_DeleteOnClose);
        editor->open();
    }
}

// Takes a snapshot of what the editor needs for one year, or gives nothing without a student.
// `groupBeforeActivation` is not set here; runActivatePath() fills it after the write.
std::optional<PathEditorView::Inputs> StudentRecordActions::pathInputs(const QString& yearId) const
{
    const std::optional<Student> s = m_screen.student();
    if (!s) {
        return std::nullopt;
    }
    PathEditorView::Inputs inputs;
    inputs.studentId = s->id;
    inputs.yearId = yearId;
    inputs.studentGroup = m_context.students->classGroup(s->id, yearId);
    inputs.studentName = m_screen.displayName(*s);
    inputs.emptyPathMessage = emptyPathMessage(s->gender);
    return inputs;
}

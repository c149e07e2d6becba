/*
 * Opens the two teacher sheets and carries out what they submit as coroutines on the store. On
 * failure the sheet shows the message and isn't accepted; on success it is accepted. Sheets delete
 * themselves when closed, so the coroutines hold them by QPointer and test it after waiting, while
 * the store and the access rights are held by plain pointer and must outlive the writes.
 */
#include "views/teachers/TeacherSheets.h"

#include <qcoro/qcorotask.h>

#include <QPointer>

#include "platform/AppError.h"
#include "services/access/EditAccess.h"
#include "services/teachers/TeachersViewModel.h"
#include "views/teachers/MarkInactiveSheet.h"
#include "views/teachers/TeacherFormView.h"

namespace {

// The store work of one save; the sheet may be closed meanwhile, the writes go on.
QCoro::Task<> saveForm(QPointer<TeacherFormView> form,
    TeachersViewModel* store,
    std::optional<Teacher> teacher,
    TeacherDraft draft,
    std::function<void(const Teacher&)> created)
{
    try {
        if (teacher) {
            co_await store->updateTeacher(*teacher, draft.firstName, draft.lastName, draft.email);
        } else {
            const Teacher made = co_await store->createTeacher(draft.firstName, draft.lastName, draft.email);
            // Kept because the photo step below needs the new teacher's id.
            teacher = made;
            if (form) {
                form->createdAs(made);
            }
            if (created) {
                created(made);
            }
        }
    } catch (const std::exception& error) {
        if (form) {
            form->showError(AppError::messageOf(error));
        }
        co_return;
    }
    // The photo comes second and has its own try: the names are already saved when it fails, so
    // the message speaks of the photo alone and the sheet stays open for another attempt.
    if (draft.photoFile) {
        try {
            co_await store->setPhoto(teacher->id, *draft.photoFile);
        } catch (const std::exception& error) {
            if (form) {
                form->showError(QStringLiteral("Photo non enregistrée : ") + AppError::messageOf(error));
            }
            co_return;
        }
        if (form) {
            form->photoStored();
        }
    }
    if (form) {
        form->accept();
    }
}

QCoro::Task<> markInactive(
    QPointer<MarkInactiveSheet> sheet, TeachersViewModel* store, EditAccess* access, Teacher teacher, QString day)
{
    try {
        co_await store->setInactive(teacher, day);
    } catch (const std::exception& error) {
        if (sheet) {
            sheet->showFailure(AppError::messageOf(error));
        }
        co_return;
    }
    // Reached only after a successful write, and run even if the sheet has been closed, since the
    // rights depend on the store and not on the sheet.
    co_await access->refresh();
    if (sheet) {
        sheet->accept();
    }
}

} // namespace

namespace TeacherSheets {

TeacherFormView* openForm(QWidget* parent,
    const std::optional<Teacher>& editing,
    TeachersViewModel& store,
    EditAccess& access,
    Settings& settings,
    std::function<void(const Teacher&)> created)
{
    TeachersViewModel* storePointer = &store;
    auto* form = new TeacherFormView(
        editing, [storePointer]() { return storePointer->currentTeacherId(); }, access, settings, parent);
    form->setAttribute(Qt::WA_DeleteOnClose);
    // form->teacher() is read at each submission. If a first save creates the teacher but its
    // photo fails, the second finds a teacher there and takes the update branch.
    QObject::connect(form, &TeacherFormView::submitted, form, [form, storePointer, created](const TeacherDraft& draft) {
        saveForm(QPointer<TeacherFormView>(form), storePointer, form->teacher(), draft, created);
    });
    form->open();
    return form;
}

MarkInactiveSheet* openMarkInactive(
    QWidget* parent, const Teacher& teacher, TeachersViewModel& store, EditAccess& access, Settings& settings)
{
    auto* sheet = new MarkInactiveSheet(teacher, access, settings, parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    TeachersViewModel* storePointer = &store;
    EditAccess* accessPointer = &access;
    // With the sheet as context object, the connection ends when the sheet is destroyed, so the
    // captured raw pointer is valid whenever the lambda runs.
    QObject::connect(
        sheet, &MarkInactiveSheet::submitted, sheet, [sheet, storePointer, accessPointer](const QString& day) {
            markInactive(QPointer<MarkInactiveSheet>(sheet), storePointer, accessPointer, sheet->teacher(), day);
        });
    sheet->open();
    return sheet;
}

} // namespace TeacherSheets

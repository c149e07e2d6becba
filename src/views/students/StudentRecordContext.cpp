#include "views/students/StudentRecordContext.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>

#include "services/access/EditAccess.h"
#include "services/programme/ActiveOptions.h"
#include "services/students/StudentsViewModel.h"
#include "services/sync/SyncService.h"

StudentRecordContext StudentRecordContext::shared(
    StudentsViewModel& students, Settings& settings, CoursesViewModel* courses)
{
    StudentRecordContext context;
    context.students = &students;
    context.reads = StudentRecordReads(sharedQueue());
    context.access = &EditAccess::shared();
    context.options = &ActiveOptions::shared();
    context.settings = &settings;
    context.years = &students.years();
    context.courses = courses;
    context.sync = &SyncService::shared();
    return context;
}

std::optional<QString> StudentRecordContext::pickFile(
    QWidget* parent, const QString& title, const QString& filter) const
{
    if (chooseFile) {
        return chooseFile(parent, title, filter);
    }
    const QString file = QFileDialog::getOpenFileName(parent, title, QString(), filter);
    if (file.isEmpty()) {
        return std::nullopt;
    }
    return file;
}

void StudentRecordContext::open(const QString& path) const
{
    if (openFile) {
        openFile(path);
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

#include "views/students/StudentRecordContext.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>

#include "services/students/StudentsViewModel.h"

StudentRecordContext StudentRecordContext::over(StudentsViewModel& students,
    Settings& settings,
    CoursesViewModel* courses,
    StudentRecordReads reads,
    EditAccess& access,
    ActiveOptions& options,
    SyncService* sync)
{
    StudentRecordContext context;
    context.students = &students;
    context.reads = std::move(reads);
    context.access = &access;
    context.options = &options;
    context.settings = &settings;
    context.years = &students.years();
    context.courses = courses;
    context.sync = sync;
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

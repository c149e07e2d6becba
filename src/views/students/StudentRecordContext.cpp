/*
 * Gathers the stores and services the student record works with into one value, and lets that
 * value pick or open a file, trying a replaceable hook first and the desktop otherwise.
 */
#include "views/students/StudentRecordContext.h"

#include <QDesktopServices>
#include <QUrl>

#include "services/students/StudentsViewModel.h"
#include "views/widgets/FileDialogs.h"

StudentRecordContext StudentRecordContext::over(StudentsViewModel& students,
    Settings& settings,
    CoursesViewModel* courses,
    StudentRecordReads reads,
    EditAccess& access,
    ActiveOptions& options,
    SyncService* sync)
{
    // linkSheet and both hooks stay empty here; a caller that wants them sets them on the returned
    // value.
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
    FileDialogs::Options options;
    options.title = title;
    // "PDF (*.pdf);;Images (*.png)" becomes two filters; an empty string becomes none.
    options.filters = filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    const std::optional<QString> file = FileDialogs::choose(parent, FileDialogs::Kind::OpenFile, options);
    // An empty path counts as cancelled here, while the hook's answer is passed on unchanged.
    if (!file || file->isEmpty()) {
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

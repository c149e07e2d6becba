#pragma once

#include <functional>
#include <optional>

#include <QString>

#include "services/exports/StudentRecordReads.h"
#include "views/lists/BulkActionPresentation.h"

class ActiveOptions;
class CoursesViewModel;
class EditAccess;
class QWidget;
class Settings;
class StudentsViewModel;
class SyncService;
class YearService;

// What the student record and its tabs work with. The stores and services must
// outlive every screen built over them; the two desktop hooks are replaced in tests.
struct StudentRecordContext
{
    StudentsViewModel* students = nullptr;
    StudentRecordReads reads; // the database reads of the attendance and grades tabs
    EditAccess* access = nullptr;
    ActiveOptions* options = nullptr;
    Settings* settings = nullptr;
    YearService* years = nullptr;
    CoursesViewModel* courses = nullptr; // optional: the annual-path counts of the header
    // Optional: the note shown before a portrait is removed, and the list's synchronised
    // mode and user (none: not synchronised, no teacher known).
    SyncService* sync = nullptr;
    // The sheet that links local-only students to the server, offered in synchronised
    // mode by the bulk menu and the record's header (none: not offered).
    BulkActionPresentation::LinkSheetFactory linkSheet;

    // A modal file panel; none when cancelled. Empty: the platform's panel.
    std::function<std::optional<QString>(QWidget* parent, const QString& title, const QString& filter)> chooseFile;
    // Hands a local file to the desktop. Empty: QDesktopServices::openUrl(QUrl::fromLocalFile).
    std::function<void(const QString& path)> openFile;

    // The context over the caller's stores and services; the years are the students store's.
    static StudentRecordContext over(StudentsViewModel& students,
        Settings& settings,
        CoursesViewModel* courses,
        StudentRecordReads reads,
        EditAccess& access,
        ActiveOptions& options,
        SyncService* sync);

    std::optional<QString> pickFile(QWidget* parent, const QString& title, const QString& filter) const;
    void open(const QString& path) const;
};

#pragma once

#include <functional>
#include <optional>

#include "models/teachers/Teacher.h"

class EditAccess;
class MarkInactiveSheet;
class QWidget;
class Settings;
class TeacherFormView;
class TeachersViewModel;

// Opens the teacher sheets over `parent` (window-modal, deleted when closed) and
// saves what they hand back through the teachers store.
namespace TeacherSheets {

// Create (no teacher) or edit. The store's reload shows the result; `created` is told
// of a new teacher once the store holds it, also when the sheet was closed meanwhile.
TeacherFormView* openForm(QWidget* parent,
    const std::optional<Teacher>& editing,
    TeachersViewModel& store,
    EditAccess& access,
    Settings& settings,
    std::function<void(const Teacher&)> created = {});

// Marks the teacher inactive from the chosen day, then rebuilds the edit rights.
MarkInactiveSheet* openMarkInactive(
    QWidget* parent, const Teacher& teacher, TeachersViewModel& store, EditAccess& access, Settings& settings);

} // namespace TeacherSheets

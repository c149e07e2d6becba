#pragma once

#include <functional>
#include <optional>

#include <QSet>
#include <QString>

#include "models/students/Student.h"
#include "views/lists/BulkMenuPart.h"

class ActiveOptions;
class BulkActionState;
class QMenu;
class StudentsViewModel;

// The actions over chosen students: edit or duplicate one, set the group, outcome or
// option of all, link local-only students to the server, archive, re-activate or
// delete. Holds no state: confirmations, reports and link requests go to `bulk`.
namespace StudentBulkMenu {

struct Inputs
{
    QSet<QString> ids;
    BulkActionState* bulk = nullptr;
    StudentsViewModel* store = nullptr;
    ActiveOptions* options = nullptr;
    std::function<void(const Student&)> onEdit; // absent: no single-student entries
    std::function<void(const Student&)> onDuplicate; // absent: no duplicate entry
    BulkMenuPart part = BulkMenuPart::All;
    // The shared-record edit check for table "students" (record id, or none to create).
    std::function<bool(const std::optional<QString>&)> canEditStudents;
    bool synchronised = false;
};

// Adds the entries to `menu`; nothing when no chosen student is listed or one may
// not be edited. Returns whether anything was added.
bool populate(QMenu& menu, const Inputs& inputs);

} // namespace StudentBulkMenu

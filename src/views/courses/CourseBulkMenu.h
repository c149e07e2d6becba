#pragma once

#include <functional>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include "models/courses/Course.h"
#include "models/teachers/Teacher.h"
#include "services/courses/CoursesViewModel.h"
#include "views/lists/BulkMenuPart.h"

class BulkActionState;
class QMenu;

// The actions on the courses selected in the courses list. Only the selected courses
// that the list holds count: a selected id the store does not list (hidden by the
// option filter) is neither counted, nor checked, nor acted on.
class CourseBulkMenu
{
public:
    struct Inputs
    {
        QSet<QString> ids; // the selection
        BulkMenuPart part = BulkMenuPart::All;
        std::function<void(const Course&)> onEdit;
        std::function<void(const Course&)> onDuplicate;
        QList<Teacher> teachers; // every teacher, by last then first name
        RoomChoices rooms;
        bool synchronised = false;
    };

    enum class TeacherState {
        Off,
        Mixed,
        On,
    };

    // The store's courses among `ids`, in the store's order.
    static QList<Course> listedCourses(const CoursesViewModel& store, const QSet<QString>& ids);
    // Every listed course may be edited (true for none).
    static bool canEdit(const CoursesViewModel& store, const QList<Course>& listed);
    static TeacherState teacherState(
        const QHash<QString, QSet<QString>>& coursesByTeacher, const QString& teacherId, const QSet<QString>& ids);
    // "Supprimer « Dessin » ?" or "Supprimer 3 cours ?".
    static QString deletionTitle(const QList<Course>& listed);

    // Adds the entries to `menu`; adds nothing when no listed course may be edited.
    static void populate(QMenu* menu, CoursesViewModel& store, BulkActionState& bulk, const Inputs& inputs);
};

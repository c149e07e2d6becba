/*
 * Fills a menu with the actions offered on the selected courses and runs the one chosen. The
 * selection is first cut down to the courses the store lists, and nothing is added unless all of
 * these may be edited. Edits pass as closures to the bulk state's run, which gets a coroutine that
 * calls the bulk store. A deletion takes a longer path: its impact is loaded, a confirmation is
 * set on the bulk state, and the rights are checked again when the user confirms. The closures
 * hold copies of the ids, so a later change of the selection does not alter what an open menu acts
 * on.
 */
#include "views/courses/CourseBulkMenu.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>
#include <QWidgetAction>

#include "services/access/EditAccess.h"
#include "views/lists/BulkActionState.h"
#include "views/lists/BulkText.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/style/IndicatorStyle.h"
#include "views/widgets/ColorPaletteMenu.h"
#include "views/widgets/TestId.h"

namespace {

// The property populate sets on an action and drawControl reads back; both must use this one name,
// or the entry loses its red text.
const char* const kDestructive = "destructive";

// Draws the entries of a menu marked destructive (their action's "destructive"
// property) with red text, as a destructive entry reads; the rest as the style does.
class DestructiveEntries : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    void drawControl(
        ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const override
    {
        // Both casts give null for another kind of widget or option, and the call then falls
        // through to the plain drawing at the end.
        const auto* menu = qobject_cast<const QMenu*>(widget);
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element == CE_MenuItem && menu && item) {
            // The style option does not say which action it draws, so the action is found by its
            // position: the one under the centre of the entry's rectangle.
            QAction* action = menu->actionAt(item->rect.center());
            // A disabled entry is left to the style, so that it keeps its greyed look instead of
            // turning red.
            if (action && action->property(kDestructive).toBool() && action->isEnabled()) {
                // The option is const and belongs to the caller, so the colours are changed on a
                // copy.
                QStyleOptionMenuItem red(*item);
                const QColor colour = Colours::named(Colours::Named::Red, item->palette);
                // Styles differ in the palette role they take for the text of a menu entry, and a
                // hovered entry may use HighlightedText; all four are set so that the text stays
                // red in either state.
                red.palette.setColor(QPalette::ButtonText, colour);
                red.palette.setColor(QPalette::WindowText, colour);
                red.palette.setColor(QPalette::Text, colour);
                red.palette.setColor(QPalette::HighlightedText, colour);
                QProxyStyle::drawControl(element, &red, painter, widget);
                return;
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

// A copy of the application's style, its own proxy included, for a proxy to draw on
// (a proxy owns its base: the application's instance cannot be it).
QStyle* applicationStyleCopy()
{
    QStyle* app = QApplication::style();
    // An IndicatorStyle is itself a proxy, so the copy is made in two layers: a new IndicatorStyle
    // over a style with the name of the present base. Creating from the application style's own
    // name would lose that layer.
    if (const auto* indicator = qobject_cast<const IndicatorStyle*>(app)) {
        return new IndicatorStyle(indicator->baseStyle()->name());
    }
    return QStyleFactory::create(app->name());
}

// A name as written: an "&" in it is no mnemonic.
QString asWritten(QString name)
{
    // Qt menus and check boxes take a single "&" as the mark of a shortcut letter and draw "&&" as
    // one "&": "Arts & Lettres" is passed as "Arts && Lettres" and reads as written.
    return name.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// A teacher who teaches some of the courses: a partially checked box in the menu.
// Choosing it adds the teacher to all of them; the menus close as after any entry.
QWidgetAction* mixedEntry(QMenu* menu, const QString& name, const QString& testId)
{
    // A plain checkable action knows only on and off, hence a widget action holding a real check
    // box. The action owns the holder once it is set as its default widget.
    auto* action = new QWidgetAction(menu);
    action->setText(asWritten(name));
    action->setObjectName(testId);
    auto* holder = new QWidget(menu);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(6, 3, 12, 3);
    auto* box = new QCheckBox(asWritten(name), holder);
    box->setObjectName(testId + QStringLiteral(".box"));
    box->setTristate(true);
    box->setCheckState(Qt::PartiallyChecked);
    row->addWidget(box);
    action->setDefaultWidget(holder);
    QObject::connect(box, &QCheckBox::clicked, action, [action, box]() {
        // A click moves a tristate box on to its next state. It is put back to partial at once,
        // since the entry shows what the store holds and not what was clicked.
        box->setCheckState(Qt::PartiallyChecked);
        // A click inside an embedded widget does not close the menu by itself. The walk goes from
        // the box through its holder to the submenu and on to the menu that opened it, hiding each
        // menu it meets.
        for (QWidget* up = box->parentWidget(); up; up = up->parentWidget()) {
            if (auto* shown = qobject_cast<QMenu*>(up)) {
                shown->hide();
            }
        }
        // Triggered by hand because the box took the click; the caller listens to the action, as
        // it does for an ordinary entry.
        action->trigger();
    });
    menu->addAction(action);
    return action;
}

QSet<QString> idsOf(const QList<Course>& courses)
{
    // Ids taken from listed courses leave out a selected id the store does not list, which is why
    // the menu's closures use this set and not the raw selection.
    QSet<QString> ids;
    for (const Course& c : courses) {
        ids.insert(c.id);
    }
    return ids;
}

QAction* addEntry(QMenu* menu, const QString& text, const QString& icon, const QString& testId)
{
    // The text is escaped here, so callers pass names as they are. An empty icon name leaves the
    // entry without an icon.
    QAction* action = menu->addAction(asWritten(text));
    if (!icon.isEmpty()) {
        action->setIcon(Icons::icon(icon));
    }
    action->setObjectName(testId);
    return action;
}

QCoro::Task<std::optional<QString>> runUpdate(
    CoursesViewModel* store, QSet<QString> ids, CourseBulkStore::Column column, std::optional<QString> value)
{
    // The parameters are taken by value, so the coroutine keeps its own ids and value while it
    // waits, even if the closure that started it is gone. The result is empty on success; an
    // exception from the store passes on to whoever awaits this.
    co_await store->bulk().updateCourses(ids, column, value);
    co_return std::optional<QString>();
}

QCoro::Task<std::optional<QString>> runTeacher(CoursesViewModel* store, QString teacherId, QSet<QString> ids, bool add)
{
    if (add) {
        co_await store->bulk().addTeacher(teacherId, ids);
    } else {
        co_await store->bulk().removeTeacher(teacherId, ids);
    }
    // Refreshed after the change has finished, for a refresh started earlier could still read the
    // rights as they were before it.
    co_await store->access().refresh();
    co_return std::optional<QString>();
}

// The rights may have changed since the confirmation was shown.
QCoro::Task<> deleteListed(CoursesViewModel* store, QSet<QString> ids)
{
    // Listed again from the store at the moment of confirming: a course that has left the list
    // since then is dropped, and the rest must all still be editable. The empty case is tested
    // apart because canEdit is true for an empty list.
    const QList<Course> listed = CourseBulkMenu::listedCourses(*store, ids);
    if (listed.isEmpty() || !CourseBulkMenu::canEdit(*store, listed)) {
        co_return;
    }
    co_await store->bulk().deleteCourses(idsOf(listed));
}

QCoro::Task<> confirmDeletion(QPointer<CoursesViewModel> store, QPointer<BulkActionState> bulk, QSet<QString> ids)
{
    QStringList pieces;
    try {
        // What else would be deleted is loaded before the user is asked, so that the confirmation
        // can name it.
        pieces = co_await store->bulk().deletionImpact(ids);
    } catch (...) {
        // If the impact cannot be loaded, no confirmation is shown and therefore nothing is
        // deleted.
        co_return;
    }
    // Either object may have been destroyed during the wait, so both are tested before they are
    // used again.
    if (!store || !bulk) {
        co_return;
    }
    // Counted from the list as it stands after the wait: with three courses chosen and one gone
    // meanwhile, the title says 2.
    const QString title = CourseBulkMenu::deletionTitle(CourseBulkMenu::listedCourses(*store, ids));
    CoursesViewModel* s = store.data();
    bulk->setConfirmation(BulkActionState::makeConfirmation(
        title, BulkText::alsoDeletes(pieces), QStringLiteral("Supprimer"), [s, ids]() {
            return deleteListed(s, ids);
        }));
}

} // namespace

QList<Course> CourseBulkMenu::listedCourses(const CoursesViewModel& store, const QSet<QString>& ids)
{
    // Walks the store's courses rather than the ids, which gives the store's order and skips ids
    // it does not list.
    QList<Course> out;
    for (const Course& course : store.courses()) {
        if (ids.contains(course.id)) {
            out.append(course);
        }
    }
    return out;
}

bool CourseBulkMenu::canEdit(const CoursesViewModel& store, const QList<Course>& listed)
{
    // One course without the right is enough to refuse the whole selection. An empty list passes,
    // so callers test for it first.
    return std::all_of(listed.begin(), listed.end(), [&](const Course& c) {
        return store.access().canEditShared(QStringLiteral("courses"), c.id);
    });
}

CourseBulkMenu::TeacherState CourseBulkMenu::teacherState(
    const QHash<QString, QSet<QString>>& coursesByTeacher, const QString& teacherId, const QSet<QString>& ids)
{
    // A teacher missing from the hash gives an empty set and so ends as Off.
    const QSet<QString> taught = coursesByTeacher.value(teacherId);
    qsizetype n = 0;
    for (const QString& id : ids) {
        n += taught.contains(id) ? 1 : 0;
    }
    // Counts only the selected courses: for ids a, b, c and a teacher of a, c and x, n is 2 out of
    // 3, which is Mixed; x plays no part. Zero is tested first so that an empty selection gives
    // Off, not On through 0 == 0.
    if (n == 0) {
        return TeacherState::Off;
    }
    return n == ids.size() ? TeacherState::On : TeacherState::Mixed;
}

QString CourseBulkMenu::deletionTitle(const QList<Course>& listed)
{
    // A single course is named and several are counted.
    if (listed.size() == 1) {
        return QStringLiteral("Supprimer « %1 » ?").arg(listed.first().name);
    }
    return QStringLiteral("Supprimer %1 cours ?").arg(listed.size());
}

void CourseBulkMenu::populate(QMenu* menu, CoursesViewModel& store, BulkActionState& bulk, const Inputs& inputs)
{
    const QList<Course> listed = listedCourses(store, inputs.ids);
    if (listed.isEmpty() || !canEdit(store, listed)) {
        return;
    }
    const QSet<QString> ids = idsOf(listed);
    // The part chooses the halves of the menu: Edits leaves out the deletion, Record leaves out
    // everything but the deletion, and All holds both with separators between the groups.
    const bool edits = inputs.part != BulkMenuPart::Record;
    CoursesViewModel* s = &store;
    BulkActionState* b = &bulk;
    // The inputs are only a reference and may be gone when an entry is chosen, so the closure
    // copies the ids. It hands run a function that creates the coroutine, so no update starts
    // before run calls it.
    const auto update = [s, b, ids](CourseBulkStore::Column column, std::optional<QString> value) {
        b->run([s, ids, column, value]() { return runUpdate(s, ids, column, value); });
    };

    if (edits) {
        // Editing and duplicating open on one course, so they need a selection of exactly one
        // listed course and a callback to receive it. The course is copied into the closures.
        if (listed.size() == 1 && inputs.onEdit) {
            const Course course = listed.first();
            auto onEdit = inputs.onEdit;
            QObject::connect(
                addEntry(
                    menu, QStringLiteral("Modifier…"), QStringLiteral("pencil"), QStringLiteral("courses.bulk.edit")),
                &QAction::triggered,
                menu,
                [onEdit, course]() { onEdit(course); });
            // The right is asked here without a course id, unlike in canEdit, which asks for each
            // listed course.
            if (inputs.onDuplicate && store.access().canEditShared(QStringLiteral("courses"))) {
                auto onDuplicate = inputs.onDuplicate;
                QObject::connect(addEntry(menu,
                                     QStringLiteral("Dupliquer"),
                                     QStringLiteral("doc.on.doc"),
                                     QStringLiteral("courses.bulk.duplicate")),
                    &QAction::triggered,
                    menu,
                    [onDuplicate, course]() { onDuplicate(course); });
            }
            menu->addSeparator();
        }

        auto* colours = new ColorPaletteMenu(QStringLiteral("courses.bulk.color"), menu);
        colours->setTitle(QStringLiteral("Couleur"));
        colours->menuAction()->setObjectName(QStringLiteral("courses.bulk.color"));
        // The menu is the context of this and the other connections, so they end with it.
        QObject::connect(colours, &ColorPaletteMenu::picked, menu, [update](const QString& hex) {
            update(CourseBulkStore::Column::Color, hex);
        });
        menu->addMenu(colours);

        QMenu* rooms = menu->addMenu(QStringLiteral("Local habituel"));
        rooms->menuAction()->setObjectName(QStringLiteral("courses.bulk.room"));
        // No value at all, rather than an empty text, is what clears the usual room.
        QObject::connect(addEntry(rooms, QStringLiteral("Aucun"), {}, QStringLiteral("courses.bulk.room.none")),
            &QAction::triggered,
            menu,
            [update]() { update(CourseBulkStore::Column::Room, std::nullopt); });
        // Rooms are grouped under their building. A building with no room offered for courses gets
        // no heading, and a room whose building is not in the list does not appear.
        for (const Building& building : inputs.rooms.buildings) {
            QList<Room> offered;
            for (const Room& room : inputs.rooms.rooms) {
                if (room.buildingId == building.id && room.offeredForCourses) {
                    offered.append(room);
                }
            }
            if (offered.isEmpty()) {
                continue;
            }
            rooms->addSection(building.label());
            for (const Room& room : offered) {
                const QString roomId = room.id;
                QObject::connect(
                    addEntry(rooms, room.name, {}, TestId::id({ QStringLiteral("courses.bulk.room"), roomId })),
                    &QAction::triggered,
                    menu,
                    [update, roomId]() { update(CourseBulkStore::Column::Room, roomId); });
            }
        }

        QMenu* teachers = menu->addMenu(QStringLiteral("Enseignants"));
        teachers->menuAction()->setObjectName(QStringLiteral("courses.bulk.teachers"));
        for (const Teacher& teacher : inputs.teachers) {
            if (teacher.isInactive()) {
                continue;
            }
            const QString name
                = Teacher::formatDisplayName(teacher.firstName, teacher.lastName, std::nullopt, store.settings());
            const QString testId = TestId::id({ QStringLiteral("courses.bulk.teacher"), teacher.id });
            // The state is read once, while the menu is filled; a menu left open does not follow
            // later changes of the teams.
            const TeacherState state = teacherState(store.courseIdsByTeacherId(), teacher.id, ids);
            const QString teacherId = teacher.id;
            if (state == TeacherState::Mixed) {
                // Chosen, a mixed entry adds the teacher to every course.
                QObject::connect(
                    mixedEntry(teachers, name, testId), &QAction::triggered, menu, [s, b, ids, teacherId]() {
                        b->run([s, teacherId, ids]() { return runTeacher(s, teacherId, ids, true); });
                    });
                continue;
            }
            QAction* entry = addEntry(teachers, name, {}, testId);
            entry->setCheckable(true);
            entry->setChecked(state == TeacherState::On);
            // Qt flips a checkable action before it emits triggered, so checked is the new state:
            // choosing a teacher who is Off passes true and adds, choosing one who is On passes
            // false and removes.
            QObject::connect(entry, &QAction::triggered, menu, [s, b, ids, teacherId](bool checked) {
                b->run([s, teacherId, ids, checked]() { return runTeacher(s, teacherId, ids, checked); });
            });
        }

        QMenu* types = menu->addMenu(QStringLiteral("Type"));
        types->menuAction()->setObjectName(QStringLiteral("courses.bulk.type"));
        for (const auto& [type, raw] : EnumTexts<CourseType>::all()) {
            // The menu shows the label, while the store receives the raw text, copied here for the
            // closure.
            const QString value = raw;
            QObject::connect(addEntry(types, label(type), {}, TestId::id({ QStringLiteral("courses.bulk.type"), raw })),
                &QAction::triggered,
                menu,
                [update, value]() { update(CourseBulkStore::Column::Type, value); });
        }

        const QSet<QString>& local = store.localOnlyCourseIds();
        // Offered only when every listed course is known to this computer alone; one course that
        // is not local-only removes the entry. The list is not empty at this point, so all_of
        // cannot pass for want of courses.
        const bool canLink = inputs.synchronised
            && std::all_of(listed.begin(), listed.end(), [&](const Course& c) { return local.contains(c.id); });
        if (canLink) {
            if (inputs.part == BulkMenuPart::All) {
                menu->addSeparator();
            }
            QObject::connect(addEntry(menu,
                                 QStringLiteral("Rattacher au serveur…"),
                                 QStringLiteral("link"),
                                 QStringLiteral("sync.link.bulk.courses")),
                &QAction::triggered,
                menu,
                [b, ids]() {
                    QSet<QString> selection;
                    for (const QString& id : ids) {
                        // The link request takes ids prefixed with their table: a course c1
                        // becomes "courses:c1".
                        selection.insert(QStringLiteral("courses:") + id);
                    }
                    b->setLinkRequest(BulkActionState::makeLinkRequest(selection));
                });
        }
    }
    if (inputs.part != BulkMenuPart::Edits) {
        if (inputs.part == BulkMenuPart::All) {
            menu->addSeparator();
        }
        // The deletion waits for its impact before it touches the store and the bulk state again,
        // so it gets pointers that turn null if either is destroyed meanwhile.
        QPointer<CoursesViewModel> storeRef(s);
        QPointer<BulkActionState> bulkRef(b);
        QAction* remove
            = addEntry(menu, QStringLiteral("Supprimer…"), QString(), QStringLiteral("courses.bulk.delete"));
        // A destructive entry: its symbol and its text in red.
        remove->setIcon(Icons::drawn(QStringLiteral("trash"), Colours::named(Colours::Named::Red)));
        // Read by DestructiveEntries when the menu is painted.
        remove->setProperty(kDestructive, true);
        // One style for every such menu, over the application's style, kept for the
        // application's lifetime: a menu never owns the style it draws with.
        static QPointer<DestructiveEntries> destructive;
        // Remembers which application style the copy was made from. When the application changes
        // its style, a new proxy is built; the earlier one stays a child of qApp, so menus still
        // drawing with it keep a valid style.
        static QPointer<QStyle> madeOver;
        if (!destructive || madeOver != QApplication::style()) {
            destructive = new DestructiveEntries(applicationStyleCopy());
            destructive->setParent(qApp);
            madeOver = QApplication::style();
        }
        // A menu that is filled again already has the style, and setting it anew would only make
        // Qt polish the menu once more.
        if (menu->style() != destructive.data()) {
            menu->setStyle(destructive);
        }
        // The returned task is not kept: a QCoro task starts at once and runs on without its
        // handle.
        QObject::connect(
            remove, &QAction::triggered, menu, [storeRef, bulkRef, ids]() { confirmDeletion(storeRef, bulkRef, ids); });
    }
}

/*
 * Exercises the rooms section as widgets: the building, room and equipment forms, the room picker,
 * the list, the two detail panes and the import of a rooms file. RoomsFixture provides the
 * database, the store, the edit right and the importer; SetUp adds two buildings, two rooms and a
 * projector, and puts plain pointers to the services in a context for the views. Rows changed by
 * SQL reach the store only through a new load, which a test awaits before building its view. What
 * a form or pane writes arrives later, so tests wait on the store or the database. A second
 * EditAccess stands for a user without the right to edit.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeWidget>

#include "services/rooms/RoomsFixture.h"
#include "support/TestSupport.h"
#include "views/rooms/BuildingFormView.h"
#include "views/rooms/EquipmentDetailView.h"
#include "views/rooms/EquipmentFormView.h"
#include "views/rooms/RoomDetailView.h"
#include "views/rooms/RoomFormView.h"
#include "views/rooms/RoomsFileSection.h"
#include "views/rooms/RoomsView.h"
#include "views/style/Colours.h"
#include "views/widgets/FormFooter.h"
#include "views/widgets/GrowingText.h"
#include "views/widgets/RoomPicker.h"
#include "views/widgets/TestId.h"

using TestSupport::waitUntil;

// Starts without the buildings and rooms of RoomsViewsTest, for the messages shown when there is
// no room.
class RoomsViewsEmptyTest : public RoomsFixture
{
};

class RoomsViewsTest : public RoomsFixture
{
protected:
    // Many expected texts and counts below come from these rows: A has two rooms, of which A1
    // holds the projector and A2 is closed to courses; B has none. The load comes after the rows,
    // so the store starts with them.
    void SetUp() override
    {
        RoomsFixture::SetUp();
        m_a = addBuilding(QStringLiteral("A"), QStringLiteral("Principal"), 0, QStringLiteral("Nord"));
        m_b = addBuilding(QStringLiteral("B"), QStringLiteral("Annexe"), 1);
        m_a1 = addRoom(m_a, QStringLiteral("A1"), QStringLiteral("Amphi"), 0, QStringLiteral("Auditoire"), 120);
        m_a2 = addRoom(m_a, QStringLiteral("A2"), QStringLiteral("Réserve"));
        // The picker test relies on this closed room, and the marks test expects its sign in the
        // list.
        exec(QStringLiteral("UPDATE rooms SET offered_for_courses = 0 WHERE id = ?"), { m_a2 });
        m_item = addItem(QStringLiteral("Projecteur"), m_a1);
        TestSupport::await(m_store->load());
        // The context holds plain pointers to the fixture's objects, so a test that replaces one
        // has to set its pointer again.
        m_context.rooms = m_store.get();
        m_context.access = m_access.get();
        m_context.notifications = &m_notifications;
    }

    // Records a failure that names the missing child. ASSERT needs a function returning void, so
    // EXPECT is used here and the null pointer still goes back to the caller. A null name matches
    // any child of type T.
    template <typename T> static T* find(QWidget& parent, const QString& name)
    {
        T* child = parent.findChild<T*>(name);
        EXPECT_NE(child, nullptr) << name.toStdString();
        return child;
    }
    // Sends real key events, so the form reacts as it does to typing. The old text is removed by
    // its own key press because keyClicks sends nothing for an empty string; without it an empty
    // value would leave the previous one in place.
    static void type(QWidget& form, const QString& name, const QString& text)
    {
        QLineEdit* field = find<QLineEdit>(form, name);
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }

    RoomsContext m_context;
    QString m_a, m_b, m_a1, m_a2, m_item;
};

TEST_F(RoomsViewsTest, RoomFormChecksItsRequiredFieldsAndCapacity)
{
    RoomFormView form(*m_store, *m_access, std::nullopt, {});
    EXPECT_EQ(form.draft().buildingId, m_a); // the first building of the store
    // The capacity decides the warning, while saving also needs a name and a code. Blanks around a
    // value are accepted, a code made of blanks is not. An empty capacity is allowed, "-0" counts
    // as zero, and a negative, fractional or written-out number is refused.
    const struct
    {
        const char* name;
        const char* code;
        const char* capacity;
        bool warning;
        bool canSave;
    } cases[] = {
        { "", "C1", "", false, false },
        { "Salle", "   ", "", false, false },
        { " Salle ", "C1", "", false, true },
        { "Salle", "C1", " 20 ", false, true },
        { "Salle", "C1", "-0", false, true },
        { "Salle", "C1", "-1", true, false },
        { "Salle", "C1", "20.5", true, false },
        { "Salle", "C1", "vingt", true, false },
    };
    for (const auto& c : cases) {
        // The three fields are typed again for each case, so nothing is left over from the one
        // before.
        type(form, QStringLiteral("rooms.room-form.name"), QString::fromUtf8(c.name));
        type(form, QStringLiteral("rooms.room-form.code"), QString::fromUtf8(c.code));
        type(form, QStringLiteral("rooms.room-form.capacity"), QString::fromUtf8(c.capacity));
        // The form is never shown, and isVisible() would be false for its children whatever their
        // state; isHidden() tells whether the warning itself was hidden.
        EXPECT_EQ(!find<QLabel>(form, QStringLiteral("rooms.room-form.capacity-warning"))->isHidden(), c.warning)
            << c.capacity;
        EXPECT_EQ(form.canSave(), c.canSave) << c.name << "|" << c.code << "|" << c.capacity;
        EXPECT_EQ(find<QPushButton>(form, QStringLiteral("rooms.room-form.save"))->isEnabled(), c.canSave);
    }
    // The last case left "vingt" as the capacity; the code C1 is still there and is not typed
    // again.
    type(form, QStringLiteral("rooms.room-form.name"), QStringLiteral(" Salle "));
    type(form, QStringLiteral("rooms.room-form.capacity"), QStringLiteral(" 20 "));
    form.save();
    // Two rooms come from SetUp, so the new one makes three.
    ASSERT_TRUE(waitUntil([this]() { return m_store->rooms().size() == 3; }));
    const Room saved = *m_store->room(form.draft().id);
    EXPECT_EQ(saved.name, QStringLiteral(" Salle ")); // stored as typed
    // Unlike the name, the capacity is read as a number, and the blanks around it do not matter.
    EXPECT_EQ(saved.capacity, 20);
    // A type left empty is stored as no value, not as an empty text.
    EXPECT_EQ(saved.type, std::nullopt);

    // A code another room has: the database's refusal, the sheet stays open.
    RoomFormView again(*m_store, *m_access, std::nullopt, {});
    type(again, QStringLiteral("rooms.room-form.name"), QStringLiteral("Doublon"));
    type(again, QStringLiteral("rooms.room-form.code"), QStringLiteral("A1"));
    again.save();
    ASSERT_TRUE(waitUntil([&again]() { return !again.error().isEmpty(); }));
    // Only the beginning is compared: what follows in the parenthesis is the reason of the
    // refusal, not a text of the form.
    EXPECT_TRUE(
        again.error().startsWith(QStringLiteral("Enregistrement impossible — ce code est-il déjà utilisé ? (")));
    EXPECT_EQ(m_store->rooms().size(), 3);
}

TEST_F(RoomsViewsTest, BuildingAndItemFormsFollowTheirOwnRules)
{
    BuildingFormView building(*m_store, *m_access, std::nullopt);
    EXPECT_FALSE(building.canSave());
    type(building, QStringLiteral("rooms.building-form.code"), QStringLiteral("C"));
    // A code alone is not enough; the building needs a name too.
    EXPECT_FALSE(building.canSave());
    type(building, QStringLiteral("rooms.building-form.name"), QStringLiteral(" "));
    EXPECT_TRUE(building.canSave()); // not trimmed
    // The footer is found by its type, with no name given. A building that is not saved yet has
    // nothing to delete, so the button is absent rather than disabled.
    EXPECT_EQ(find<FormFooter>(building, QString())->deleteButton(), nullptr);

    // A fresh item with its room preset is new: no delete, saved with no record asked.
    Equipment fresh;
    fresh.roomId = m_a1;
    EquipmentFormView item(*m_store, *m_access, fresh, {});
    EXPECT_TRUE(item.isNew());
    EXPECT_FALSE(item.canSave());
    type(item, QStringLiteral("rooms.equipment-form.name"), QStringLiteral("   "));
    // Blanks do not count as a name here, whereas the building form above accepts a single one.
    EXPECT_FALSE(item.canSave());
    auto* room = find<QComboBox>(item, QStringLiteral("rooms.equipment-form.room"));
    EXPECT_EQ(room->currentData().toString(), m_a1);
    // The first entry stands for no room, so an item can be saved without a place.
    EXPECT_EQ(room->itemText(0), QStringLiteral("Non placé"));
    // The same form over a stored item: it is no longer new, and its deletion is asked for by
    // name.
    EquipmentFormView existing(*m_store, *m_access, m_store->item(m_item), {});
    EXPECT_FALSE(existing.isNew());
    EXPECT_EQ(existing.deleteTitle(), QStringLiteral("Retirer « Projecteur » de l'inventaire ?"));
}

TEST_F(RoomsViewsTest, FormsRefuseWritesTheRightsDoNotAllow)
{
    EditAccess locked(fixedQueue(*m_queue), m_settings, inputs(true));
    // Awaited so that the right is known before a form asks for it.
    TestSupport::await(locked.refresh());
    // Taken before the attempts, to compare the whole inventory once they are over.
    const QStringList before = inventory();
    const QString refusal = QStringLiteral("Modification réservée à l'administration — rien n'a été enregistré.");
    BuildingFormView building(*m_store, locked, m_store->building(m_b));
    building.save();
    // Read at once, without waiting: the refusal is given inside save() itself and not by an
    // answer from the database.
    EXPECT_EQ(building.error(), refusal);
    building.deleteConfirmed();
    EXPECT_EQ(building.error(), refusal);
    RoomFormView room(*m_store, locked, m_store->room(m_a1), {});
    room.deleteConfirmed();
    EXPECT_EQ(room.error(), refusal);
    EquipmentFormView item(*m_store, locked, m_store->item(m_item), {});
    item.save();
    EXPECT_EQ(item.error(), refusal);
    // A refused write leaves nothing to wait for; the pause lets one that got through reach the
    // database before the comparison.
    QTest::qWait(20);
    EXPECT_EQ(inventory(), before);
}

TEST_F(RoomsViewsTest, DeletionsFromTheFormsSayWhatTheyKeep)
{
    BuildingFormView building(*m_store, *m_access, m_store->building(m_a));
    // The title joins the building's name and its second part, "Principal" and "Nord".
    EXPECT_EQ(building.deleteTitle(), QStringLiteral("Supprimer « Principal — Nord » ?"));
    building.deleteConfirmed();
    ASSERT_TRUE(waitUntil([&building]() { return !building.error().isEmpty(); }));
    // The count comes from SetUp, A1 and A2; the building stays as long as it has rooms.
    EXPECT_EQ(building.error(),
        QStringLiteral("Ce bâtiment contient encore 2 locaux : déplacez-les ou supprimez-les d'abord."));

    int deleted = 0;
    // The callback runs once the deletion is done, so the counter serves both as the signal to
    // wait for and as the proof that it ran once.
    RoomFormView room(*m_store, *m_access, m_store->room(m_a1), [&deleted]() { ++deleted; });
    type(room, QStringLiteral("rooms.room-form.name"), QStringLiteral("Nouveau nom"));
    // The title uses the name in the field, although it was never saved: the stored one is still
    // "Amphi".
    EXPECT_EQ(room.deleteTitle(), QStringLiteral("Supprimer « Nouveau nom » ?"));
    room.deleteConfirmed();
    ASSERT_TRUE(waitUntil([&deleted]() { return deleted == 1; }));
    EXPECT_FALSE(m_store->room(m_a1));
    EXPECT_EQ(m_store->item(m_item)->roomId, std::nullopt); // the item stays, not placed
}

TEST_F(RoomsViewsTest, PickerOffersOpenRoomsAndDropsAChosenClosedOneOnceLeft)
{
    RoomPicker picker(*m_store, QStringLiteral("Aucun"), QStringLiteral("rooms.picker"));
    // Reads the entries in order and drops those without text, so that only the headings and the
    // choices are compared.
    const auto entries = [&picker]() {
        QStringList texts;
        for (int i = 0; i < picker.count(); ++i) {
            texts.append(picker.itemText(i));
        }
        texts.removeAll(QString());
        return texts;
    };
    // The closed room A2 is left out, and so is the building Annexe, which has no room to offer.
    EXPECT_EQ(entries(), (QStringList { "Aucun", "Principal — Nord", "Amphi" }));
    // A room already chosen has to stay readable even when closed, so setting it adds its entry to
    // the list.
    picker.setRoomId(m_a2);
    EXPECT_EQ(entries(), (QStringList { "Aucun", "Principal — Nord", "Amphi", "Réserve" }));
    EXPECT_EQ(picker.currentText(), QStringLiteral("Réserve"));
    // Starts on a value that is no room's id, so that a signal never sent cannot be taken for one
    // that carried "no room".
    std::optional<QString> chosen = QStringLiteral("unset");
    QObject::connect(
        &picker, &RoomPicker::roomIdChanged, &picker, [&chosen](const std::optional<QString>& id) { chosen = id; });
    const int amphi = picker.findData(m_a1);
    picker.setCurrentIndex(amphi);
    // Setting the index from code does not emit activated; the signal is sent by hand to stand for
    // the user's choice.
    Q_EMIT picker.activated(amphi);
    EXPECT_EQ(chosen, m_a1);
    // Once another room is chosen the closed one is gone, so it cannot be picked again.
    EXPECT_EQ(entries(), (QStringList { "Aucun", "Principal — Nord", "Amphi" }));
    EXPECT_EQ(picker.objectName(), QStringLiteral("rooms.picker"));
}

TEST_F(RoomsViewsTest, RoomsListGroupsByBuildingAndLevelAndFollowsTheSearch)
{
    RoomsView view(m_context);
    // Flattens the tree from top to bottom, parents before children. Each row gives the first line
    // of its first column, a bar, then its second column: the room A1 reads "Amphi|120 places\n1
    // équipement".
    const auto rows = [&view]() {
        QStringList out;
        for (QTreeWidgetItemIterator it(view.list()); *it; ++it) {
            out.append((*it)->text(0).section(QLatin1Char('\n'), 0, 0) + QLatin1Char('|') + (*it)->text(1));
        }
        return out;
    };
    // A2 has neither a capacity nor equipment, so its second column is empty. Annexe has no room
    // and shows a row that says so.
    EXPECT_EQ(rows(),
        (QStringList { "Principal — Nord|",
            "Niveau 0|",
            "Amphi|120 places\n1 équipement",
            "Réserve|",
            "Annexe|",
            "Aucun local|" }));
    // "projec" is in no room's name: Amphi is found through the projector it holds, and keeps its
    // building and level above it.
    view.setSearchText(QStringLiteral("projec"));
    EXPECT_EQ(rows(), (QStringList { "Principal — Nord|", "Niveau 0|", "Amphi|120 places\n1 équipement" }));
    // The search text stays when the mode changes, so the same word now finds the item itself,
    // with its room beside it.
    view.setMode(RoomsView::Mode::equipment);
    EXPECT_EQ(rows(), (QStringList { "Projecteur|Amphi" }));
    view.setSearchText(QStringLiteral("zzz"));
    // Nothing matches, and the message takes the place of the rows.
    EXPECT_EQ(rows(), (QStringList { "Aucun équipement.|" }));
}

TEST_F(RoomsViewsTest, SettingsSectionPreviewsThenImportsARoomsFile)
{
    RoomsFileSection section(*m_importer, {});
    // The building A and its room A1 exist already and have nothing to complete. The room A9 and
    // its chairs are new, which makes the 2 elements to create; the thirty chairs count as one.
    const QString path = writeFile(R"json({"batiments": [{"id": "A", "nom": "Principal", "niveaux": [{"niveau": 0,
        "locaux": [{"id": "A1", "nom": "Amphi"}, {"id": "A9", "nom": "Neuve", "equipement": ["Chaise (x30)"]
}]
}]
}]
})json");
    // Only reads the file and fills the preview; nothing is written until applyRoomImport().
    section.previewFile(path);
    ASSERT_TRUE(waitUntil([&section]() { return section.roomFile().has_value(); }));
    EXPECT_EQ(find<QLabel>(section, QStringLiteral("prefs.transfer.rooms-preview"))->text(),
        QStringLiteral("1 bâtiment, 2 locaux dans le fichier — 2 éléments à créer, 0 à compléter."));
    section.applyRoomImport();
    ASSERT_TRUE(waitUntil([&section]() { return section.roomSummary().has_value(); }));
    // The file is let go after the import, so the preview does not offer it a second time.
    EXPECT_FALSE(section.roomFile());
    QLabel* summary = find<QLabel>(section, QStringLiteral("prefs.transfer.rooms-summary"));
    EXPECT_EQ(summary->text(), QStringLiteral("2 éléments créés, 0 complété."));
    // Its mark is the symbol beside it, not a glyph in its text.
    bool marked = false;
    for (QLabel* sibling : summary->parentWidget()->findChildren<QLabel*>()) {
        // The summary is left out of the search, since the mark has to be in a label of its own.
        marked = marked || (sibling != summary && !sibling->pixmap().isNull());
    }
    EXPECT_TRUE(marked);
    section.previewFile(writeFile("{\"batiments\": [\n{\"id\": \"A\"}]}"));
    ASSERT_TRUE(waitUntil([&section]() { return section.roomError().has_value(); }));
    EXPECT_EQ(*section.roomError(),
        QStringLiteral("Ce fichier n'a pas pu être lu : bâtiment 1 (ligne 2) : la clé « nom » manque."));
}

// A school with a building and no room: the message stands above the building's
// section and reads whole, wrapped, in a narrow list column; a reader gets the short one.
TEST_F(RoomsViewsEmptyTest, TheNoRoomMessageWrapsAboveTheBuildingsInANarrowColumn)
{
    addBuilding(QStringLiteral("A"), QStringLiteral("Principal"));
    TestSupport::await(m_store->load());
    RoomsContext context;
    context.rooms = m_store.get();
    context.access = m_access.get();
    RoomsView view(context);
    // Too narrow for the message on one line, so it has to wrap.
    view.resize(260, 500);
    view.show();
    auto* message = view.findChild<QLabel*>(QStringLiteral("rooms.list.empty"));
    ASSERT_NE(message, nullptr);
    ASSERT_TRUE(waitUntil([&]() { return message->isVisible(); }));
    EXPECT_EQ(message->text(),
        QStringLiteral("Aucun local — importez locaux.json dans Préférences › Importer, ou ajoutez-en un avec +."));
    // An empty answer means that no text was found cut or out of place in the view.
    EXPECT_EQ(TestSupport::fitFindings(view), "");
    // Above the list, and not over it: the building's row stays readable below.
    EXPECT_LT(message->geometry().bottom(), view.list()->geometry().top());
    ASSERT_NE(view.list()->topLevelItem(0), nullptr);
    EXPECT_EQ(view.list()->topLevelItem(0)->text(0).section(QLatin1Char('\n'), 0, 0), QStringLiteral("Principal"));

    m_access = std::make_unique<EditAccess>(fixedQueue(*m_queue), m_settings, inputs(true));
    TestSupport::await(m_access->refresh());
    // The line before made a new object, so the context's pointer is set again before the reader's
    // view is built.
    context.access = m_access.get();
    RoomsView reader(context);
    reader.show();
    auto* short_ = reader.findChild<QLabel*>(QStringLiteral("rooms.list.empty"));
    ASSERT_TRUE(waitUntil([&]() { return short_->isVisible(); }));
    EXPECT_EQ(short_->text(), QStringLiteral("Aucun local."));
}

// What a tooltip shows: its text as Qt renders it, rich text read as HTML.
static QString shownToolTip(const QString& toolTip)
{
    if (!Qt::mightBeRichText(toolTip)) {
        return toolTip;
    }
    QTextDocument document;
    // Escaped markup comes back as typed, "&lt;b&gt;" as "<b>", while markup left as it is turns
    // into formatting and its tags disappear from the plain text.
    document.setHtml(toolTip);
    return document.toPlainText();
}

TEST_F(RoomsViewsTest, NamesInTooltipsShowAsTheyWereTyped)
{
    // A name that would be rendered as bold text and an image if a tooltip took it for HTML.
    const QString markup = QStringLiteral("<b>x</b><img src=\"portrait.png\">");
    const QString building = addBuilding(QStringLiteral("C"), markup, 2);
    const QString room = addRoom(building, QStringLiteral("C1"), QStringLiteral("Labo"));
    const QString item = addItem(markup, room);
    TestSupport::await(m_store->load());
    RoomsView list(m_context);
    RoomDetailView detail(m_context, room, []() {});
    // The name appears once as a building's, in the list, and twice as an item's, in the room
    // pane, each with its own control.
    const struct
    {
        QWidget* screen;
        QString testId;
    } cases[] = {
        { &list, TestId::id({ QStringLiteral("rooms.list.edit-building"), building }) },
        { &detail, TestId::id({ QStringLiteral("rooms.equipment.move"), item }) },
        { &detail, TestId::id({ QStringLiteral("rooms.equipment.edit"), item }) },
    };
    for (const auto& entry : cases) {
        QWidget* control = nullptr;
        // The pointer is set inside the condition, so the control is at hand as soon as the wait
        // succeeds.
        ASSERT_TRUE(waitUntil([&]() { return (control = entry.screen->findChild<QWidget*>(entry.testId)) != nullptr; }))
            << entry.testId.toStdString();
        EXPECT_TRUE(shownToolTip(control->toolTip()).contains(markup)) << control->toolTip().toStdString();
    }
}

TEST_F(RoomsViewsTest, TheMoveMenuShowsLongBuildingTitlesWhole)
{
    const QString building
        = addBuilding(QStringLiteral("C"), QStringLiteral("Bâtiment des ateliers de création et de stylisme"), 2);
    addRoom(building, QStringLiteral("C1"), QStringLiteral("Lab"));
    TestSupport::await(m_store->load());
    // The pane is that of A1, the room of the projector, whose move button opens the menu.
    RoomDetailView detail(m_context, m_a1, []() {});
    QToolButton* move = nullptr;
    ASSERT_TRUE(waitUntil([&]() {
        return (move = detail.findChild<QToolButton*>(TestId::id({ QStringLiteral("rooms.equipment.move"), m_item })))
            != nullptr;
    }));
    QMenu* menu = move->menu();
    // The menu is laid out when it opens; popup() returns at once, where exec() would block the
    // test.
    menu->popup(QPoint(0, 0));
    const QFontMetrics metrics(menu->font());
    for (const QAction* action : menu->actions()) {
        // The buildings' titles are separators that carry a text; plain separators and the rooms
        // themselves are not measured.
        if (action->isSeparator() && !action->text().isEmpty()) {
            // Ten pixels more than the bare text leave room for the margins around it.
            EXPECT_GE(menu->width(), metrics.horizontalAdvance(action->text()) + 10) << action->text().toStdString();
        }
    }
    menu->close();
}

// A building's title takes the room its row has, up to its pencil, in a narrow list: it is
// cut only when it does not fit there.
TEST_F(RoomsViewsTest, TheListShowsBuildingTitlesInTheirWholeRow)
{
    const QString building = addBuilding(QStringLiteral("C"), QStringLiteral("Ateliers de création et stylisme"), 2);
    addRoom(building, QStringLiteral("C1"), QStringLiteral("Lab"));
    TestSupport::await(m_store->load());
    RoomsView view(m_context);
    view.resize(300, 500);
    view.show();
    QTreeWidget* list = view.list();
    QToolButton* pencil = nullptr;
    // The pencil has to be visible as well as present, because its position is measured below.
    ASSERT_TRUE(waitUntil([&]() {
        pencil = list->findChild<QToolButton*>(TestId::id({ QStringLiteral("rooms.list.edit-building"), building }));
        return pencil && pencil->isVisible();
    }));
    QTreeWidgetItem* header = nullptr;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        // The row is found by its id, not by its text, which is the thing under test.
        if (list->topLevelItem(i)->data(0, RoomsView::idRole).toString() == building) {
            header = list->topLevelItem(i);
        }
    }
    ASSERT_NE(header, nullptr);
    const QRect row = list->visualItemRect(header);
    // visualItemRect is in viewport coordinates, so the pencil's corner is mapped to them before
    // the two are compared.
    const QPoint pencilAt = pencil->mapTo(list->viewport(), QPoint(0, 0));
    const int title = QFontMetrics(header->font(0)).horizontalAdvance(header->text(0));
    // The title's room: from the row's start to the pencil, less the cell's margins.
    EXPECT_GE(pencilAt.x() - row.left() - 12, title) << header->text(0).toStdString();
    // The title must not win its room by pushing the pencil out of the list.
    EXPECT_LE(pencilAt.x() + pencil->width(), list->viewport()->width());
    EXPECT_EQ(TestSupport::fitFindings(view), "");
}

TEST_F(RoomsViewsTest, NotesFieldsGrowWithTheirTextThenScroll)
{
    RoomFormView room(*m_store, *m_access, std::nullopt, {});
    EquipmentFormView item(*m_store, *m_access, std::nullopt, {});
    const std::pair<QWidget*, QString> forms[] = {
        { &room, QStringLiteral("rooms.room-form.notes") },
        { &item, QStringLiteral("rooms.equipment-form.notes") },
    };
    for (const auto& [form, name] : forms) {
        form->show();
        auto* notes = find<QPlainTextEdit>(*form, name);
        ASSERT_NE(notes, nullptr);
        // Measured after show(), since the height of the field depends on its layout.
        const int empty = GrowingText::shownLines(notes);
        EXPECT_EQ(empty, 3) << name.toStdString();
        // The field shows from 3 to 10 lines: 6 lines show whole, 30 stop at 10 and scroll, 1
        // keeps 3. The cases run on the same field in this order, so the last one also checks that
        // it shrinks again.
        const struct
        {
            int lines;
            int shown;
        } cases[] = { { 6, 6 }, { 30, 10 }, { 1, 3 } };
        for (const auto& c : cases) {
            QStringList text;
            for (int i = 0; i < c.lines; ++i) {
                text.append(QStringLiteral("ligne %1").arg(i));
            }
            notes->setPlainText(text.join(QLatin1Char('\n')));
            // The height may follow the text a little later, hence the wait.
            EXPECT_TRUE(waitUntil([&]() { return GrowingText::shownLines(notes) == c.shown; }))
                << name.toStdString() << " " << c.lines << " lines show " << GrowingText::shownLines(notes);
        }
    }
}

TEST_F(RoomsViewsTest, ARoomRowCarriesEachOfItsMarks)
{
    const QString both = addRoom(m_b, QStringLiteral("B1"), QStringLiteral("Étude"), 0, QStringLiteral("Salle"));
    // Changes two columns for two marks: the room is a workspace, "studentdesk", and is not
    // offered for courses, "eye.slash".
    exec(QStringLiteral("UPDATE rooms SET is_workspace = 1, offered_for_courses = 0 WHERE id = ?"), { both });
    const QString workspace = addRoom(m_b, QStringLiteral("B2"), QStringLiteral("Bibliothèque"));
    exec(QStringLiteral("UPDATE rooms SET is_workspace = 1 WHERE id = ?"), { workspace });
    TestSupport::await(m_store->load());
    RoomsView view(m_context);
    // The marks are compared in order: a room with both gives "eye.slash" first. A2 has its mark
    // from SetUp, and A1 has none.
    const struct
    {
        QString room;
        QStringList marks;
    } cases[] = {
        { both, { QStringLiteral("eye.slash"), QStringLiteral("studentdesk") } },
        { workspace, { QStringLiteral("studentdesk") } },
        { m_a2, { QStringLiteral("eye.slash") } },
        { m_a1, {} },
    };
    for (const auto& c : cases) {
        QTreeWidgetItem* row = nullptr;
        // The iterator visits the headings too, since rooms lie below buildings and levels; the id
        // picks the right row.
        for (QTreeWidgetItemIterator it(view.list()); *it; ++it) {
            if ((*it)->data(0, RoomsView::idRole).toString() == c.room) {
                row = *it;
            }
        }
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->data(0, RoomsView::marksRole).toStringList(), c.marks) << row->text(0).toStdString();
        // The marks travel in their own role and the row's icon stays unset.
        EXPECT_TRUE(row->icon(0).isNull());
    }
}

// The room pane lists the room's courses (those of its usual room, and those with a
// slot there only, marked), switches its offer for courses and moves its equipment.
TEST_F(RoomsViewsTest, RoomPaneListsItsCoursesSwitchesItsOfferAndMovesItsEquipment)
{
    const QString year = addYear(QStringLiteral("2025-2026"), true);
    addPeriod(QStringLiteral("p1"), year, QStringLiteral("2025-09-01"), QStringLiteral("2026-01-31"));
    const QString usual = addCourse(year, QStringLiteral("Anatomie"), QStringLiteral("ANA"));
    // This course has A1 as its usual room; the next one has only a slot there, and the third has
    // no link with the room, so it must not be listed.
    exec(QStringLiteral("UPDATE courses SET room_id = ? WHERE id = ?"), { m_a1, usual });
    const QString visiting = addCourse(year, QStringLiteral("Biologie"), QStringLiteral("BIO"));
    addSlot(visiting, QStringLiteral("p1"), m_a1);
    addCourse(year, QStringLiteral("Chimie"), QStringLiteral("CHI"));
    RoomDetailView detail(m_context, m_a1, []() {});
    detail.show();
    ASSERT_TRUE(waitUntil([&]() {
        return detail.findChild<QWidget*>(TestId::id({ QStringLiteral("rooms.detail.course"), visiting })) != nullptr;
    }));
    const auto courseRow = [&](const QString& id) {
        return detail.findChild<QWidget*>(TestId::id({ QStringLiteral("rooms.detail.course"), id }));
    };
    // Gathers the texts of a course's row, to compare what the row says without knowing how it is
    // laid out.
    const auto texts = [](QWidget* row) {
        QStringList out;
        for (const QLabel* label : row->findChildren<QLabel*>()) {
            out.append(label->text());
        }
        return out;
    };
    ASSERT_TRUE(courseRow(usual));
    // No third text: only a course that comes for some of its slots carries the mark.
    EXPECT_EQ(texts(courseRow(usual)), (QStringList { QStringLiteral("ANA"), QStringLiteral("Anatomie") }));
    EXPECT_TRUE(texts(courseRow(visiting)).contains(QStringLiteral("certains créneaux")));
    // The pattern is anchored at the start and counts the rows whatever their course: two, so
    // Chimie is absent.
    EXPECT_EQ(
        detail.findChildren<QWidget*>(QRegularExpression(QStringLiteral("^rooms\\.detail\\.course\\."))).size(), 2);

    auto* offered = find<QCheckBox>(detail, QStringLiteral("rooms.detail.offered-for-courses"));
    ASSERT_TRUE(offered);
    EXPECT_TRUE(offered->isChecked());
    offered->click();
    // The database is checked first, then the pane: the switch has to be stored, not only drawn.
    ASSERT_TRUE(waitUntil(
        [&]() { return value(QStringLiteral("SELECT offered_for_courses FROM rooms WHERE id = ?"), { m_a1 }) == 0; }));
    // The pane is rebuilt from the store: only what it shows now counts.
    const auto shown = [&detail](const QString& name) -> QToolButton* {
        for (QToolButton* button : detail.findChildren<QToolButton*>(name)) {
            if (button->isVisibleTo(&detail)) {
                return button;
            }
        }
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&]() {
        for (QCheckBox* box : detail.findChildren<QCheckBox*>(QStringLiteral("rooms.detail.offered-for-courses"))) {
            if (box->isVisibleTo(&detail) && !box->isChecked()) {
                return true;
            }
        }
        return false;
    }));

    QToolButton* move = shown(TestId::id({ QStringLiteral("rooms.equipment.move"), m_item }));
    ASSERT_TRUE(move);
    // The action's name holds the item and the target room, separated by a colon.
    QAction* here = move->menu()->findChild<QAction*>(
        TestId::id({ QStringLiteral("rooms.equipment.move-to"), m_item + QLatin1Char(':') + m_a1 }));
    ASSERT_TRUE(here);
    EXPECT_FALSE(here->isEnabled()) << "the room it is in is not offered";
    QAction* other = move->menu()->findChild<QAction*>(
        TestId::id({ QStringLiteral("rooms.equipment.move-to"), m_item + QLatin1Char(':') + m_a2 }));
    ASSERT_TRUE(other);
    other->trigger();
    ASSERT_TRUE(waitUntil(
        [&]() { return value(QStringLiteral("SELECT room_id FROM equipment WHERE id = ?"), { m_item }) == m_a2; }));
    // The projector is now in A2, so this pane, which shows A1, no longer has a move button for
    // it.
    EXPECT_TRUE(waitUntil([&]() {
        return shown(TestId::id({ QStringLiteral("rooms.equipment.move"), m_item })) == nullptr;
    })) << "the item left the room's list";
}

// The equipment pane shows the item's quantity and room, offers its form and its move
// menu under the edit right, and neither without it.
TEST_F(RoomsViewsTest, EquipmentPaneShowsItsFactsAndItsControlsUnderTheRight)
{
    exec(QStringLiteral("UPDATE equipment SET quantity = 3, notes = 'Câble HDMI' WHERE id = ?"), { m_item });
    // The quantity and notes were changed by SQL, so the store has to read them again before the
    // pane is built.
    TestSupport::await(m_store->load());
    EquipmentDetailView pane(m_context, m_item, []() {});
    pane.show();
    EXPECT_EQ(find<QLabel>(pane, QStringLiteral("rooms.equipment-detail.quantity"))->text(), QStringLiteral("3"));
    EXPECT_EQ(find<QLabel>(pane, QStringLiteral("rooms.equipment-detail.room"))->text(), QStringLiteral("Amphi (A1)"));
    EXPECT_EQ(find<QLabel>(pane, QStringLiteral("rooms.equipment-detail.notes"))->text(), QStringLiteral("Câble HDMI"));
    auto* move = pane.findChild<QToolButton*>(TestId::id({ QStringLiteral("rooms.equipment.move"), m_item }));
    ASSERT_TRUE(move);
    // The entry ending in ":none" takes the item out of its room without giving it another.
    QAction* nowhere = move->menu()->findChild<QAction*>(
        TestId::id({ QStringLiteral("rooms.equipment.move-to"), m_item + QStringLiteral(":none") }));
    ASSERT_TRUE(nowhere);
    nowhere->trigger();
    ASSERT_TRUE(waitUntil(
        [&]() { return value(QStringLiteral("SELECT room_id FROM equipment WHERE id = ?"), { m_item }).isNull(); }));
    // The label is looked up at each try because the pane may replace it when the store changes,
    // and a hidden one does not count.
    ASSERT_TRUE(waitUntil([&]() {
        QLabel* room = pane.findChild<QLabel*>(QStringLiteral("rooms.equipment-detail.room"));
        return room && room->isVisibleTo(&pane) && room->text() == QStringLiteral("Non placé");
    }));

    EditAccess locked(fixedQueue(*m_queue), m_settings, inputs(true));
    TestSupport::await(locked.refresh());
    // A copy of the context with another access: the other services are shared, and the first pane
    // keeps its right.
    RoomsContext readOnly = m_context;
    readOnly.access = &locked;
    EquipmentDetailView shown(readOnly, m_item, []() {});
    // The button is absent, not just disabled, while the facts below can still be read.
    EXPECT_EQ(shown.findChild<QToolButton*>(TestId::id({ QStringLiteral("rooms.equipment.move"), m_item })), nullptr);
    EXPECT_EQ(find<QLabel>(shown, QStringLiteral("rooms.equipment-detail.quantity"))->text(), QStringLiteral("3"));
}

// The pane follows the store in place: a change of another room leaves an open
// "Déplacer vers…" menu open and the keyboard on the switch, and switching the room's
// own offer keeps the keyboard there too.
TEST_F(RoomsViewsTest, TheRoomPaneKeepsItsOpenMenuAndFocusWhileTheStoreChanges)
{
    RoomDetailView detail(m_context, m_a1, []() {});
    detail.show();
    // hasFocus() is true only in the active window, so the pane has to become it before the focus
    // is checked.
    QApplication::setActiveWindow(&detail);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&detail));
    // Both are QPointers: if the pane were built again instead of updated, they would become null
    // and the checks below would fail.
    QPointer<QCheckBox> offered = detail.findChild<QCheckBox*>(QStringLiteral("rooms.detail.offered-for-courses"));
    QPointer<QToolButton> move
        = detail.findChild<QToolButton*>(TestId::id({ QStringLiteral("rooms.equipment.move"), m_item }));
    ASSERT_TRUE(offered && move);
    offered->setFocus();
    ASSERT_TRUE(offered->hasFocus());
    // Renames A2 through the store, which tells the pane, and not by SQL. The pause leaves the
    // pane time to react before the caller looks at it.
    const auto renameOther = [this](const QString& name) {
        Room other = *m_store->room(m_a2);
        other.name = name;
        TestSupport::await(m_store->save(other));
        QTest::qWait(20);
    };
    renameOther(QStringLiteral("Dépôt"));
    EXPECT_TRUE(offered && offered->hasFocus());

    // Space on the switch: the room's own change is written and shown where it was.
    QTest::keyClick(offered, Qt::Key_Space);
    // Three steps follow one another: the database has the change, the store has it, and after a
    // pause the pane shows it.
    ASSERT_TRUE(TestSupport::waitUntil(
        [&]() { return value(QStringLiteral("SELECT offered_for_courses FROM rooms WHERE id = ?"), { m_a1 }) == 0; }));
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return !m_store->room(m_a1)->offeredForCourses; }));
    QTest::qWait(20);
    // The same check box as before the change, now unchecked and still holding the keyboard.
    ASSERT_TRUE(offered);
    EXPECT_FALSE(offered->isChecked());
    EXPECT_TRUE(offered->hasFocus());

    // popup() leaves the test running while the menu is open, which the change of the store below
    // needs.
    move->menu()->popup(move->mapToGlobal(QPoint(0, move->height())));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(move->menu()));
    renameOther(QStringLiteral("Magasin"));
    // The button owns the menu, so it has to survive the rename for the menu to stay open.
    ASSERT_TRUE(move);
    EXPECT_TRUE(move->menu()->isVisible());
    move->menu()->close();
    // Opened again, it names the other room as it is now.
    move->menu()->popup(move->mapToGlobal(QPoint(0, move->height())));
    QAction* other = move->menu()->findChild<QAction*>(
        TestId::id({ QStringLiteral("rooms.equipment.move-to"), m_item + QLatin1Char(':') + m_a2 }));
    ASSERT_TRUE(other);
    // The room was called "Réserve", then "Dépôt", and "Magasin" while the menu was open: the
    // entry has to give the last name.
    EXPECT_EQ(other->text(), QStringLiteral("Magasin"));
    move->menu()->close();
}

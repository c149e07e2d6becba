#pragma once

#include <optional>

#include <QString>

#include "views/lists/SectionColumns.h"
#include "views/rooms/RoomsContext.h"

class QLabel;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class SegmentedPicker;

// The list column of the "Locaux" section: the rooms by building and level, or the
// flat list of equipment, both filtered by the window's search. It creates buildings,
// rooms and items and edits buildings through their sheets; the selected room or item
// opens its detail pane. It writes nothing itself.
class RoomsView : public SectionColumns
{
    Q_OBJECT

public:
    enum class Mode {
        rooms,
        equipment,
    };
    // The data role holding a row's identifier ("rooms.list.room.<id>").
    static constexpr int testIdRole = Qt::UserRole + 1;
    static constexpr int idRole = Qt::UserRole + 2;
    // The symbols drawn after a room's name ("eye.slash", "studentdesk"), in order.
    static constexpr int marksRole = Qt::UserRole + 4;

    explicit RoomsView(const RoomsContext& context, QWidget* parent = nullptr);

    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    QTreeWidget* list() const { return m_list; }
    QToolButton* addButton() const { return m_add; }

    QStringList selection() const override;
    void setSelection(const QStringList& ids) override;
    void setSearchText(const QString& text) override;
    QWidget* makeDetail(const QStringList& ids, QWidget* parent) override;

    // Builds the list again from the store (also after every change of the store or
    // of the edit rights).
    void rebuild();

private:
    void scheduleRebuild();
    void rebuildRooms();
    void rebuildEquipment();
    void rebuildAddMenu();
    void onItemSelectionChanged();
    void onItemActivated(QTreeWidgetItem* item);
    QTreeWidgetItem* messageLine(const QString& text, const QString& testId);

    RoomsContext m_context;
    Mode m_mode = Mode::rooms;
    QString m_search;
    QStringList m_selection;
    bool m_selectionIsEquipment = false;
    bool m_filling = false;
    bool m_rebuildPending = false;
    SegmentedPicker* m_modePicker = nullptr;
    QToolButton* m_add = nullptr;
    QTreeWidget* m_list = nullptr;
    // The message above the buildings when the school has no room; wrapped, so that
    // it reads whole in a narrow list column.
    QLabel* m_noRooms = nullptr;
};

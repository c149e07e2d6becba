#pragma once

#include <functional>

#include <QListView>
#include <QString>
#include <QWidget>

#include "models/attendance/AttendanceRecord.h"

class PortraitCardDelegate;
class QMenu;
class RosterModel;
class Settings;

// The roster of a session as a grid of portrait cards, over the screen's roster
// model. It writes nothing: a click on an editable card, or a status of its menu,
// goes to `onSet`; "Ouvrir la fiche" goes to `onOpen`. Without `onSet` every card
// is read-only. The portrait size follows the shared setting at once.
class AttendanceGridView : public QListView
{
    Q_OBJECT

public:
    using SetStatus = std::function<void(const QString& studentId, AttendanceStatus status)>;
    using OpenStudent = std::function<void(const QString& studentId)>;

    // `model` and `settings` must outlive the grid.
    AttendanceGridView(RosterModel& model, Settings& settings, QWidget* parent = nullptr);

    void setOnSet(SetStatus onSet) { m_onSet = std::move(onSet); }
    void setOnOpen(OpenStudent onOpen) { m_onOpen = std::move(onOpen); }
    bool isEditable() const { return bool(m_onSet); }

    // The card's context menu, owned by `parent`; null when the card has none.
    QMenu* contextMenuFor(const QString& studentId, QWidget* parent);
    // What a click on a card does.
    void activateCard(const QString& studentId);

    int columnWidth() const { return m_columnWidth; }
    int portraitDiameter() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The viewport narrows when the scroll bar appears: the columns follow.
    bool viewportEvent(QEvent* event) override;

private:
    void relayout();
    void onContextMenu(const QPoint& position);

    RosterModel& m_model;
    Settings& m_settings;
    PortraitCardDelegate* m_delegate = nullptr;
    SetStatus m_onSet;
    OpenStudent m_onOpen;
    int m_columnWidth = 128;
};

// The portrait size of every grid: a slider over 48...160 with a small and a large symbol.
class PortraitSizeSlider : public QWidget
{
    Q_OBJECT

public:
    explicit PortraitSizeSlider(Settings& settings, QWidget* parent = nullptr);
};

#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QWidget>

#include "views/preferences/PreferencesServices.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QStackedWidget;

// The "Avancé" pane: the attendance confirmation deadline, auto-lock, the master
// password, the clean-up of orphaned students and of delete markers, and the reset
// of all data.
class AdvancedPane : public QWidget
{
    Q_OBJECT

public:
    struct AutoLockChoice
    {
        const char* label; // UTF-8
        int seconds;
    };
    static const QList<AutoLockChoice>& autoLockChoices();

    explicit AdvancedPane(const PreferencesServices& services, QWidget* parent = nullptr);

    // "Rappeler les listes non confirmées après 1 jour" / "… 7 jours".
    static QString deadlineLabel(int days);

    const std::optional<int>& orphanedStudentCount() const { return m_orphans; }
    const std::optional<int>& tombstoneCount() const { return m_tombstones; }
    void markPasswordChanged();
    bool passwordChanged() const { return m_passwordChanged; }

    QCoro::Task<> loadOrphanedStudentCount();
    QCoro::Task<> deleteOrphanedStudents();
    QCoro::Task<> loadTombstoneCount();
    QCoro::Task<> clearTombstones();

Q_SIGNALS:
    void passwordChangeRequested();
    // A maintenance action failed; the window shows `message` in its alert.
    void actionFailed(const QString& message);
    // A count ended (tests).
    void countsChanged();

private:
    void showStoredSettings();
    void onSettingChanged(const QString& key);
    void onAutoLockPicked(int index);
    void showCounts();
    void confirmDeleteOrphans();
    void confirmClearTombstones();

    PreferencesServices m_services;
    std::optional<int> m_orphans;
    std::optional<int> m_tombstones;
    bool m_passwordChanged = false;
    bool m_applying = false;

    QSpinBox* m_deadline = nullptr;
    QLabel* m_deadlineLabel = nullptr;
    QComboBox* m_autoLock = nullptr;
    QWidget* m_passwordChangedMark = nullptr;
    QStackedWidget* m_orphanControl = nullptr;
    QPushButton* m_orphanDelete = nullptr;
    QStackedWidget* m_tombstoneControl = nullptr;
    QPushButton* m_tombstonePurge = nullptr;
};

#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QSet>
#include <QWidget>

#include "models/programme/ClassGroup.h"
#include "services/core/LoadGuard.h"
#include "views/preferences/PreferencesServices.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QPushButton;
class FlowLayout;

// The "Affichage" pane: appearance, colourless icons, course icons and lists, the
// order and case of names, course pickers, the start-up section and one colour per
// class group. Each control writes its setting at once.
class DisplayPane : public QWidget
{
    Q_OBJECT

public:
    explicit DisplayPane(const PreferencesServices& services, QWidget* parent = nullptr);

    // The class groups offered for a colour, recomputed from the years, the group
    // counts, the option catalogue and the enrolled groups.
    QList<ClassGroup> colorGroups() const;
    // What the colour well of `group` writes when the user picks `colour`.
    void setGroupColour(const ClassGroup& group, const QColor& colour);
    // The caption of the course-icon toggle.
    static QString courseIconCaption();

    // The start-up choices, in sidebar order: title and stored value.
    struct StartupChoice
    {
        const char* title; // UTF-8
        const char* raw;
    };
    static const QList<StartupChoice>& startupChoices();

    // Reads the class groups found in enrolments (each time the pane is shown).
    QCoro::Task<> loadEnrolledGroups();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCheckBox* addToggle(QLayout* column, const char* key, const QString& label, const QString& id);
    void showSettings();
    void rebuildColourCells();
    void onSettingChanged(const QString& key);
    void pickColour(const ClassGroup& group);

    PreferencesServices m_services;
    LoadGuard m_loads;
    QButtonGroup* m_theme = nullptr;
    QHash<QString, QCheckBox*> m_toggles;
    QComboBox* m_startup = nullptr;
    QWidget* m_colourBox = nullptr;
    FlowLayout* m_colourFlow = nullptr;
    QSet<ClassGroup> m_enrolledGroups;
    QList<ClassGroup> m_shownGroups;
    bool m_applying = false;
};

/*
 * Ties a two-segment picker to one Boolean setting in both directions: a choice writes the
 * setting, and a change announced by `Settings` comes back through `refresh` to move the picker.
 * The same `refresh` decides whether the widget shows, from the last known state of the teacher.
 */
#include "views/widgets/MyCoursesSwitch.h"

#include <QHBoxLayout>

#include "platform/Settings.h"
#include "services/access/EditAccess.h"
#include "views/widgets/SegmentedPicker.h"

MyCoursesSwitch::MyCoursesSwitch(Settings& settings, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    m_picker = new SegmentedPicker(QStringLiteral("students.my-courses-switch"),
        { QStringLiteral("Tous les cours"), QStringLiteral("Mes cours") },
        this);
    m_picker->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_picker->setFixedWidth(m_picker->sizeHint().width());
    row->addStretch(1);
    row->addWidget(m_picker);
    row->addStretch(1);
    connect(m_picker, &SegmentedPicker::selectionChanged, this, [this](int index) {
        m_settings.setBool(settingsKey(), index == 1);
    });
    connect(&m_settings, &Settings::changed, this, &MyCoursesSwitch::onSettingsChanged);
    refresh();
}

void MyCoursesSwitch::setTeacherKnown(bool known)
{
    m_teacherKnown = known;
    refresh();
}

void MyCoursesSwitch::followEditAccess(EditAccess& access)
{
    // The signal tells only of later changes, so the present context is read once below.
    connect(&access, &EditAccess::contextChanged, this, [this, &access]() {
        setTeacherKnown(access.context().labelMe.has_value());
    });
    setTeacherKnown(access.context().labelMe.has_value());
}

void MyCoursesSwitch::onSettingsChanged(const QString& key)
{
    if (key == settingsKey()) {
        refresh();
    }
}

void MyCoursesSwitch::refresh()
{
    m_picker->setSelection(m_settings.boolValue(settingsKey(), false) ? 1 : 0);
    if (!m_teacherKnown) {
        // The constructor already passes here: an explicit hide keeps the parent's own show from
        // revealing the switch before a teacher is known.
        hide(); // takes no space
    } else if (isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide)) {
        show();
    }
}

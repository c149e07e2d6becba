/*
 * Builds a course picker and two check boxes, and turns user changes into signals while staying
 * silent when code fills or sets them. Both setters raise m_updating around their widget changes,
 * and the three connected lambdas test it before emitting, so showing a filter never comes back as
 * a user's choice. showFilters looks its course up among the items setCourseGroups added, so the
 * groups must be in place first for that course to be selected.
 */
#include "views/attendance/AttendanceFiltersPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "models/courses/CourseListing.h"
#include "views/widgets/PickerTypeAhead.h"
#include "views/widgets/PopoverSectionLabel.h"
#include "views/widgets/TestId.h"

AttendanceFiltersPanel::AttendanceFiltersPanel(QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new PopoverSectionLabel(QStringLiteral("Cours"), this));
    auto* row = new QHBoxLayout;
    m_courseFilter = TestId::set(new QComboBox(this), QStringLiteral("attendance.list.filter-course"));
    PickerTypeAhead::install(m_courseFilter);
    m_courseFilter->setFixedWidth(220);
    row->addWidget(m_courseFilter);
    row->addStretch(1);
    column->addLayout(row);
    m_mineDivider = new QFrame(this);
    m_mineDivider->setFrameShape(QFrame::HLine);
    column->addWidget(m_mineDivider);
    m_mine = TestId::set(
        new QCheckBox(QStringLiteral("Mes cours uniquement"), this), QStringLiteral("attendance.list.filter-mine"));
    column->addWidget(m_mine);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    m_toConfirm = TestId::set(new QCheckBox(QStringLiteral("À confirmer uniquement"), this),
        QStringLiteral("attendance.list.filter-to-confirm"));
    m_toConfirm->setToolTip(
        QStringLiteral("Les listes déjà relevées (aujourd'hui ou avant) qui ne sont pas encore confirmées"));
    column->addWidget(m_toConfirm);

    connect(m_courseFilter, &QComboBox::currentIndexChanged, this, [this]() {
        if (!m_updating) {
            Q_EMIT courseChosen(m_courseFilter->currentData().toString());
        }
    });
    connect(m_mine, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_updating) {
            Q_EMIT myCoursesOnlyToggled(on);
        }
    });
    connect(m_toConfirm, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_updating) {
            Q_EMIT toConfirmOnlyToggled(on);
        }
    });
}

void AttendanceFiltersPanel::setCourseGroups(const CourseGroups& groups, const QString& selectedId)
{
    m_updating = true;
    m_courseFilter->clear();
    // Item 0 carries an empty string, so choosing it emits an empty id, and it is the fallback of
    // both lookups by course id.
    m_courseFilter->addItem(QStringLiteral("Tous les cours"), QString());
    auto* items = qobject_cast<QStandardItemModel*>(m_courseFilter->model());
    QList<Course> offered;
    for (const auto& [title, list] : groups) {
        offered.append(list);
    }
    const QHash<QString, QString> labels = CourseListing::pickerLabels(offered);
    for (const auto& [title, courses] : groups) {
        m_courseFilter->addItem(title, QVariant());
        if (items) {
            // addItem appends, so the title just added sits at count - 1. It has no id and would
            // read as an empty string, like "Tous les cours", so both flags are cleared to keep it
            // from being picked.
            QStandardItem* header = items->item(m_courseFilter->count() - 1);
            header->setFlags(header->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
        }
        for (const Course& course : courses) {
            m_courseFilter->addItem(QStringLiteral("    ") + labels.value(course.id), course.id);
            m_courseFilter->setItemData(
                m_courseFilter->count() - 1, QStringList { course.code }, PickerTypeAhead::KeysRole);
        }
    }
    const int at = m_courseFilter->findData(selectedId);
    // findData gives -1 for an id that no group holds. The picker then shows item 0 without
    // emitting courseChosen, because m_updating is still set.
    m_courseFilter->setCurrentIndex(at >= 0 ? at : 0);
    m_updating = false;
}

void AttendanceFiltersPanel::showFilters(const AttendanceRules::SessionListFilters& filters, bool teacherKnown)
{
    m_updating = true;
    // Filters without a course become an empty string, which matches the data of item 0.
    const int at = m_courseFilter->findData(filters.courseId.value_or(QString()));
    m_courseFilter->setCurrentIndex(at >= 0 ? at : 0);
    m_mine->setChecked(filters.myCoursesOnly);
    // Shown only with a current teacher; the filter itself keeps applying.
    m_mine->setVisible(teacherKnown);
    // The line goes with its check box; left visible alone, it would sit directly above the second
    // divider.
    m_mineDivider->setVisible(teacherKnown);
    m_toConfirm->setChecked(filters.toConfirmOnly);
    m_updating = false;
}

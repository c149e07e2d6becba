#include "views/teachers/TeacherCoursesTab.h"

#include <QStackedLayout>
#include <QStandardItemModel>
#include <QTreeView>

#include "views/style/Colours.h"
#include "views/teachers/TeacherTabItems.h"
#include "views/widgets/EmptyState.h"
#include "views/widgets/TestId.h"

using namespace TeacherTabItems;

TeacherCoursesTab::TeacherCoursesTab(QWidget* parent)
    : QWidget(parent)
{
    m_stack = new QStackedLayout(this);
    auto* empty = new EmptyState(QStringLiteral("book.closed.fill"),
        QStringLiteral("Aucun cours assigné"),
        QStringLiteral("Cet enseignant n'est assigné à aucun cours."),
        QString(),
        {},
        QStringLiteral("nav.empty-state.action"),
        this);
    TestId::set(empty, QStringLiteral("teachers.detail.courses.empty"));
    m_stack->addWidget(empty);
    m_model = new QStandardItemModel(this);
    m_tree = makeTree(this, QStringLiteral("teachers.detail.courses"), m_model);
    m_stack->addWidget(m_tree);
}

void TeacherCoursesTab::setCourses(
    const QList<TeacherYearCourses>& courseYears, const std::optional<QString>& currentYearId)
{
    m_model->clear();
    auto courseRow = [](const TeacherYearCourses::Entry& entry) {
        QStringList parts { entry.course.code, label(entry.link.role) };
        if (const auto dates = CourseTeam::datesLabel(entry.link)) {
            parts.append(*dates);
        }
        auto* item
            = new QStandardItem(badge(Colours::fromHex(entry.course.color, Colours::named(Colours::Named::Green)),
                                    entry.course.code.left(2)),
                entry.course.name + QLatin1Char('\n') + parts.join(QStringLiteral(" · ")));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setData(entry.course.id, IdRole);
        item->setData(TestId::id({ QStringLiteral("teachers.detail.course"), entry.course.id }), TestIdRole);
        return item;
    };
    const TeacherYearCourses* currentGroup = nullptr;
    QList<const TeacherYearCourses*> others;
    int otherCount = 0;
    for (const TeacherYearCourses& group : courseYears) {
        if (currentYearId && group.yearId == *currentYearId && !currentGroup) {
            currentGroup = &group;
        } else {
            others.append(&group);
            otherCount += int(group.entries.size());
        }
    }
    if (currentGroup) {
        m_model->appendRow(headerItem(currentGroup->yearLabel));
        for (const auto& entry : currentGroup->entries) {
            m_model->appendRow(courseRow(entry));
        }
    } else {
        m_model->appendRow(lineItem(
            QStringLiteral("Aucun cours cette année."), QStringLiteral("teachers.detail.courses.none-this-year")));
    }
    if (!others.isEmpty()) {
        auto* disclosure
            = headerItem(QStringLiteral("Autres années (") + QString::number(otherCount) + QStringLiteral(")"));
        for (const TeacherYearCourses* group : others) {
            disclosure->appendRow(headerItem(group->yearLabel));
            for (const auto& entry : group->entries) {
                disclosure->appendRow(courseRow(entry));
            }
        }
        m_model->appendRow(disclosure);
    }
    m_stack->setCurrentIndex(courseYears.isEmpty() ? 0 : 1);
}

#include "views/teachers/TeacherEvaluationsTab.h"

#include <QStackedLayout>
#include <QStandardItemModel>
#include <QTreeView>

#include "views/style/Colours.h"
#include "views/teachers/TeacherTabItems.h"
#include "views/widgets/Dates.h"
#include "views/widgets/EmptyState.h"
#include "views/widgets/TestId.h"

using namespace TeacherTabItems;

TeacherEvaluationsTab::TeacherEvaluationsTab(QWidget* parent)
    : QWidget(parent)
{
    m_stack = new QStackedLayout(this);
    auto* empty = new EmptyState(QStringLiteral("chart.bar.fill"),
        QStringLiteral("Aucune évaluation"),
        QStringLiteral("Aucune évaluation pour les cours de cet enseignant."),
        QString(),
        {},
        QStringLiteral("nav.empty-state.action"),
        this);
    TestId::set(empty, QStringLiteral("teachers.detail.evaluations.empty"));
    m_stack->addWidget(empty);
    m_model = new QStandardItemModel(this);
    m_tree = makeTree(this, QStringLiteral("teachers.detail.evaluations"), m_model);
    m_stack->addWidget(m_tree);
}

QString TeacherEvaluationsTab::yearLabel(const QList<AcademicYear>& years, const std::optional<QString>& yearId)
{
    for (const AcademicYear& y : years) {
        if (yearId && y.id == *yearId) {
            return y.label;
        }
    }
    return QStringLiteral("son année");
}

void TeacherEvaluationsTab::setEvaluations(const QList<Evaluation>& current,
    const QList<TeacherEvaluations::Other>& others,
    const QList<TeacherYearCourses>& courseYears,
    bool opensOtherYears,
    const QList<AcademicYear>& years)
{
    m_model->clear();
    auto evaluationRow = [&courseYears](const Evaluation& e, bool opens) {
        std::optional<Course> course;
        for (const TeacherYearCourses& group : courseYears) {
            for (const auto& entry : group.entries) {
                if (!course && entry.course.id == e.courseId) {
                    course = entry.course;
                }
            }
        }
        QStringList line;
        if (course) {
            line.append(course->name);
        }
        if (e.date) {
            line.append(Dates::formattedDate(*e.date, Dates::Style::Medium));
        }
        const QColor grey = Colours::named(Colours::Named::Grey);
        auto* item = new QStandardItem(
            badge(course ? Colours::fromHex(course->color, grey) : grey, QString(), QStringLiteral("chart.bar.fill")),
            e.name + (line.isEmpty() ? QString() : QLatin1Char('\n') + line.join(QStringLiteral(" · "))));
        item->setFlags(opens ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled);
        item->setData(e.id, IdRole);
        item->setData(TestId::id({ QStringLiteral("teachers.detail.evaluation"), e.id }), TestIdRole);
        return item;
    };
    if (current.isEmpty()) {
        m_model->appendRow(lineItem(QStringLiteral("Aucune évaluation cette année."),
            QStringLiteral("teachers.detail.evaluations.none-this-year")));
    }
    for (const Evaluation& e : current) {
        m_model->appendRow(evaluationRow(e, true));
    }
    if (!others.isEmpty()) {
        auto* disclosure
            = headerItem(QStringLiteral("Autres années (") + QString::number(others.size()) + QStringLiteral(")"));
        for (const auto& other : others) {
            const bool opens = other.yearId && opensOtherYears;
            QStandardItem* item = evaluationRow(other.evaluation, opens);
            if (opens) {
                item->setData(*other.yearId, YearRole);
                item->setToolTip(QStringLiteral("Ouvre l'évaluation — la barre d'outils passe à ")
                    + yearLabel(years, other.yearId) + QStringLiteral("."));
            }
            disclosure->appendRow(item);
        }
        m_model->appendRow(disclosure);
    }
    m_stack->setCurrentIndex(current.isEmpty() && others.isEmpty() ? 0 : 1);
}

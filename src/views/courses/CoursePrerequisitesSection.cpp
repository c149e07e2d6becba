/*
 * Builds one clickable row per prerequisite, in the order given: a coloured tag, the label text, a
 * warning when the target is stale and a chevron when navigation is possible. The constructor does
 * all the work, taking texts and stale marks from the store at that moment, so later changes show
 * only in a newly built section. A click hands the row's target to the navigate callback.
 */
#include "views/courses/CoursePrerequisitesSection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "services/courses/CoursesViewModel.h"
#include "views/courses/CourseDetailParts.h"
#include "views/courses/PrerequisiteLabel.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/TestId.h"

using namespace CourseDetailParts;

CoursePrerequisitesSection::CoursePrerequisitesSection(const Course& course,
    const QList<PrerequisiteTarget>& prerequisites,
    CoursesViewModel& store,
    Navigate navigate,
    QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_navigate(std::move(navigate))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(6);
    // The level of the course's own unit goes to describe with each target; it is none when the
    // unit is not found or has no level.
    const auto unit = m_store.teachingUnit(course.teachingUnitId);
    const std::optional<StudyLevel> level = unit ? unit->studyLevel : std::nullopt;
    for (const PrerequisiteTarget& target : prerequisites) {
        const PrerequisiteLabel::Info info = PrerequisiteLabel::describe(target, m_store, level);
        auto* row = TestId::set(
            new RowButton(this), { QStringLiteral("courses.detail.prerequisite"), PrerequisiteLabel::key(target) });
        ClickableCursor::apply(row);
        row->setToolTip(info.tag == QLatin1String("UE") ? QStringLiteral("Ouvrir cette unité d'enseignement")
                                                        : QStringLiteral("Ouvrir ce cours"));
        // The target is captured by value because the loop's reference does not outlive the
        // constructor, while clicks come later. The callback may be empty, and calling an empty
        // std::function throws, hence the test.
        connect(row, &QAbstractButton::clicked, this, [this, target]() {
            if (m_navigate) {
                m_navigate(target);
            }
        });
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        // Units are teal and courses green; the pill's background is the same tint at 15 %
        // opacity.
        const QColor tint
            = Colours::named(info.tag == QLatin1String("UE") ? Colours::Named::Teal : Colours::Named::Green);
        auto* tag = pill(info.tag, tint, withAlpha(tint, 0.15), 10);
        tag->setObjectName(
            TestId::id({ QStringLiteral("courses.detail.prerequisite-tag"), PrerequisiteLabel::key(target) }));
        // The pill is created without a parent; adding it to the row's layout makes the row its
        // owner.
        line->addWidget(tag);
        line->addWidget(plainLabel(info.text, row));
        if (info.isStale) {
            auto* warning = TestId::set(new QLabel(row),
                { QStringLiteral("courses.detail.prerequisite-stale"), PrerequisiteLabel::key(target) });
            warning->setPixmap(
                Icons::drawn(QStringLiteral("exclamationmark.triangle.fill"), Colours::named(Colours::Named::Orange))
                    .pixmap(14, 14));
            warning->setToolTip(QStringLiteral("N'est plus du BAC précédent — le niveau de ce cours a changé"));
            line->addWidget(warning);
        }
        line->addStretch(1);
        if (m_navigate) {
            line->addWidget(chevron());
        }
        row->seal();
        column->addWidget(row);
    }
}

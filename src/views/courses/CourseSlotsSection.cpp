#include "views/courses/CourseSlotsSection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/programme/BranchCatalog.h"
#include "services/courses/CoursesViewModel.h"
#include "services/timetable/ScheduleViewModel.h"
#include "views/courses/CourseDetailParts.h"
#include "views/style/Colours.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/CohortPills.h"
#include "views/widgets/TestId.h"

using namespace CourseDetailParts;

CourseSlotsSection::CourseSlotsSection(const Course& course,
    const QList<ScheduleSlot>& current,
    const QList<ScheduleSlot>& others,
    CoursesViewModel& store,
    ScheduleViewModel& schedule,
    RoomLookup room,
    std::optional<QString> yearId,
    QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_schedule(schedule)
    , m_room(std::move(room))
    , m_yearId(std::move(yearId))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(8);
    const auto addRows = [this, &course](QVBoxLayout* into, const QList<ScheduleSlot>& slots) {
        for (qsizetype i = 0; i < slots.size(); ++i) {
            into->addWidget(slotRow(slots.at(i), course));
            if (i + 1 < slots.size()) {
                into->addWidget(divider());
            }
        }
    };
    if (!current.isEmpty()) {
        addRows(column, current);
    } else {
        auto* empty = TestId::set(plainLabel(others.isEmpty() ? QStringLiteral("Aucun créneau défini.")
                                                              : QStringLiteral("Aucun créneau cette année."),
                                      this),
            QStringLiteral("courses.detail.slots-empty"));
        empty->setStyleSheet(colourStyle(Colours::secondary()));
        column->addWidget(empty);
    }
    if (!others.isEmpty()) {
        auto* toggle = TestId::set(new QToolButton(this), QStringLiteral("courses.detail.other-years"));
        toggle->setText(QStringLiteral("Autres années (") + QString::number(others.size()) + QLatin1Char(')'));
        toggle->setCheckable(true);
        toggle->setAutoRaise(true);
        toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        toggle->setArrowType(Qt::RightArrow);
        toggle->setStyleSheet(colourStyle(Colours::secondary()));
        ClickableCursor::apply(toggle);
        column->addWidget(toggle, 0, Qt::AlignLeft);
        auto* otherList = TestId::set(new QWidget(this), QStringLiteral("courses.detail.other-years.list"));
        auto* list = new QVBoxLayout(otherList);
        list->setContentsMargins(0, 4, 0, 0);
        list->setSpacing(8);
        addRows(list, others);
        otherList->hide();
        column->addWidget(otherList);
        connect(toggle, &QToolButton::toggled, otherList, [toggle, otherList](bool open) {
            toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
            otherList->setVisible(open);
        });
    }
}

QWidget* CourseSlotsSection::slotRow(const ScheduleSlot& slot, const Course& course)
{
    auto* row = TestId::set(new QWidget, { QStringLiteral("courses.detail.slot"), slot.id });
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    const QStringList& days = ScheduleSlot::dayLabels();
    const bool known = slot.dayOfWeek >= 1 && slot.dayOfWeek <= 7;
    auto* day = TestId::set(plainLabel(known ? days.at(slot.dayOfWeek) : QStringLiteral("?"), row),
        { QStringLiteral("courses.detail.slot-day"), slot.id });
    QFont dayFont = day->font();
    dayFont.setWeight(QFont::Medium);
    day->setFont(dayFont);
    first->addWidget(day);
    auto* times = plainLabel(slot.startTime + QStringLiteral("–") + slot.endTime, row);
    times->setStyleSheet(colourStyle(Colours::secondary()));
    first->addWidget(times);
    if (const Room* own = m_room(slot.roomId)) {
        auto* place = TestId::set(plainLabel(own->name, row), { QStringLiteral("courses.detail.slot-room"), slot.id });
        place->setStyleSheet(colourStyle(Colours::secondary()) + QStringLiteral(" font-size: 11px;"));
        place->setToolTip(QStringLiteral("Ce créneau a lieu dans un autre local que celui du cours"));
        first->addWidget(place);
    }
    if (slot.classGroup) {
        auto* pills = new CohortPills(row);
        CohortPills::Cohort cohort;
        const auto unit = m_store.teachingUnit(course.teachingUnitId);
        if (unit && unit->studyLevel) {
            cohort.level = StudyLevels::digit(*unit->studyLevel);
        }
        for (const CourseBranch& branch : m_store.courseBranchesByCourseId().value(course.id)) {
            cohort.optionNumbers.append(branch.branchId);
        }
        cohort.subgroupRaw = slot.classGroup->rawValue();
        pills->setCohort(cohort, [](int number) -> std::optional<CohortPills::OptionInfo> {
            const BranchInfo info = BranchCatalog::current().info(number);
            return CohortPills::OptionInfo { info.code, info.label, info.color };
        });
        first->addWidget(pills);
    }
    if (m_schedule.localOnlySlotIds().contains(slot.id)) {
        first->addWidget(localBadge(QStringLiteral("Sur cet ordinateur uniquement — inconnu du serveur"), {}));
    }
    first->addStretch(1);
    texts->addLayout(first);
    if (const auto period = m_schedule.periodLabel(slot, m_yearId)) {
        auto* label
            = TestId::set(plainLabel(period->text, row), { QStringLiteral("courses.detail.slot-period"), slot.id });
        QColor tint = Colours::secondary();
        if (!period->isOtherYear) {
            const auto it = m_schedule.slotPeriods().constFind(slot.periodId);
            tint = Colours::named(it != m_schedule.slotPeriods().constEnd() && it->type == PeriodType::Q1
                    ? Colours::Named::Blue
                    : Colours::Named::Orange);
        }
        label->setStyleSheet(colourStyle(tint) + QStringLiteral(" font-size: 11px;"));
        texts->addWidget(label);
    }
    line->addLayout(texts, 1);
    const auto exceptions = m_schedule.exceptionsBySlotId().value(slot.id);
    if (!exceptions.isEmpty()) {
        auto* count = TestId::set(
            plainLabel(QString::number(exceptions.size())
                    + (exceptions.size() == 1 ? QStringLiteral(" exception") : QStringLiteral(" exceptions")),
                row),
            { QStringLiteral("courses.detail.slot-exception-count"), slot.id });
        count->setStyleSheet(colourStyle(Colours::named(Colours::Named::Orange)) + QStringLiteral(" font-size: 11px;"));
        line->addWidget(count);
    }
    return row;
}

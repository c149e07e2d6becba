/*
 * Describes what the timetable screen can share and prepares the work without doing it.
 * `shareProvider` reads the current mode, period and teachers, then fills a provider with a key,
 * titles, scopes and a `make` function. Only when `make` is called with a scope does a coroutine
 * set the matching flag in its request and build the PDF. When there is nothing to export, an
 * unavailable provider with the same key is returned instead.
 */
#include "views/timetable/MyScheduleView.h"

#include "platform/Settings.h"
#include "services/courses/CoursesViewModel.h"
#include "services/programme/YearService.h"
#include "services/teachers/TeachersViewModel.h"
#include "services/timetable/ScheduleViewModel.h"
#include "views/timetable/ScheduleScreenRules.h"
#include "views/timetable/TimetableExports.h"

// The schedule screen's offer to the share panel: its timetables as PDF documents,
// built from what the screen shows (nothing is read from the database).

namespace {

ShareOutput outputOf(const TimetableExports::Output& output)
{
    // A PDF becomes a file; without one, the output's message is carried on as the reason why
    // nothing was made.
    if (output.pdf) {
        return ShareOutput::file(ExportDocument { *output.pdf }, output.fileName, ExportFormat::Pdf);
    }
    return ShareOutput::empty(output.message);
}

// Named coroutines over copies: the screen may be gone when the panel calls them.
QCoro::Task<ShareOutput> groupsPDF(
    TimetableExports::GroupsRequest request, QPointer<CoursesViewModel> courses, std::optional<QString> scope)
{
    // An absent scope never equals a text, so `all` is then false and the current group alone is
    // asked for.
    request.all = scope == QStringLiteral("all");
    // The guarded pointer turns null when the courses model is destroyed, which can happen between
    // the making of the provider and this call.
    if (!courses) {
        co_return ShareOutput::empty(TimetableExports::nothingToExport());
    }
    co_return outputOf(TimetableExports::makeGroupsPDF(request, *courses));
}

QCoro::Task<ShareOutput> teachersPDF(
    TimetableExports::TeachersRequest request, QPointer<CoursesViewModel> courses, std::optional<QString> scope)
{
    // The "each" scope and an absent one both leave `compared` false; only the exact text
    // "compared" sets it.
    request.compared = scope == QStringLiteral("compared");
    if (!courses) {
        co_return ShareOutput::empty(TimetableExports::nothingToExport());
    }
    co_return outputOf(TimetableExports::makeTeachersPDF(request, *courses));
}

} // namespace

ShareProvider MyScheduleView::shareProvider() const
{
    const bool groupsMode = m_mode == Mode::Groups;
    const std::optional<GroupTimetable::Group> group = currentGroup();
    const QList<GroupTimetable::Group> groups = groupList();
    // The key names what the offer depends on: mode, year, period, then the group or the compared
    // ids. Two compared teachers t1 and t2 in year y and period p give
    // "horaires|Enseignants|y|p|t1,t2". A missing year or period leaves its place empty, with the
    // separators kept, so the parts cannot shift.
    QString key = QStringLiteral("horaires|") + (groupsMode ? QStringLiteral("Groupes") : QStringLiteral("Enseignants"))
        + QLatin1Char('|') + m_context.yearId().value_or(QString()) + QLatin1Char('|') + m_periodId.value_or(QString())
        + QLatin1Char('|');
    if (groupsMode) {
        key += group ? TimetableExports::groupLabel(*group) : QString();
    } else {
        key += m_compareIds.join(QLatin1Char(','));
    }
    const QString reason = QStringLiteral("Aucun créneau à exporter");
    // These conditions hold for both modes. The test on `courses` must come before the loop below,
    // which uses the pointer directly.
    if (personalTeacherId().isEmpty() || periods().isEmpty() || !m_context.courses) {
        return ShareProvider::unavailable(key, reason);
    }

    TimetableExports::Common common;
    for (const AcademicPeriod& period : m_context.courses->periods()) {
        // Without a chosen period, or with one that the list does not hold, `common.period` keeps
        // its initial value.
        if (m_periodId && period.id == *m_periodId) {
            common.period = period;
        }
    }
    if (m_context.years) {
        if (const std::optional<AcademicYear> year = m_context.years->viewingYear()) {
            common.yearLabel = year->label;
        }
    }
    if (m_context.settings) {
        common.logo = TimetableExports::logo(*m_context.settings);
    }
    const QString periodLabel = TimetableExports::periodLabel(common.period, common.yearLabel);
    // Held by the `make` functions in place of a raw pointer, which could not tell them that the
    // model is gone.
    QPointer<CoursesViewModel> courses(m_context.courses);

    ShareProvider provider;
    provider.key = key;
    provider.title = QStringLiteral("Horaires — ") + periodLabel;
    provider.formats = { ExportFormat::Pdf };
    if (groupsMode) {
        // Group mode needs a selected group and the schedule store; the store is used below
        // without another test.
        if (!group || groups.isEmpty() || !m_context.schedule) {
            return ShareProvider::unavailable(key, reason);
        }
        const QString label = TimetableExports::groupLabel(*group);
        provider.detail = label;
        // The ids "group" and "all" are the contract with `groupsPDF` and `headerFor`, which
        // compare them as text; the second item of each pair is the wording shown.
        provider.scopes = { { QStringLiteral("group"), QStringLiteral("Ce groupe (") + label + QStringLiteral(")") },
            { QStringLiteral("all"), QStringLiteral("Tous les groupes (%1)").arg(groups.size()) } };
        provider.defaultScope = QStringLiteral("group");
        const QString title = provider.title;
        const int count = int(groups.size());
        // The captures are plain values and not the screen, so the header can still be worked out
        // after the screen has closed. With three groups, "all" gives "3 groupes"; any other scope
        // gives the label of the current group.
        provider.headerFor = [title, label, count](const std::optional<QString>& scope) {
            if (scope == QStringLiteral("all")) {
                return std::make_pair(title,
                    QString::number(count) + (count < 2 ? QStringLiteral(" groupe") : QStringLiteral(" groupes")));
            }
            return std::make_pair(title, label);
        };
        TimetableExports::GroupsRequest request;
        request.common = common;
        request.groups = groups;
        request.current = group;
        request.periodSlots = m_context.schedule->periodSlots();
        // The request is captured by value and passed by value again, so `groupsPDF` sets its flag
        // on its own copy and a second call starts from the same request.
        provider.make = [request, courses](ExportFormat, std::optional<QString> scope) {
            return groupsPDF(request, courses, std::move(scope));
        };
        return provider;
    }
    // From here on the mode is teachers. An empty grid leaves nothing to print, and the teachers
    // store is needed to turn ids into names.
    if (!m_context.schedule || m_context.schedule->gridSlots().isEmpty() || !m_context.teachers) {
        return ShareProvider::unavailable(key, reason);
    }
    const QStringList shown = ScheduleScreenRules::shownTeacherIds(personalTeacherId(), compared());
    QList<Teacher> teachers;
    QStringList names;
    // Walking the ids on the outside keeps the personal teacher first and the colleagues in their
    // added order. An id with no teacher behind it adds neither a page nor a name.
    for (const QString& id : shown) {
        for (const Teacher& teacher : m_context.teachers->teachers()) {
            if (teacher.id == id) {
                teachers.append(teacher);
                names.append(Teacher::formatDisplayName(teacher.firstName, teacher.lastName));
                break;
            }
        }
    }
    provider.detail = names.join(QStringLiteral(" · "));
    // With nobody to compare, the two layouts would not differ, so no scope is offered. The second
    // test covers chosen ids that no longer lead to a listed colleague.
    if (!m_compareIds.isEmpty() && !compared().isEmpty()) {
        provider.scopes = { { QStringLiteral("each"), QStringLiteral("Une page par enseignant") },
            { QStringLiteral("compared"), QStringLiteral("Comparaison sur une page") } };
        provider.defaultScope = QStringLiteral("each");
    }
    TimetableExports::TeachersRequest request;
    request.common = common;
    request.teachers = teachers;
    request.gridSlots = m_context.schedule->gridSlots();
    // Without settings the names keep their own case; the same default applies when the preference
    // was never set.
    request.lastNameUppercase = m_context.settings
        && m_context.settings->boolValue(QStringLiteral("preferences.display.lastNameUppercase"), false);
    provider.make = [request, courses](ExportFormat, std::optional<QString> scope) {
        return teachersPDF(request, courses, std::move(scope));
    };
    return provider;
}

/*
 * Turns the state of the store into two ordered lists of steps, each adding a widget, a row or a
 * gap to a column when the column runs it. The store is read at once, while the list is made, and
 * the steps hold copies of what they show, so a change of the data calls for a new list. The order
 * of the steps is the order on screen. Both builders return early while a result is awaited or
 * when there is nothing to show, so their later parts can count on a finished result.
 */
#include "views/alerts/AlertsSections.h"

#include <memory>

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/alerts/CrossAlertLookup.h"
#include "services/access/EditAccess.h"
#include "services/alerts/AlertsScreenStore.h"
#include "services/programme/YearService.h"
#include "views/alerts/AlertSignalList.h"
#include "views/alerts/AlertsLabels.h"
#include "views/alerts/CrossAlertList.h"
#include "views/style/Colours.h"
#include "views/widgets/TestId.h"

namespace AlertsSections {

namespace {

using Step = SlicedColumn::Step;

// Takes a factory and not a finished label, because the parent is known only when the step runs.
Step label(std::function<QLabel*(QWidget*)> make)
{
    return [make = std::move(make)](QVBoxLayout& column, QWidget& parent) { column.addWidget(make(&parent)); };
}

Step spacing(int height)
{
    return [height](QVBoxLayout& column, QWidget&) { column.addSpacing(height); };
}

// The screen's progress indicator, said while a section waits for its first result.
Step loading(const QString& testId)
{
    return [testId](QVBoxLayout& column, QWidget& parent) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 4, 0, 4);
        row->setSpacing(8);
        row->addWidget(AlertsLabels::busy(testId, &parent));
        // The stretch of 1 gives the text the rest of the width, and the bar keeps its fixed size
        // beside it.
        row->addWidget(AlertsLabels::secondary(AlertsLabels::text(QStringLiteral("Chargement…"), &parent, 0.85)), 1);
        column.addLayout(row);
    };
}

// The button keeps no open state of its own: the flag only picks the arrow, and a click calls the
// callback, which has to flip the flag and build the column again.
Step disclosure(const QString& testId, const QString& text, bool open, std::function<void()> toggle)
{
    return [testId, text, open, toggle = std::move(toggle)](QVBoxLayout& column, QWidget& parent) {
        auto* button = TestId::set(new QToolButton(&parent), testId);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setAutoRaise(true);
        button->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        button->setText(text);
        // The handler has its own copy of the callback, so it doesn't depend on the step still
        // existing when the click comes. With the button as context, the connection ends with it.
        QObject::connect(button, &QToolButton::clicked, button, [toggle]() {
            // Calling an empty std::function would throw, so a context without a toggle gives a
            // button that does nothing.
            if (toggle) {
                toggle();
            }
        });
        column.addWidget(button);
    };
}

// The resolved alerts on each side of the 30-day cut, both latest first.
struct Resolved
{
    QList<CrossAlert> recent;
    QList<CrossAlert> older;
};

// Latest resolutions first (an unreadable time first of all), cut at 30 days.
Resolved splitResolved(const QList<CrossAlert>& alerts)
{
    QList<std::pair<QDateTime, CrossAlert>> resolved;
    for (const CrossAlert& alert : alerts) {
        if (alert.resolution) {
            const std::optional<QDateTime> at = CrossAlertLookup::instant(alert.resolution->at);
            // The fallback lies at the end of the year 9999, so an alert with an unreadable time
            // sorts to the front and passes the cut: it stays among the recent ones and isn't
            // hidden with the older.
            resolved.append(
                std::make_pair(at.value_or(QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC)), alert));
        }
    }
    // Only the times are compared, and the sort is stable, so alerts with equal times keep the
    // store's order. That includes those that share the fallback time.
    std::stable_sort(resolved.begin(), resolved.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // 2592000 seconds are 30 days of 86400. At noon UTC on 31 January the cut is noon on 1
    // January, and an alert resolved exactly then still counts as recent.
    const QDateTime cutOff = QDateTime::currentDateTimeUtc().addSecs(-2592000);
    Resolved out;
    for (const auto& [at, alert] : std::as_const(resolved)) {
        (at >= cutOff ? out.recent : out.older).append(alert);
    }
    return out;
}

} // namespace

// After the title, one case wins: an error, then a missing teacher, then loading, and last the
// rows. The resolved alerts follow only in that last case.
QList<Step> cross(const Context& context)
{
    QList<Step> steps;
    const AlertsScreenStore& store = *context.store;
    QList<CrossAlert> badge;
    QList<CrossAlert> repeated;
    // Repeated absences stay out of the count in the title: three other active alerts and two
    // repeated absences give "(3)".
    for (const CrossAlert& alert : store.crossAlerts()) {
        if (alert.isActive()) {
            (alert.rule == AlertRule::AbsencesRepeated ? repeated : badge).append(alert);
        }
    }
    const std::optional<AcademicYear>& active = context.years->activeYear();
    // The note is needed when the screen shows another year than the active one, or when no viewed
    // year is given.
    if (context.me && active && (!context.viewedYearId || *context.viewedYearId != active->id)) {
        const QString note = QStringLiteral("Le badge compte l'année active (") + active->label + QStringLiteral(").");
        steps.append(
            label([note](QWidget* parent) { return AlertsLabels::secondary(AlertsLabels::text(note, parent, 0.85)); }));
    }
    // The count is known once a computation has finished.
    const bool ready = store.crossReady() || !context.me;
    const QString title = ready
        ? QStringLiteral("À traiter · vos étudiants (") + QString::number(badge.size()) + QLatin1Char(')')
        : QStringLiteral("À traiter · vos étudiants");
    steps.append(label([title](QWidget* parent) {
        return TestId::set(AlertsLabels::headline(title, parent), QStringLiteral("alerts.cross.title"));
    }));

    // An error hides the rows, even if the store still has some, and leaves only the title and the
    // note above it.
    if (const std::optional<QString>& error = store.crossError()) {
        const QString text = *error;
        steps.append(label([text](QWidget* parent) {
            QLabel* l = TestId::set(AlertsLabels::text(text, parent), QStringLiteral("alerts.cross.failure"));
            QPalette red = l->palette();
            red.setColor(QPalette::WindowText, Colours::named(Colours::Named::Red, parent->palette()));
            l->setPalette(red);
            return l;
        }));
        return steps;
    }
    if (!context.me) {
        steps.append(label([](QWidget* parent) {
            return AlertsLabels::secondary(
                AlertsLabels::text(QStringLiteral("Choisissez votre profil enseignant dans Préférences"), parent));
        }));
        return steps;
    }
    if (!ready) {
        steps.append(loading(QStringLiteral("alerts.cross.loading")));
        return steps;
    }

    // One lookup is shared by the steps and the lists they make, and it lives until its last
    // holder is gone, whatever the store does meanwhile.
    const auto lookup = std::make_shared<const CrossAlertLookup>(store.crossLookup());
    EditAccess* access = context.access;
    YearService* years = context.years;
    // An empty answer means no names to show: there is no access service, or the course is one of
    // the teacher's own. The year is read at each call. Both services are held as plain pointers
    // and must outlive the rows.
    const CrossAlertLookup::Colleagues colleagues = [access, years](const QString& courseId) -> QStringList {
        if (!access || access->myCourseIds().contains(courseId)) {
            return {};
        }
        return access->teacherNames(courseId, years->yearOnScreenId());
    };
    CrossAlertList::Actions actions;
    actions.center = context.center;
    actions.openStudent = context.toStudent;
    actions.resolve = context.resolve;
    // Each run of rows is one list, which makes its rows as they come near the view.
    const auto rows = [=](const QList<CrossAlert>& alerts) -> Step {
        // Everything is captured by value, because the context may be gone when the step runs.
        return [=](QVBoxLayout& column, QWidget& parent) {
            column.addWidget(new CrossAlertList(alerts, lookup, colleagues, actions, &parent));
        };
    };

    // There is no return here, since resolved alerts may still follow the empty message.
    if (badge.isEmpty() && repeated.isEmpty()) {
        steps.append(label([](QWidget* parent) {
            return TestId::set(
                AlertsLabels::secondary(AlertsLabels::text(QStringLiteral("Aucune alerte à traiter"), parent)),
                QStringLiteral("alerts.cross.empty"));
        }));
    }
    if (!badge.isEmpty()) {
        steps.append(rows(badge));
    }
    if (!repeated.isEmpty()) {
        steps.append(spacing(6));
        steps.append(label([](QWidget* parent) {
            return AlertsLabels::secondary(
                AlertsLabels::text(QStringLiteral("Absences répétées"), parent, 0.85, QFont::DemiBold));
        }));
        steps.append(rows(repeated));
    }

    const Resolved resolved = splitResolved(store.crossAlerts());
    if (resolved.recent.isEmpty() && resolved.older.isEmpty()) {
        return steps;
    }
    steps.append(spacing(10));
    // The number covers both groups: four recent and three older alerts give "Résolues (7)".
    steps.append(disclosure(QStringLiteral("alerts.cross.resolved"),
        QStringLiteral("Résolues (") + QString::number(resolved.recent.size() + resolved.older.size())
            + QLatin1Char(')'),
        context.showsResolved,
        context.toggleResolved));
    // While the first group is closed, the button of the older ones isn't shown either.
    if (!context.showsResolved) {
        return steps;
    }
    if (!resolved.recent.isEmpty()) {
        steps.append(rows(resolved.recent));
    }
    if (resolved.older.isEmpty()) {
        return steps;
    }
    // The older group has a flag of its own, so opening the first group doesn't open this one.
    steps.append(disclosure(QStringLiteral("alerts.cross.older"),
        QStringLiteral("Plus anciennes (") + QString::number(resolved.older.size()) + QLatin1Char(')'),
        context.showsOlderResolved,
        context.toggleOlderResolved));
    if (context.showsOlderResolved) {
        steps.append(rows(resolved.older));
    }
    return steps;
}

// Only the store and the two navigation callbacks are read from the context, so a caller may leave
// its other fields unset.
QList<Step> otherSignals(const Context& context)
{
    QList<Step> steps;
    const AlertsScreenStore& store = *context.store;
    steps.append(label([](QWidget* parent) {
        return TestId::set(
            AlertsLabels::headline(QStringLiteral("Autres signaux"), parent), QStringLiteral("alerts.signals.title"));
    }));
    if (!store.signalsReady()) {
        steps.append(loading(QStringLiteral("alerts.signals.loading")));
        return steps;
    }
    const OtherSignals& signalLists = store.otherSignals();
    if (signalLists.totalCount() == 0) {
        steps.append(label([](QWidget* parent) {
            return TestId::set(
                AlertsLabels::secondary(AlertsLabels::text(
                    QStringLiteral("Aucune alerte — tous les étudiants respectent les seuils définis."), parent)),
                QStringLiteral("alerts.signals.empty"));
        }));
        return steps;
    }
    // The callbacks are copied out so that the steps hold no reference to the context.
    const auto toStudent = context.toStudent;
    const auto toEvaluation = context.toEvaluation;
    // This helper may capture by reference because it is called only within this function, unlike
    // the steps it appends. An empty list adds nothing, not even the gap.
    const auto section = [&](const QString& title, const QList<AlertItem>& items) {
        if (items.isEmpty()) {
            return;
        }
        steps.append(spacing(8));
        const QString header = title + QStringLiteral(" (") + QString::number(items.size()) + QLatin1Char(')');
        steps.append(label([header](QWidget* parent) { return AlertsLabels::text(header, parent); }));
        steps.append([items, toStudent, toEvaluation](QVBoxLayout& column, QWidget& parent) {
            column.addWidget(new AlertSignalList(items, toStudent, toEvaluation, &parent));
        });
    };
    // An alert kind without items leaves no trace, so the sections shown keep this order and close
    // up.
    section(QStringLiteral("Étudiants en risque"), signalLists.atRisk);
    section(QStringLiteral("Moyenne insuffisante"), signalLists.lowGrade);
    section(QStringLiteral("Absentéisme"), signalLists.absenteeism);
    section(QStringLiteral("Notes manquantes"), signalLists.missingGrades);
    section(QStringLiteral("Observations préoccupantes"), signalLists.concerningNotes);
    return steps;
}

} // namespace AlertsSections

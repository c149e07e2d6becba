#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QString>

#include "models/alerts/CrossAlert.h"
#include "views/alerts/SlicedColumn.h"

class AlertCenter;
class AlertsScreenStore;
class EditAccess;
class YearService;

// The sections of the alerts list, as the steps of a sliced column: the cross-course
// alerts about the teacher's students (to deal with, repeated absences, resolved
// ones), then the other signals. Each says it is loading until the store has a
// finished result for the year on screen, and only then that nothing was found.
namespace AlertsSections {

struct Context
{
    AlertsScreenStore* store = nullptr;
    AlertCenter* center = nullptr;
    YearService* years = nullptr;
    EditAccess* access = nullptr; // none: grades never name colleagues
    std::optional<QString> me; // the current teacher
    std::optional<QString> viewedYearId;
    std::function<void(const QString&)> toStudent;
    std::function<void(const QString&)> toEvaluation;
    std::function<void(const CrossAlert&)> resolve;
    bool showsResolved = false;
    bool showsOlderResolved = false;
    std::function<void()> toggleResolved;
    std::function<void()> toggleOlderResolved;
};

QList<SlicedColumn::Step> cross(const Context& context);
QList<SlicedColumn::Step> otherSignals(const Context& context);

} // namespace AlertsSections

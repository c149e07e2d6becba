#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>

#include "models/classlists/ListImportLine.h"
#include "models/classlists/SecretariatList.h"
#include "models/programme/AcademicYear.h"
#include "models/programme/Branch.h"
#include "models/programme/ClassGroup.h"
#include "models/programme/ClassGroupRules.h"

class ListReading;
class QWidget;

// What the class-list import sheet asks of its opener: the reading of a file, the
// matching and the application of the lines, and the years, options and groups it
// offers. The sheet reaches no store itself.
struct ListImportServices
{
    // The text lines of a file, read off the GUI thread; throws when it cannot be read
    // or once `reading` is cancelled. The reading reports its pages through `reading`.
    std::function<QCoro::Task<QStringList>(QString path, std::shared_ptr<ListReading> reading)> readLines;
    // The option named by the list's heading.
    std::function<std::optional<Branch>(std::optional<QString> headingName)> branchForHeading;
    std::function<QCoro::Task<ListImportMatch>(
        QList<SecretariatList::Row>, QString yearId, std::optional<ClassGroup>, std::optional<Branch>)>
        match;
    // Throws when nothing was written.
    std::function<QCoro::Task<ListImportResult>(
        QList<ListImportLine>, QString yearId, std::optional<ClassGroup>, std::optional<Branch>)>
        apply;
    // Every year, in the year service's order.
    std::function<QList<AcademicYear>()> years;
    std::function<LevelCounts(std::optional<QString> yearId, std::optional<Branch>)> groupCounts;
    // The options a picker offers, the given one included.
    std::function<QList<Branch>(std::optional<Branch>)> offeredOptions;
    std::function<QString(int number)> optionLabel;
    // A modal file panel over `parent`; none when cancelled. Empty: the platform's panel.
    std::function<std::optional<QString>(QWidget* parent)> chooseFile;
};

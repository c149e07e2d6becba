/*
 * Connects the class-list import sheet to the application's stores without the sheet knowing them.
 * opener checks what is needed and returns a function; each call of that function builds a store,
 * wraps it in a set of callbacks and opens the sheet with them.
 */
#include "app/ClassListImport.h"

#include <memory>

#include "app/AppEnvironment.h"
#include "models/programme/BranchCatalog.h"
#include "services/classlists/ClassListImportStore.h"
#include "services/classlists/ListTextRecognizer.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"
#include "services/students/StudentsViewModel.h"
#include "views/classlists/StudentListImportSheet.h"

namespace ClassListImport {

namespace {

// The callbacks that use the store each hold a shared pointer to it, so it lives until the last of
// them is gone. The year service and the options are captured as plain pointers and must outlive
// the sheet.
ListImportServices services(const AppEnvironment& environment, std::shared_ptr<ClassListImportStore> store)
{
    YearService* years = environment.years;
    ActiveOptions* options = environment.options;
    ListImportServices services;
    services.readLines = [](QString path, std::shared_ptr<ListReading> reading) {
        return ListTextRecognizer::lines(std::move(path), std::move(reading));
    };
    services.branchForHeading = [store](std::optional<QString> heading) { return store->branch(heading); };
    services.match = [store](QList<SecretariatList::Row> rows,
                         QString yearId,
                         std::optional<ClassGroup> group,
                         std::optional<Branch> branch) {
        return store->matchListRows(std::move(rows), std::move(yearId), std::move(group), std::move(branch));
    };
    services.apply = [store](QList<ListImportLine> lines,
                         QString yearId,
                         std::optional<ClassGroup> group,
                         std::optional<Branch> branch) {
        return store->applyListImport(std::move(lines), std::move(yearId), std::move(group), std::move(branch));
    };
    services.years = [years]() { return years->years(); };
    services.groupCounts = [years](std::optional<QString> yearId, std::optional<Branch> branch) {
        // Only the branch's number is passed on; no branch stays "none" rather than becoming a
        // number.
        return years->groupCounts(yearId, branch ? std::optional<int>(branch->number) : std::nullopt);
    };
    services.offeredOptions = [options](std::optional<Branch> including) { return options->offered(including); };
    // The catalogue is asked at each call, so a label follows the catalogue current at that
    // moment.
    services.optionLabel = [](int number) { return BranchCatalog::current().info(number).label; };
    return services;
}

} // namespace

// An empty function means that the import cannot be offered, so a caller has to test the result
// before calling it.
std::function<void(QWidget* host)> opener(const AppEnvironment& environment)
{
    if (!environment.students || !environment.years || !environment.options || !environment.access) {
        return {};
    }
    // A copy, because the returned function can be called long after the reference has ended. It
    // copies the pointers, not the services behind them, which must still exist then.
    const AppEnvironment env = environment;
    return [env](QWidget* host) {
        ClassListImportStore::Collaborators collaborators;
        StudentsViewModel* students = env.students;
        // Runs through the students' store after an import so that it can follow the rows written
        // behind its back.
        collaborators.afterImport = [students]() { return students->afterWrite(true); };
        collaborators.options = env.options;
        collaborators.settings = env.settings;
        // Created inside the function and not outside it, so that two openings share no import
        // state.
        auto store = std::make_shared<ClassListImportStore>(env.queue, *env.access, std::move(collaborators));
        StudentListImportSheet::open(services(env, std::move(store)), host);
    };
}

} // namespace ClassListImport

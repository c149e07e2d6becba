#pragma once

#include <functional>

struct AppEnvironment;
class QWidget;

// The class-list import of the students section, over the application's stores.
namespace ClassListImport {

// Opens the import sheet over a host's window; each sheet gets its own import store,
// kept alive by the sheet's reads and writes until the last one has finished.
std::function<void(QWidget* host)> opener(const AppEnvironment& environment);

} // namespace ClassListImport

#pragma once

#include <functional>

#include "app/AppEnvironment.h"
#include "views/lists/BulkActionPresentation.h"

class QWidget;

// The join and link sheets over the application's services, as every host presents
// them: the main window's toolbar and the synchronisation pane (the join), the
// students' and courses' lists and records (the links).
namespace JoinSheets {

// Presents the join sheet over `host`'s window, unless one is already open there.
// A written join starts one full synchronisation round.
void presentJoin(const AppEnvironment& environment, QWidget* host);

// The link sheet of a request; a written link adopts the caller again and starts one
// full round.
BulkActionPresentation::LinkSheetFactory linkSheet(const AppEnvironment& environment);

} // namespace JoinSheets

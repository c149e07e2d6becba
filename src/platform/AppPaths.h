#pragma once

#include <QString>

namespace AppPaths {

// The application's data folder: $QUILLBROOK_DATA_DIR when set, else
// ~/.local/share/Quillbrook. Not created here.
QString dataFolder();

// The database file inside the data folder.
QString databaseFile();

} // namespace AppPaths

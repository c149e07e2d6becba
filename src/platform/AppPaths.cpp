/*
 * Works out where the data folder and the database file lie, afresh at each call, with the
 * environment variable taking precedence over the standard location.
 */
#include "platform/AppPaths.h"

#include <QDir>
#include <QStandardPaths>

namespace AppPaths {

QString dataFolder()
{
    const QString overridden = qEnvironmentVariable("QUILLBROOK_DATA_DIR");
    if (!overridden.isEmpty()) {
        return QDir::cleanPath(overridden);
    }
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Quillbrook");
}

QString databaseFile()
{
    return dataFolder() + QStringLiteral("/quillbrook.db");
}

} // namespace AppPaths

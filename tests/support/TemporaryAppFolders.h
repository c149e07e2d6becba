#pragma once

#include <QString>
#include <QTemporaryDir>

// A fresh temporary folder holding the application's data and configuration folders
// ("data" and "config" in it), named in $QUILLBROOK_DATA_DIR and $QUILLBROOK_CONFIG_DIR
// for the rest of the test program.
class TemporaryAppFolders
{
public:
    TemporaryAppFolders()
    {
        qputenv("QUILLBROOK_DATA_DIR", filePath(QStringLiteral("data")).toUtf8());
        qputenv("QUILLBROOK_CONFIG_DIR", filePath(QStringLiteral("config")).toUtf8());
    }

    QString filePath(const QString& name) const { return m_folder.filePath(name); }

private:
    QTemporaryDir m_folder;
};

#include <QApplication>

#include "app/StartupWindow.h"
#include "services/DatabaseService.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quillbrook"));
    QApplication::setApplicationName(QStringLiteral("Quillbrook"));
    QApplication::setDesktopFileName(QStringLiteral("org.quillbrook.Quillbrook"));

    DatabaseService& database = DatabaseService::shared();
    StartupWindow window(database);
    window.show();
    database.setup();
    return app.exec();
}

#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>

namespace TestSupport {

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeout.count()) {
            return done();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

bool saveRender(QWidget& widget, const QString& name, bool adjustSize)
{
    const QString folder = QDir::current().filePath(QStringLiteral("renders"));
    QDir().mkpath(folder);
    if (adjustSize) {
        widget.adjustSize();
    }
    return widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace TestSupport

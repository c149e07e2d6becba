/*
 * Helpers for tests that have to wait for the event loop, look at drawn widgets or find files of
 * the project. The waiting ones rest on one polling loop, which keeps events flowing while a
 * condition is checked again and again. The drawing ones grab a widget into an image, to count its
 * pixels or to save it.
 */
#include "support/TestSupport.h"

#include "views/widgets/TextFit.h"

#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QPalette>
#include <QTest>
#include <QThread>
#include <QWidget>

namespace {

// How many pixels of `widget`'s picture are near `colour`.
int pixelsNear(QWidget& widget, const QColor& colour)
{
    const QImage image = widget.grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The comparison adds 1 or 0. Channel differences of 10, 10 and 10 sum to 30 and
            // count; 20, 20 and 0 sum to 40 and do not.
            count += qAbs(c.red() - colour.red()) + qAbs(c.green() - colour.green()) + qAbs(c.blue() - colour.blue()) < 40;
        }
    }
    return count;
}

} // namespace

namespace TestSupport {

QString recordId(const QString& name)
{
    // "b1" gives 6231 and so 62310000-0000-0000-0000-000000000000. Digits past 32 are cut, so
    // names that share their first 16 bytes get the same id.
    const QString hex = QString::fromLatin1(name.toUtf8().toHex()).leftJustified(32, QLatin1Char('0'), true);
    return hex.left(8) + QLatin1Char('-') + hex.mid(8, 4) + QLatin1Char('-') + hex.mid(12, 4) + QLatin1Char('-')
        + hex.mid(16, 4) + QLatin1Char('-') + hex.mid(20);
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeout.count()) {
            // Asks once more, as the condition may have come true since the loop's check.
            return done();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

int focusRingPixels(QWidget& widget)
{
    widget.show();
    if (!QTest::qWaitForWindowExposed(&widget)) {
        return 0;
    }
    widget.activateWindow();
    const QColor ring = widget.palette().color(QPalette::Highlight);
    widget.clearFocus();
    // Counted without focus first, so that highlight-coloured pixels the widget shows anyway
    // cancel out in the difference.
    const int without = pixelsNear(widget, ring);
    widget.setFocus(Qt::TabFocusReason);
    if (!widget.hasFocus()) {
        return 0;
    }
    return pixelsNear(widget, ring) - without;
}

QStringList settledFitFindings(const QWidget& window, std::chrono::milliseconds timeout)
{
    // The wait's result is ignored: after a timeout the findings read next are what the caller
    // needs to see.
    waitUntil([&]() { return TextFit::findings(window).isEmpty(); }, timeout);
    return TextFit::findings(window);
}

std::string fitFindings(const QWidget& window, std::chrono::milliseconds timeout)
{
    return settledFitFindings(window, timeout).join(QLatin1Char('\n')).toStdString();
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

namespace TestSupport {

QString sourceTree()
{
    const QString given = qEnvironmentVariable("QB_SOURCE_TREE");
    if (!given.isEmpty()) {
        return QDir::cleanPath(given);
    }
    // Climbs from the program's folder until one holds both marker files; at the root cdUp() fails
    // and the result is an empty string.
    QDir dir(QCoreApplication::applicationDirPath());
    do {
        if (QFileInfo::exists(dir.filePath(QStringLiteral("tests/CMakeLists.txt")))
            && QFileInfo::exists(dir.filePath(QStringLiteral("src/CMakeLists.txt")))) {
            return dir.absolutePath();
        }
    } while (dir.cdUp());
    return QString();
}

QString testDataDir()
{
    return QDir(sourceTree()).filePath(QStringLiteral("tests/data"));
}

QString builtProgram(const QString& name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

} // namespace TestSupport

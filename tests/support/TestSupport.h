#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QString>
#include <QStringList>

class QWidget;

namespace TestSupport {

// A record id of the schema's form (a UUID's text) made from a short name such as "b1"
// or "s-good": the name's bytes in hexadecimal, left-aligned and padded with zeros, so
// that the ids sort as their names do. At most 16 bytes of name.
QString recordId(const QString& name);

// Runs the event loop until `done()` holds or `timeout` passes; returns `done()`.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// What the text-fit check finds cut in `window` once its layouts have settled; empty
// when every text fits. A resize is laid out over several turns of the event loop, later
// on a busy machine, so it waits up to `timeout` for the texts to fit.
QStringList settledFitFindings(const QWidget& window, std::chrono::milliseconds timeout = std::chrono::seconds(3));
// The same findings, one line each.
std::string fitFindings(const QWidget& window, std::chrono::milliseconds timeout = std::chrono::seconds(3));

// Writes a picture of `widget` to renders/<name>.png in the test's working folder,
// for a look by eye; false when it cannot be written.
bool saveRender(QWidget& widget, const QString& name, bool adjustSize = true);

// Shows `widget` in its own window and gives it the keyboard: how many more pixels of
// the highlight colour it shows then than without the keyboard (its focus ring).
int focusRingPixels(QWidget& widget);

// The project's source tree: $QB_SOURCE_TREE when set, else the first folder above the test
// program that holds tests/CMakeLists.txt (the build folder lies inside the tree).
// Kept out of the compile commands, so that another clone of the tree hits the compiler cache.
QString sourceTree();
// The tests' data folder, tests/data of the source tree.
QString testDataDir();
// A helper program built beside the test programs (the kill-storm children).
QString builtProgram(const QString& name);

namespace Detail {

template <typename T>
QCoro::Task<> drive(QCoro::Task<T> task, std::optional<T>* out, std::exception_ptr* error, bool* finished)
{
    try {
        out->emplace(co_await std::move(task));
    } catch (...) {
        *error = std::current_exception();
    }
    *finished = true;
}

inline QCoro::Task<> driveVoid(QCoro::Task<> task, std::exception_ptr* error, bool* finished)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *finished = true;
}

} // namespace Detail

// Awaits a task from a plain test function, running the event loop, and rethrows
// its exception (the library's own blocking wait never returns when a task throws).
template <typename T> T await(QCoro::Task<T>&& task)
{
    std::optional<T> out;
    std::exception_ptr error;
    bool finished = false;
    auto driver = Detail::drive<T>(std::move(task), &out, &error, &finished);
    waitUntil([&]() { return finished; }, std::chrono::seconds(60));
    if (error) {
        std::rethrow_exception(error);
    }
    if (!finished) {
        throw std::runtime_error("task did not finish");
    }
    return std::move(*out);
}

inline void await(QCoro::Task<>&& task)
{
    std::exception_ptr error;
    bool finished = false;
    auto driver = Detail::driveVoid(std::move(task), &error, &finished);
    waitUntil([&]() { return finished; }, std::chrono::seconds(60));
    if (error) {
        std::rethrow_exception(error);
    }
    if (!finished) {
        throw std::runtime_error("task did not finish");
    }
}

} // namespace TestSupport

// The descendant of `root` of type T named `name`, or null.
template <typename T> T* find(QObject& root, const QString& name)
{
    return root.findChild<T*>(name);
}

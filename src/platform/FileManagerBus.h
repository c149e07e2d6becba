#pragma once

#include <functional>

#include <QString>

// The desktop's file manager, reached over the session bus
// (org.freedesktop.FileManager1): it opens a window on a file's folder with the
// file selected.
namespace FileManagerBus {

// Asks the file manager to show `path` selected; `done` then gets whether it took
// the request (false with no session bus, no file manager answering, or an error).
// `done` runs on the calling thread, after this returns.
void showItem(const QString& path, std::function<void(bool shown)> done);

} // namespace FileManagerBus

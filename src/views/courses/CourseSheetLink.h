#pragma once

#include <optional>

#include <QString>
#include <QUrl>

// The course sheet's address as the course page treats it. The address is shared
// data (synchronised, imported), so only web and mail addresses are ever opened.
namespace CourseSheetLink {

// The stored text as an address: none when absent, empty or not an address.
std::optional<QUrl> parse(const std::optional<QString>& text);

// True for an address the page opens: http, https or mailto.
bool opens(const QUrl& url);

} // namespace CourseSheetLink

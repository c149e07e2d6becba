/*
 * Parses the stored text strictly and leaves the choice of openable addresses to Linkify, so an
 * address that parses may still not open.
 */
#include "views/courses/CourseSheetLink.h"

#include "views/widgets/Linkify.h"

namespace CourseSheetLink {

std::optional<QUrl> parse(const std::optional<QString>& text)
{
    if (!text || text->isEmpty()) {
        return std::nullopt;
    }
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty()) {
        return std::nullopt;
    }
    return url;
}

bool opens(const QUrl& url)
{
    return Linkify::isAllowed(url);
}

} // namespace CourseSheetLink

/*
 * Holds what both readings of a reply share: opening the file at an offset, turning a number's
 * text into a JSON value, and splitting an array into objects. Failures to open or seek come out
 * as the same error as a document that cannot be parsed.
 */
#include "services/sync/PullReplyJson.h"

#include <charconv>
#include <cmath>

#include <QFile>

namespace PullReplyJson {

AppError unreadableReply()
{
    return AppError(QStringLiteral("La réponse du serveur n'est pas un document JSON lisible."));
}

OpenFile::OpenFile(const QString& path, qint64 offset)
    : m_file(std::fopen(QFile::encodeName(path).constData(), "rb"))
{
    if (!m_file || (offset > 0 && fseeko(m_file, off_t(offset), SEEK_SET) != 0)) {
        throw unreadableReply();
    }
}

OpenFile::~OpenFile()
{
    if (m_file) {
        std::fclose(m_file);
    }
}

std::optional<QJsonValue> numberOf(const char* text, size_t length, bool& asSent)
{
    const char* end = text + length;
    // 1e3 and 1.0 go straight to the double below, though their values are whole.
    const bool integral = std::none_of(text, end, [](char c) { return c == '.' || c == 'e' || c == 'E'; });
    if (integral) {
        qint64 whole = 0;
        // An integer too big for 64 bits, such as 18446744073709551616, fails here and falls
        // through to the double, with asSent set. On success asSent is left untouched, so callers
        // start it at false.
        const auto [at, error] = std::from_chars(text, end, whole);
        if (error == std::errc() && at == end) {
            return QJsonValue(whole);
        }
    }
    double number = 0;
    const auto [at, error] = std::from_chars(text, end, number);
    if (error != std::errc() || at != end || !std::isfinite(number)) {
        return std::nullopt; // beyond what a double holds: not a number JSON readers share
    }
    asSent = integral;
    return QJsonValue(number);
}

QList<QJsonObject> objectsOf(const QJsonValue& value)
{
    QList<QJsonObject> out;
    const QJsonArray array = value.toArray();
    out.reserve(array.size());
    for (const QJsonValue& element : array) {
        out.append(element.toObject());
    }
    return out;
}

} // namespace PullReplyJson

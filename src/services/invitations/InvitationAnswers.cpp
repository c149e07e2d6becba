/*
 * Turns the raw bytes of a server answer into typed values, or into none when the shape is wrong.
 * Each public reader gets the root object through answerObject, then pulls members out with the
 * small typed helpers and gives up at the first one that does not fit. Results are built in a
 * local value and returned only once complete, so a caller never receives a half-filled one. No
 * state is shared, and the readers can be called in any order.
 */
#include "services/invitations/InvitationAnswers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace InvitationAnswers {

namespace {

// Valid JSON whose root is not an object, such as "[]", gives none just like malformed or empty
// input.
std::optional<QJsonObject> answerObject(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return std::nullopt;
    }
    return doc.object();
}

// A required text member.
bool answerText(const QJsonObject& from, const char* key, QString& out)
{
    // An absent key reads as undefined, so the single string test refuses absent, null and wrongly
    // typed members alike. An empty string passes.
    const QJsonValue value = from.value(QLatin1String(key));
    if (!value.isString()) {
        return false;
    }
    out = value.toString();
    return true;
}

// An optional text member: absent or null gives none; any other type fails.
bool answerOptionalText(const QJsonObject& from, const char* key, std::optional<QString>& out)
{
    const QJsonValue value = from.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) {
        // Clears whatever the caller's variable held, so an absent member cannot leave an old
        // value behind.
        out.reset();
        return true;
    }
    if (!value.isString()) {
        return false;
    }
    out = value.toString();
    return true;
}

std::optional<InvitedTeacher> answerTeacher(const QJsonObject& from)
{
    const QJsonValue value = from.value(QLatin1String("teacher"));
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject fields = value.toObject();
    InvitedTeacher out;
    if (!answerText(fields, "id", out.id) || !answerText(fields, "first_name", out.firstName)
        || !answerText(fields, "last_name", out.lastName)) {
        return std::nullopt;
    }
    return out;
}

// Takes a plain value because the elements of a JSON array can be of any type; one that is not an
// object gives none.
std::optional<AccountDevice> answerDevice(const QJsonValue& value)
{
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject fields = value.toObject();
    AccountDevice out;
    if (!answerText(fields, "id", out.id) || !answerText(fields, "device_name", out.deviceName)
        || !answerText(fields, "created_at", out.createdAt)
        || !answerOptionalText(fields, "last_used_at", out.lastUsedAt)) {
        return std::nullopt;
    }
    // Tested before the conversion, because toBool() would quietly turn a missing or non-Boolean
    // member into false.
    const QJsonValue mine = fields.value(QLatin1String("is_this_computer"));
    if (!mine.isBool()) {
        return std::nullopt;
    }
    out.isThisComputer = mine.toBool();
    return out;
}

} // namespace

std::optional<InvitationPreview> preview(const QByteArray& body)
{
    const auto root = answerObject(body);
    if (!root) {
        return std::nullopt;
    }
    InvitationPreview out;
    const auto invited = answerTeacher(*root);
    // The teacher is tested first and dereferenced only below. The expiry stays the server's text:
    // it is not checked to be a date.
    if (!invited || !answerText(*root, "school_name", out.schoolName) || !answerText(*root, "expires_at", out.expiry)) {
        return std::nullopt;
    }
    out.teacherId = invited->id;
    out.teacherFirstName = invited->firstName;
    out.teacherLastName = invited->lastName;
    return out;
}

std::optional<InvitationAcceptance> acceptance(const QByteArray& body)
{
    const auto root = answerObject(body);
    if (!root) {
        return std::nullopt;
    }
    InvitationAcceptance out;
    const auto invited = answerTeacher(*root);
    if (!invited || !answerText(*root, "api_key", out.apiKey) || !answerText(*root, "school_name", out.schoolName)) {
        return std::nullopt;
    }
    out.teacher = *invited;
    return out;
}

std::optional<CreatedInvitation> created(const QByteArray& body)
{
    const auto root = answerObject(body);
    if (!root) {
        return std::nullopt;
    }
    CreatedInvitation out;
    if (!answerText(*root, "code", out.code) || !answerText(*root, "link", out.link)
        || !answerText(*root, "expires_at", out.expiresAt)) {
        return std::nullopt;
    }
    return out;
}

std::optional<QList<AccountDevice>> devices(const QByteArray& body)
{
    const auto root = answerObject(body);
    if (!root) {
        return std::nullopt;
    }
    const QJsonValue list = root->value(QLatin1String("devices"));
    if (!list.isArray()) {
        return std::nullopt;
    }
    QList<AccountDevice> out;
    // One unreadable entry discards the whole list, so a shortened list is never passed off as
    // complete. An empty array gives an empty list, not none.
    for (const QJsonValue& value : list.toArray()) {
        const auto one = answerDevice(value);
        if (!one) {
            return std::nullopt;
        }
        out.append(*one);
    }
    return out;
}

// The answer has two levels: none means an unreadable body, while a held false means the server
// said "revoked": false. Testing only the optional would take that false for success.
std::optional<bool> revoked(const QByteArray& body)
{
    const auto root = answerObject(body);
    if (!root) {
        return std::nullopt;
    }
    const QJsonValue value = root->value(QLatin1String("revoked"));
    if (!value.isBool()) {
        return std::nullopt;
    }
    return value.toBool();
}

std::optional<Refusal> refusal(const QByteArray& body)
{
    const auto root = answerObject(body);
    if (!root) {
        return std::nullopt;
    }
    Refusal out;
    // An empty object gives a Refusal with both members none, whereas a wrongly typed "error"
    // gives none even if "reason" is readable.
    if (!answerOptionalText(*root, "error", out.error) || !answerOptionalText(*root, "reason", out.reason)) {
        return std::nullopt;
    }
    return out;
}

} // namespace InvitationAnswers

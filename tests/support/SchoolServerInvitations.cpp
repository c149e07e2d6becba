// The invitation and devices scripts of the tests' school server.
#include "support/SchoolServer.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUrlQuery>

namespace {

QString nowText()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

// The alphabet has 32 characters, ten digits and 22 letters (no I, L, O or U), and bounded(32)
// gives 0 to 31, so every index is valid. The bound must follow any change to the alphabet's
// length. The characters need no escaping in a link.
QString newCode()
{
    static const QString alphabet = QStringLiteral("0123456789ABCDEFGHJKMNPQRSTVWXYZ");
    QString code;
    for (int i = 0; i < 28; ++i) {
        code.append(alphabet.at(int(QRandomGenerator::global()->bounded(32))));
    }
    return code;
}

QJsonObject refusal(const QString& error)
{
    return { { QStringLiteral("error"), error } };
}

} // namespace

void SchoolServer::setTeacherName(const QString& teacherId, const QString& firstName, const QString& lastName)
{
    m_teacherNames.insert(teacherId, { firstName, lastName });
}

QString SchoolServer::addInvitation(const std::optional<QString>& teacherId)
{
    Invitation invitation;
    invitation.code = newCode();
    invitation.teacherId = teacherId;
    invitation.expiresAt = QDateTime::currentDateTimeUtc().addDays(7).toString(Qt::ISODate);
    m_invitations.append(invitation);
    return invitation.code;
}

QString SchoolServer::invitationLink(const QString& code) const
{
    return QStringLiteral("https://127.0.0.1:%1/invite.php?c=%2").arg(m_port).arg(code);
}

// Issued keys are recognised by the prefix that invite() gives them, so both places must keep the
// same text. The list is read from the devices, so a key disappears from it once its computer is
// revoked.
QStringList SchoolServer::issuedKeys() const
{
    QStringList keys;
    for (const Device& device : m_devices) {
        if (device.key.startsWith(QLatin1String("cle-invitation-"))) {
            keys.append(device.key);
        }
    }
    return keys;
}

// A key has at most one device: adding a known key again changes nothing, and the first name and
// creation time stay.
void SchoolServer::addDevice(const QString& key, const QString& name)
{
    for (const Device& device : m_devices) {
        if (device.key == key) {
            return;
        }
    }
    m_devices.append({ QStringLiteral("dev-%1").arg(m_devices.size() + 1), key, name, nowText(), std::nullopt });
}

void SchoolServer::noteUse(const QString& key)
{
    for (Device& device : m_devices) {
        if (device.key == key) {
            device.lastUsedAt = nowText();
        }
    }
}

// Without a teacher the id is an empty string and the names are the administration's. A teacher
// whose name was not set keeps their own id but also gets those default names.
QJsonObject SchoolServer::teacherObject(const std::optional<QString>& teacherId) const
{
    const auto names = m_teacherNames.value(
        teacherId.value_or(QString()), { QStringLiteral("Administration"), QStringLiteral("de l'école") });
    return { { QStringLiteral("id"), teacherId.value_or(QString()) },
        { QStringLiteral("first_name"), names.first },
        { QStringLiteral("last_name"), names.second } };
}

// Creating an invitation needs a known key that is not legacy. Looking at one or accepting it
// needs only its code, since the new computer has no key yet. Those two share the checks for an
// unknown code (404) and a used one (410), then part by method.
std::pair<int, QJsonObject> SchoolServer::invite(const Request& request)
{
    const QUrlQuery query(request.url);
    const QString key = QString::fromUtf8(request.headers.value("x-api-key"));
    if (request.method == "POST" && query.queryItemValue(QStringLiteral("action")) == QLatin1String("create")) {
        const auto caller = m_keys.constFind(key);
        if (caller == m_keys.constEnd()) {
            return { 401, refusal(QStringLiteral("clé inconnue")) };
        }
        if (m_legacyKeys.contains(key)) {
            return { 403,
                { { QStringLiteral("error"), QStringLiteral("ancienne clé") },
                    { QStringLiteral("reason"), QStringLiteral("legacy") } } };
        }
        // The invitation is for the caller's own account, so a teacher's key invites to that
        // teacher and a key without a teacher to the administrators' account. addInvitation
        // appends, which is why last() below is the one just made.
        const QString code = addInvitation(caller->teacherId);
        return { 200,
            { { QStringLiteral("code"), code },
                { QStringLiteral("link"), invitationLink(code) },
                { QStringLiteral("expires_at"), m_invitations.last().expiresAt } } };
    }

    // A body that is not a JSON object parses to an empty one, so its code is empty, matches no
    // generated code and ends in the 404.
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const QString code = request.method == "POST" ? body.value(QLatin1String("code")).toString()
                                                  : query.queryItemValue(QStringLiteral("code"));
    // Points into m_invitations, so nothing may be added to that list while it is in use.
    Invitation* found = nullptr;
    for (Invitation& invitation : m_invitations) {
        if (invitation.code == code) {
            found = &invitation;
        }
    }
    if (!found) {
        return { 404, refusal(QStringLiteral("Cette invitation est inconnue ou a expiré.")) };
    }
    if (found->used) {
        return { 410, refusal(QStringLiteral("Cette invitation a déjà été utilisée.")) };
    }
    // Looking does not use the invitation up: the client can show the school and teacher first and
    // accept afterwards.
    if (request.method != "POST") {
        return { 200,
            { { QStringLiteral("school_name"), m_schoolName },
                { QStringLiteral("teacher"), teacherObject(found->teacherId) },
                { QStringLiteral("expires_at"), found->expiresAt } } };
    }
    // Checked before the invitation is marked used, so a client refused here can try again with
    // the same code. A missing protocol reads as 0.
    if (body.value(QLatin1String("protocol")).toInt() != m_protocol) {
        return { 426, { { QStringLiteral("required_protocol"), m_protocol } } };
    }
    found->used = true;
    // The counter is raised first, so the first key is cle-invitation-1. It does not go down when
    // a computer is revoked, so an issued number does not come back.
    const QString issued = QStringLiteral("cle-invitation-%1").arg(++m_issued);
    const std::optional<QString> teacher = found->teacherId;
    // An invitation without a teacher gives an administrator's key; one with a teacher gives an
    // ordinary key bound to that teacher. From here on the key is accepted like those given by
    // addKey.
    m_keys.insert(issued, Caller(teacher, !teacher.has_value()));
    const QString name = body.value(QLatin1String("device_name")).toString();
    addDevice(issued, name.isEmpty() ? QStringLiteral("Ordinateur") : name);
    return { 200,
        { { QStringLiteral("api_key"), issued },
            { QStringLiteral("school_name"), m_schoolName },
            { QStringLiteral("teacher"), teacherObject(teacher) } } };
}

// Lists the computers of the caller's account, or on POST revokes the one whose id is in "revoke".
// The key is checked first: 401 if unknown, 403 with the reason "legacy" if old.
std::pair<int, QJsonObject> SchoolServer::devicesScript(const Request& request)
{
    const QString key = QString::fromUtf8(request.headers.value("x-api-key"));
    const auto caller = m_keys.constFind(key);
    if (caller == m_keys.constEnd()) {
        return { 401, refusal(QStringLiteral("clé inconnue")) };
    }
    if (m_legacyKeys.contains(key)) {
        return { 403,
            { { QStringLiteral("error"), QStringLiteral("ancienne clé") },
                { QStringLiteral("reason"), QStringLiteral("legacy") } } };
    }
    // Copied because the revocation below removes from m_keys, after which the caller iterator may
    // no longer be used.
    const std::optional<QString> teacher = caller->teacherId;
    // A device belongs to the account of its key. Two keys without a teacher compare equal, so all
    // administrators' computers form one account.
    auto sameAccount = [this, &teacher](const Device& device) {
        const auto owner = m_keys.constFind(device.key);
        return owner != m_keys.constEnd() && owner->teacherId == teacher;
    };
    if (request.method == "POST") {
        const QString id = QJsonDocument::fromJson(request.body).object().value(QLatin1String("revoke")).toString();
        for (qsizetype i = 0; i < m_devices.size(); ++i) {
            if (m_devices.at(i).id == id && sameAccount(m_devices.at(i))) {
                // The key is removed first, while the device that names it is still in the list;
                // from then on requests with it get 401. A computer may revoke itself, as its own
                // device passes the same test.
                m_keys.remove(m_devices.at(i).key);
                m_devices.removeAt(i);
                return { 200, { { QStringLiteral("revoked"), true } } };
            }
        }
        // A device of another account gets the same answer as an id that does not exist.
        return { 404, refusal(QStringLiteral("Cet ordinateur est inconnu.")) };
    }
    QJsonArray list;
    for (const Device& device : m_devices) {
        if (!sameAccount(device)) {
            continue;
        }
        QJsonObject row { { QStringLiteral("id"), device.id },
            { QStringLiteral("device_name"), device.name },
            { QStringLiteral("created_at"), device.createdAt },
            { QStringLiteral("is_this_computer"), device.key == key } };
        // A computer that has not been used yet has an explicit null here, so the member is
        // present in every row.
        row.insert(QStringLiteral("last_used_at"), device.lastUsedAt ? QJsonValue(*device.lastUsedAt) : QJsonValue());
        list.append(row);
    }
    return { 200, { { QStringLiteral("devices"), list } } };
}

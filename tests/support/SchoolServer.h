#pragma once

#include <functional>
#include <optional>

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>
#include <QUrl>

// A small school server for the tests: sync.php, pull.php and portrait.php of
// protocol 12, invite.php and devices.php, over TLS on 127.0.0.1, with a self-signed certificate made when it
// starts. It keeps every accepted change in a log numbered by its cursor, answers
// delta and full pulls from it, stores portraits by hash, and can be told to refuse
// (a status, another protocol, a redirect, corrections) to exercise the client.
class SchoolServer : public QAbstractHttpServer
{
    Q_OBJECT

public:
    struct Caller
    {
        std::optional<QString> teacherId;
        bool isAdmin;
        QJsonValue permissions; // null: every permission
        Caller(std::optional<QString> teacher = std::nullopt, bool admin = true, QJsonValue rights = QJsonValue::Null)
            : teacherId(std::move(teacher))
            , isAdmin(admin)
            , permissions(std::move(rights))
        {
        }
    };

    // One request as it arrived.
    struct Request
    {
        QString endpoint; // "sync.php", "pull.php", "portrait.php"
        QByteArray method;
        QUrl url;
        QHash<QByteArray, QByteArray> headers; // lower-case names
        QByteArray body;
        quint16 peerPort = 0; // the client's end of the connection it came on
    };

    explicit SchoolServer(QObject* parent = nullptr);

    quint16 port() const { return m_port; }
    // https://127.0.0.1:<port>/api/sync.php
    QString syncAddress() const;
    // SHA-256 of the certificate, raw bytes.
    QByteArray fingerprint() const;
    const QSslCertificate& certificate() const { return m_certificate; }

    void addKey(const QString& key, const Caller& caller);
    void addKey(const QString& key) { addKey(key, Caller()); }

    // Refusals and answers to come.
    void setProtocol(int protocol) { m_protocol = protocol; } // announced in every reply
    void setForcedStatus(int status, const QByteArray& body = {}) { m_forcedStatus = status, m_forcedBody = body; }
    void setRedirect(const QString& location, int status = 302) { m_redirect = location, m_redirectStatus = status; }
    void refusePortraits(bool refuse) { m_refusePortraits = refuse; }
    // How the server answers from now on: as it should; by dropping the connection
    // without a word; with a reply that announces its size and then sends one byte
    // every `trickleMs`; or with a reply cut short: it announces its size and sends half
    // of it, or, with a length set by setAnnouncedLength, announces that length and sends
    // its whole body, and then the server closes the connection.
    enum class Answer { normal, reset, trickle, cut };
    void setAnswer(Answer answer, int trickleMs = 1000) { m_answer = answer, m_trickleMs = trickleMs; }
    // The answer above holds only for this endpoint ("pull.php"...); empty: for all.
    void setAnswerOnly(const QString& endpoint) { m_answerOnly = endpoint; }
    // A trickled or cut reply announces this many bytes instead of its own size (0: its own).
    void setAnnouncedLength(qint64 bytes) { m_announced = bytes; }
    // Members that replace those of the next pull reply's "changes" ("rows", "deleted",
    // "pivots"), whatever their shape, for one pull.
    void setNextPullChanges(const QJsonObject& members) { m_nextPullChanges = members; }

    // Merged into the next push reply: "corrections", "stats", "warnings", "portrait_failed".
    void setNextPushReply(const QJsonObject& extra) { m_nextPushExtra = extra; }
    // Called on each push request as it arrives, before it is answered.
    void setPushArrival(std::function<void()> arrival) { m_pushArrival = std::move(arrival); }
    // Ids the next push may not change: they are answered with corrections.
    void refuseNextPushOf(const QString& table, const QString& id) { m_refused.append({ table, id }); }

    // Server data set directly (as another computer would have pushed).
    void putRow(const QString& table, const QJsonObject& row);
    void deleteRow(const QString& table, const QString& id);
    void putLinks(const QString& table, const QString& parentId, const QJsonArray& links);

    const QList<Request>& requests() const { return m_requests; }
    qint64 cursor() const { return m_log.size(); }
    std::optional<QJsonObject> row(const QString& table, const QString& id) const;
    // Every row held, by table then id, and every link set, by table then parent id.
    const QHash<QString, QHash<QString, QJsonObject>>& rows() const { return m_rows; }
    const QHash<QString, QHash<QString, QJsonArray>>& links() const { return m_links; }
    QHash<QString, QByteArray> portraits() const { return m_portraits; }

    // The invitation and devices scripts (invite.php, devices.php).
    struct Invitation
    {
        QString code;
        std::optional<QString> teacherId;
        QString expiresAt;
        bool used = false;
    };
    struct Device
    {
        QString id;
        QString key;
        QString name;
        QString createdAt;
        std::optional<QString> lastUsedAt;
    };
    void setSchoolName(const QString& name) { m_schoolName = name; }
    void setTeacherName(const QString& teacherId, const QString& firstName, const QString& lastName);
    // A new invitation for the teacher (none: the administrators' account); its code.
    QString addInvitation(const std::optional<QString>& teacherId);
    // Requests made with this key are refused as made with an old key.
    void markLegacy(const QString& key) { m_legacyKeys.append(key); }
    // The web link of an invitation: https://127.0.0.1:<port>/invite.php?c=<code>
    QString invitationLink(const QString& code) const;
    const QList<Invitation>& invitations() const { return m_invitations; }
    const QList<Device>& devices() const { return m_devices; }
    // The keys handed out by accepted invitations, in order.
    QStringList issuedKeys() const;
    // Answers from now on with this content type instead of application/json.
    void setContentType(const QByteArray& type) { m_contentType = type; }
    // Replies of sync.php and pull.php write every empty map as an empty array, as many
    // server languages encode one.
    void setEmptyMapsAsArrays(bool arrays) { m_emptyMapsAsArrays = arrays; }
    // Answers from now on announce their length, send half of it, then close.
    void setTruncated(bool truncated) { m_truncated = truncated; }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Change
    {
        enum class Kind { row, deletion, links };
        Kind kind = Kind::row;
        QString table;
        QString id; // the record, or the parent of a link set
        QJsonObject row;
        QJsonArray links;
        QString origin; // the key that pushed it; a computer is not sent back its own changes
    };

    QJsonObject push(const QJsonObject& body, const QString& key);
    QJsonObject pullReply(qint64 since, bool full, const Caller& caller, const QString& key);
    void record(const Change& change);
    void trickle(QTcpSocket* socket, const QByteArray& body);
    void cut(QTcpSocket* socket, const QByteArray& body);
    // invite.php and devices.php: status and JSON body.
    std::pair<int, QJsonObject> invite(const Request& request);
    std::pair<int, QJsonObject> devicesScript(const Request& request);
    void noteUse(const QString& key);
    QJsonObject teacherObject(const std::optional<QString>& teacherId) const;
    // The computer of a key, named as the key's own for keys given by addKey.
    void addDevice(const QString& key, const QString& name = QStringLiteral("Ordinateur d'essai"));

    QSslCertificate m_certificate;
    QSslKey m_key;
    quint16 m_port = 0;
    QHash<QString, Caller> m_keys;
    int m_protocol = 12;
    int m_forcedStatus = 0;
    QByteArray m_forcedBody;
    QString m_redirect;
    int m_redirectStatus = 302;
    bool m_refusePortraits = false;
    Answer m_answer = Answer::normal;
    int m_trickleMs = 1000;
    QString m_answerOnly;
    qint64 m_announced = 0;
    QJsonObject m_nextPullChanges;
    QJsonObject m_nextPushExtra;
    QList<std::pair<QString, QString>> m_refused;
    std::function<void()> m_pushArrival;

    QList<Change> m_log;
    QHash<QString, QHash<QString, QJsonObject>> m_rows;
    QHash<QString, QHash<QString, QJsonArray>> m_links;
    QHash<QString, QByteArray> m_portraits; // hash -> bytes
    QList<Request> m_requests;

    QString m_schoolName = QStringLiteral("Haute École d'essai");
    QHash<QString, std::pair<QString, QString>> m_teacherNames;
    QList<Invitation> m_invitations;
    QList<Device> m_devices;
    QStringList m_legacyKeys;
    QByteArray m_contentType = QByteArrayLiteral("application/json");
    bool m_truncated = false;
    bool m_emptyMapsAsArrays = false;
    int m_issued = 0;
};

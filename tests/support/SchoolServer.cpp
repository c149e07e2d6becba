/*
 * Plays a school's synchronisation server over HTTPS on the local machine, and misbehaves when a
 * test asks it to. Its data is the current rows and links plus a log of changes; record() updates
 * both for the test's own edits and for pushes from clients, and an incremental pull replays the
 * log from a position. handleRequest() first notes the request, then applies the faults a test has
 * set, then checks the caller's key and serves the endpoint. Some settings, such as refused
 * records and extra reply fields, last for one push or pull only.
 */
#include "support/SchoolServer.h"

#include <memory>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <QCryptographicHash>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QPointer>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace {

// A P-256 key and a certificate for 127.0.0.1, signed by itself.
std::pair<QByteArray, QByteArray> makeCertificate()
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    // X.509 counts versions from zero, so 2 means version 3, the one that allows the extension
    // added below.
    X509_set_version(cert, 2);
    // The mask keeps the serial number within 31 bits, so it stays positive and fits a long on
    // every platform.
    ASN1_INTEGER_set(X509_get_serialNumber(cert), long(QDateTime::currentSecsSinceEpoch() & 0x7fffffff));
    // Valid from one hour ago, which tolerates a small clock difference, until 86400 seconds (one
    // day) from now.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(
        name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(
        name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Serveur d'essai"), -1, -1, 0);
    // Issuer and subject are the same name, as a self-signed certificate needs, so this comes
    // after the name is complete.
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    // Clients check an IP address against this extension, not against the common name.
    // X509_add_ext() adds a copy, so the extension is freed here.
    if (X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "IP:127.0.0.1")) {
        X509_add_ext(cert, san, -1);
        X509_EXTENSION_free(san);
    }
    // The signature covers the fields set above; a change to the certificate after this line would
    // make it invalid.
    X509_sign(cert, key, EVP_sha256());

    // Runs a PEM writer on a memory BIO and returns the text. The data pointer belongs to the BIO,
    // so the bytes are copied into the array before BIO_free().
    auto pem = [](auto write) {
        BIO* bio = BIO_new(BIO_s_mem());
        write(bio);
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        QByteArray out(data, int(size));
        BIO_free(bio);
        return out;
    };
    const QByteArray certPem = pem([cert](BIO* bio) { PEM_write_bio_X509(bio, cert); });
    const QByteArray keyPem
        = pem([key](BIO* bio) { PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr); });
    X509_free(cert);
    EVP_PKEY_free(key);
    return { certPem, keyPem };
}

QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The value with every empty object inside it written as an empty array.
QJsonValue emptyMapsAsArrays(const QJsonValue& value)
{
    // Works from the outside in: {"rows": {}, "deleted": {"students": ["a"]}} becomes {"rows": [],
    // "deleted": {"students": ["a"]}}. An empty object at the top also turns into an array; the
    // replies passed in hold at least the protocol, so theirs stays an object.
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        if (object.isEmpty()) {
            return QJsonArray();
        }
        QJsonObject out;
        for (auto it = object.begin(); it != object.end(); ++it) {
            out.insert(it.key(), emptyMapsAsArrays(it.value()));
        }
        return out;
    }
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue& element : value.toArray()) {
            out.append(emptyMapsAsArrays(element));
        }
        return out;
    }
    return value;
}

QString personTable(const QString& type)
{
    // Takes the singular or the plural. Another type gives an empty name, under which the portrait
    // request finds no row and answers 404.
    if (type == QLatin1String("student") || type == QLatin1String("students")) {
        return QStringLiteral("students");
    }
    if (type == QLatin1String("teacher") || type == QLatin1String("teachers")) {
        return QStringLiteral("teachers");
    }
    return {};
}

// The bytes of the single part of a multipart body.
QByteArray multipartContent(const QByteArray& body, const QByteArray& contentType)
{
    const int at = int(contentType.indexOf("boundary="));
    if (at < 0) {
        return {};
    }
    // Skips the nine characters of "boundary=". For a quoted value "abc" the closing quote is at
    // index 4, so mid(1, 3) yields abc.
    QByteArray boundary = contentType.mid(at + 9);
    if (boundary.startsWith('"')) {
        boundary = boundary.mid(1, boundary.indexOf('"', 1) - 1);
    }
    const QByteArray delimiter = "--" + boundary;
    const int first = int(body.indexOf(delimiter));
    // The part's headers end at the first blank line after the opening delimiter. The line break
    // before the next delimiter belongs to that delimiter, so it is searched for together with it
    // and stays out of the content.
    const int headersEnd = int(body.indexOf("\r\n\r\n", first));
    const int next = int(body.indexOf("\r\n" + delimiter, headersEnd));
    if (first < 0 || headersEnd < 0 || next < 0) {
        return {};
    }
    // With the blank line found at 100 and the next delimiter at 160, the content starts at 104
    // and is 56 bytes long.
    return body.mid(headersEnd + 4, next - headersEnd - 4);
}

} // namespace

SchoolServer::SchoolServer(QObject* parent)
    : QAbstractHttpServer(parent)
{
    // Each server makes its own key and certificate. TLS is set up before listen(), which then
    // opens a TLS socket, and port 0 lets the system pick a free port, so several servers can run
    // side by side.
    const auto [certPem, keyPem] = makeCertificate();
    m_certificate = QSslCertificate(certPem, QSsl::Pem);
    m_key = QSslKey(keyPem, QSsl::Ec, QSsl::Pem);
    sslSetup(m_certificate, m_key);
    m_port = listen(QHostAddress(QHostAddress::LocalHost), 0);
}

void SchoolServer::trickle(QTcpSocket* socket, const QByteArray& body)
{
    // An announced length set by the test replaces the real one; when it is larger than the body,
    // the client goes on waiting after the last byte.
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
        + QByteArray::number(m_announced > 0 ? m_announced : body.size()) + "\r\n\r\n");
    // The timer is a child of the socket and dies with it, so a client that hangs up also ends the
    // sending.
    auto* timer = new QTimer(socket);
    // The position is shared through a pointer because the lambda's own captures are constant
    // between ticks.
    auto sent = std::make_shared<qsizetype>(0);
    QPointer<QTcpSocket> guard(socket);
    // Sends one byte per tick: 200 bytes at 50 ms take ten seconds. The tick after the last byte
    // stops the timer and leaves the connection open.
    connect(timer, &QTimer::timeout, socket, [guard, timer, body, sent]() {
        if (!guard || *sent >= body.size()) {
            timer->stop();
            return;
        }
        guard->write(body.mid(*sent, 1));
        ++*sent;
    });
    timer->start(m_trickleMs);
}

void SchoolServer::cut(QTcpSocket* socket, const QByteArray& body)
{
    // Without an announced length, a body of 101 bytes is announced in full and 50 bytes are sent.
    // With one, the whole body is sent under that length. Either way the connection then closes.
    const qint64 announced = m_announced > 0 ? m_announced : body.size();
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
        + QByteArray::number(announced) + "\r\n\r\n" + (m_announced > 0 ? body : body.left(body.size() / 2)));
    socket->flush();
    socket->disconnectFromHost();
}

QString SchoolServer::syncAddress() const
{
    return QStringLiteral("https://127.0.0.1:%1/api/sync.php").arg(m_port);
}

QByteArray SchoolServer::fingerprint() const
{
    // The digest is the raw 32 bytes, not hexadecimal text.
    return m_certificate.digest(QCryptographicHash::Sha256);
}

void SchoolServer::addKey(const QString& key, const Caller& caller)
{
    m_keys.insert(key, caller);
    addDevice(key);
}

void SchoolServer::record(const Change& change)
{
    // The one place that changes rows and links, so that the current state and the log agree.
    // Positions in the log serve as pull cursors, so entries are only appended; removing one would
    // shift the cursors clients already hold.
    switch (change.kind) {
    case Change::Kind::row:
        m_rows[change.table].insert(change.id, change.row);
        break;
    case Change::Kind::deletion:
        m_rows[change.table].remove(change.id);
        break;
    case Change::Kind::links:
        m_links[change.table].insert(change.id, change.links);
        break;
    }
    m_log.append(change);
}

void SchoolServer::putRow(const QString& table, const QJsonObject& row)
{
    // No origin is given, so the change looks like another computer's and an incremental pull
    // sends it to any key.
    record({ Change::Kind::row, table, row.value(QLatin1String("id")).toString(), row, {} });
}

void SchoolServer::deleteRow(const QString& table, const QString& id)
{
    record({ Change::Kind::deletion, table, id, {}, {} });
}

void SchoolServer::putLinks(const QString& table, const QString& parentId, const QJsonArray& links)
{
    // Replaces the parent's whole set of links; an empty array clears it.
    record({ Change::Kind::links, table, parentId, {}, links });
}

std::optional<QJsonObject> SchoolServer::row(const QString& table, const QString& id) const
{
    // value() gives an empty table for an unknown name, without adding one to m_rows as operator[]
    // would.
    const auto rows = m_rows.value(table);
    const auto found = rows.constFind(id);
    if (found == rows.constEnd()) {
        return std::nullopt;
    }
    return found.value();
}

QJsonObject SchoolServer::push(const QJsonObject& body, const QString& key)
{
    // Applies deletions, then rows, then links. A record listed in m_refused is left unchanged and
    // counted, and the reply carries the server's own version so that the client can put it back.
    // Accepted changes are logged with the caller's key as origin, which later keeps them out of
    // that caller's incremental pulls.
    QJsonObject correctionRows;
    QJsonObject correctionDeleted;
    qint64 rejected = 0;
    auto refused = [this](const QString& table, const QString& id) {
        return m_refused.contains(std::pair<QString, QString>(table, id));
    };
    const QJsonObject deleted = body.value(QLatin1String("deleted_ids")).toObject();
    for (auto it = deleted.begin(); it != deleted.end(); ++it) {
        for (const QJsonValue& id : it.value().toArray()) {
            if (refused(it.key(), id.toString())) {
                ++rejected;
                // A refused deletion sends the kept row back. If the server has no such row, only
                // the count shows the refusal.
                if (const auto kept = row(it.key(), id.toString())) {
                    // value() returns a copy, so the list has to be inserted again after the
                    // append.
                    QJsonArray list = correctionRows.value(it.key()).toArray();
                    list.append(*kept);
                    correctionRows.insert(it.key(), list);
                }
                continue;
            }
            record({ Change::Kind::deletion, it.key(), id.toString(), {}, {}, key });
        }
    }
    const QJsonObject rows = body.value(QLatin1String("rows")).toObject();
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        for (const QJsonValue& value : it.value().toArray()) {
            QJsonObject incoming = value.toObject();
            const QString id = incoming.value(QLatin1String("id")).toString();
            if (refused(it.key(), id)) {
                ++rejected;
                // A refused change is undone with the server's row. When the server never had the
                // record, its id goes among the deleted ones, so the client drops what it had
                // added.
                if (const auto kept = row(it.key(), id)) {
                    QJsonArray list = correctionRows.value(it.key()).toArray();
                    list.append(*kept);
                    correctionRows.insert(it.key(), list);
                } else {
                    QJsonArray list = correctionDeleted.value(it.key()).toArray();
                    list.append(id);
                    correctionDeleted.insert(it.key(), list);
                }
                continue;
            }
            // A row sent without its portrait hash keeps the server's.
            if (!incoming.contains(QLatin1String("photo_hash"))) {
                if (const auto stored = row(it.key(), id)) {
                    if (stored->contains(QLatin1String("photo_hash"))) {
                        incoming.insert(QStringLiteral("photo_hash"), stored->value(QLatin1String("photo_hash")));
                    }
                }
            }
            record({ Change::Kind::row, it.key(), id, incoming, {}, key });
        }
    }
    const QJsonObject pivots = body.value(QLatin1String("pivots")).toObject();
    for (auto it = pivots.begin(); it != pivots.end(); ++it) {
        // Links are recorded as sent; the refusals above are not consulted for them.
        const QJsonObject parents = it.value().toObject();
        for (auto p = parents.begin(); p != parents.end(); ++p) {
            record({ Change::Kind::links, it.key(), p.key(), {}, p.value().toArray(), key });
        }
    }
    // Refusals hold for one push, so the same records are accepted when sent again.
    m_refused.clear();
    QJsonObject reply { { QStringLiteral("protocol"), m_protocol },
        { QStringLiteral("stats"), QJsonObject { { QStringLiteral("rejected"), rejected } } } };
    if (!correctionRows.isEmpty() || !correctionDeleted.isEmpty()) {
        reply.insert(QStringLiteral("corrections"),
            QJsonObject {
                { QStringLiteral("rows"), correctionRows }, { QStringLiteral("deleted"), correctionDeleted } });
    }
    // Inserted last, so a test can replace a regular field of the reply as well as add one, for
    // this push only.
    for (auto it = m_nextPushExtra.begin(); it != m_nextPushExtra.end(); ++it) {
        reply.insert(it.key(), it.value());
    }
    m_nextPushExtra = {};
    return reply;
}

QJsonObject SchoolServer::pullReply(qint64 since, bool full, const Caller& caller, const QString& key)
{
    QJsonObject rows;
    QJsonObject deleted;
    QJsonObject pivots;
    // A full reply is the current state, with no deletions and including the caller's own changes.
    // The client has to treat a record missing from it as gone.
    if (full) {
        for (auto t = m_rows.begin(); t != m_rows.end(); ++t) {
            QJsonArray list;
            for (const QJsonObject& r : t.value()) {
                list.append(r);
            }
            rows.insert(t.key(), list);
        }
        for (auto t = m_links.begin(); t != m_links.end(); ++t) {
            QJsonObject parents;
            for (auto p = t.value().begin(); p != t.value().end(); ++p) {
                parents.insert(p.key(), p.value());
            }
            pivots.insert(t.key(), parents);
        }
    } else {
        // The latest state of every record changed after `since`.
        QHash<QString, QHash<QString, const Change*>> latest;
        // Keeps the records in the order they first changed, which the hash does not. With the log
        // "A changed, B changed, A deleted" and since 0, the order is A, B, and A is sent once, as
        // a deletion.
        QList<std::pair<QString, QString>> order;
        for (qint64 i = std::max<qint64>(since, 0); i < m_log.size(); ++i) {
            const Change& change = m_log.at(i);
            // The prefix keeps a link change apart from a row change with the same table and id,
            // so neither hides the other.
            const QString kind = change.kind == Change::Kind::links ? QStringLiteral("links:") : QString();
            if (!latest[kind + change.table].contains(change.id)) {
                order.append({ kind + change.table, change.id });
            }
            // Pointing into m_log is fine here because nothing is appended to it before the reply
            // is built.
            latest[kind + change.table].insert(change.id, &change);
        }
        for (const auto& [table, id] : order) {
            const Change* change = latest.value(table).value(id);
            // Only the origin of the latest change counts: if another computer changed the record
            // after this one did, it is sent.
            if (!change->origin.isEmpty() && change->origin == key) {
                continue; // the computer's own latest change
            }
            switch (change->kind) {
            case Change::Kind::row: {
                QJsonArray list = rows.value(change->table).toArray();
                list.append(change->row);
                rows.insert(change->table, list);
                break;
            }
            case Change::Kind::deletion: {
                QJsonArray list = deleted.value(change->table).toArray();
                list.append(change->id);
                deleted.insert(change->table, list);
                break;
            }
            case Change::Kind::links: {
                QJsonObject parents = pivots.value(change->table).toObject();
                parents.insert(change->id, change->links);
                pivots.insert(change->table, parents);
                break;
            }
            }
        }
    }
    QJsonObject callerObject { { QStringLiteral("is_admin"), caller.isAdmin },
        { QStringLiteral("permissions"), caller.permissions } };
    // For a caller who is not a teacher the field is left out, not sent as null.
    if (caller.teacherId) {
        callerObject.insert(QStringLiteral("teacher_id"), *caller.teacherId);
    }
    QJsonObject changes {
        { QStringLiteral("rows"), rows }, { QStringLiteral("deleted"), deleted }, { QStringLiteral("pivots"), pivots }
    };
    // Replaces or adds whole parts of the changes, for this pull only.
    for (auto it = m_nextPullChanges.begin(); it != m_nextPullChanges.end(); ++it) {
        changes.insert(it.key(), it.value());
    }
    m_nextPullChanges = {};
    return QJsonObject { { QStringLiteral("protocol"), m_protocol },
        { QStringLiteral("cursor"), cursor() },
        { QStringLiteral("full"), full },
        { QStringLiteral("changes"), changes },
        { QStringLiteral("caller"), callerObject },
        { QStringLiteral("portraits_seeded"), true } };
}

bool SchoolServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    QHttpServerResponder responder = makeResponder(request, socket);
    Request seen;
    seen.url = request.url();
    // The last part of the path, so "/api/pull.php" gives "pull.php" whatever the folder.
    seen.endpoint = request.url().path().section(QLatin1Char('/'), -1);
    seen.method
        = request.method() == QHttpServerRequest::Method::Post ? QByteArrayLiteral("POST") : QByteArrayLiteral("GET");
    for (const auto& [name, value] : request.headers()) {
        // Header names are case-insensitive in HTTP, so they are stored in lower case, the form
        // the lookups below use.
        seen.headers.insert(name.toLower(), value);
    }
    seen.body = request.body();
    seen.peerPort = socket->peerPort();
    // Noted before any fault or check, so a test also sees the requests that were refused or cut
    // off.
    m_requests.append(seen);

    auto reply = [this, &responder, socket](const QByteArray& body, int status) {
        if (m_truncated) {
            socket->write("HTTP/1.1 " + QByteArray::number(status) + " OK\r\nContent-Type: " + m_contentType
                + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body.left(body.size() / 2));
            socket->flush();
            socket->disconnectFromHost();
            return;
        }
        responder.write(body, m_contentType, QHttpServerResponder::StatusCode(status));
    };
    // When m_answerOnly names an endpoint, the others keep answering normally.
    const Answer answer = m_answerOnly.isEmpty() || m_answerOnly == seen.endpoint ? m_answer : Answer::normal;
    if (answer == Answer::reset) {
        socket->abort();
        return true;
    }
    // These answers write to the socket themselves and come before the redirect, the forced status
    // and the protocol check. A pull with a known key gets its real reply as the body; other
    // requests get only the protocol number.
    if (answer == Answer::trickle || answer == Answer::cut) {
        const QUrlQuery query(request.url());
        const auto caller = m_keys.constFind(QString::fromUtf8(seen.headers.value("x-api-key")));
        const bool pull = seen.endpoint == QLatin1String("pull.php") && caller != m_keys.constEnd();
        const QByteArray body = pull ? json(pullReply(query.queryItemValue(QStringLiteral("since")).toLongLong(),
                                    query.queryItemValue(QStringLiteral("full")) == QLatin1String("1"),
                                    caller.value(),
                                    caller.key()))
                                     : json({ { QStringLiteral("protocol"), m_protocol } });
        if (answer == Answer::trickle) {
            trickle(socket, body);
        } else {
            cut(socket, body);
        }
        return true;
    }
    if (!m_redirect.isEmpty()) {
        responder.write({ { QByteArrayLiteral("Location"), m_redirect.toUtf8() } },
            QHttpServerResponder::StatusCode(m_redirectStatus));
        return true;
    }
    // Zero means no forced status. A forced one answers before the key check, and the request
    // changes no data.
    if (m_forcedStatus) {
        reply(m_forcedBody, m_forcedStatus);
        return true;
    }
    // Handled ahead of the key check, so a request without a known key still reaches these two.
    if (seen.endpoint == QLatin1String("invite.php") || seen.endpoint == QLatin1String("devices.php")) {
        const auto [status, body] = seen.endpoint == QLatin1String("invite.php") ? invite(seen) : devicesScript(seen);
        reply(json(body), status);
        return true;
    }
    const auto caller = m_keys.constFind(QString::fromUtf8(seen.headers.value("x-api-key")));
    if (caller == m_keys.constEnd()) {
        reply(json({ { QStringLiteral("error"), QStringLiteral("clé inconnue") } }), 401);
        return true;
    }
    noteUse(caller.key());
    const QUrlQuery query(request.url());
    if (seen.endpoint == QLatin1String("sync.php") && seen.method == "POST") {
        // Runs before the push is applied, so a test can change the server's data at that very
        // moment, as another computer might.
        if (m_pushArrival) {
            m_pushArrival();
        }
        const QJsonObject body = QJsonDocument::fromJson(seen.body).object();
        // A body that is not JSON reads as an empty object, whose protocol is 0, and gets the same
        // 426 answer. m_protocol only sets the number reported back.
        if (body.value(QLatin1String("protocol")).toInt() != 12) {
            reply(json({ { QStringLiteral("required_protocol"), m_protocol } }), 426);
            return true;
        }
        const QJsonObject answer = push(body, caller.key());
        reply(m_emptyMapsAsArrays ? json(emptyMapsAsArrays(answer).toObject()) : json(answer), 200);
        return true;
    }
    if (seen.endpoint == QLatin1String("pull.php")) {
        if (query.queryItemValue(QStringLiteral("protocol")) != QLatin1String("12")) {
            reply(json({ { QStringLiteral("required_protocol"), m_protocol } }), 426);
            return true;
        }
        const bool full = query.queryItemValue(QStringLiteral("full")) == QLatin1String("1");
        // A missing or unreadable position gives 0, which replays the log from its start.
        const qint64 since = query.queryItemValue(QStringLiteral("since")).toLongLong();
        const QJsonObject answer = pullReply(since, full, caller.value(), caller.key());
        reply(m_emptyMapsAsArrays ? json(emptyMapsAsArrays(answer).toObject()) : json(answer), 200);
        return true;
    }
    if (seen.endpoint == QLatin1String("portrait.php")) {
        if (seen.method == "POST") {
            if (m_refusePortraits || !caller->isAdmin) {
                reply(json({ { QStringLiteral("error"), QStringLiteral("Droits insuffisants pour les portraits") } }),
                    403);
                return true;
            }
            const QByteArray bytes = multipartContent(seen.body, seen.headers.value("content-type"));
            const QString hash = query.queryItemValue(QStringLiteral("hash"));
            // The hash must be the SHA-256 of the content in lower-case hexadecimal, as toHex()
            // writes it. An empty or unreadable part is refused too.
            if (bytes.isEmpty()
                || QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()) != hash) {
                reply(json({ { QStringLiteral("error"), QStringLiteral("portrait illisible") } }), 400);
                return true;
            }
            // Stored by hash alone, so two people with the same picture share one entry. The
            // upload touches no row: the picture is served once a person's photo_hash names it.
            m_portraits.insert(hash, bytes);
            reply(json({ { QStringLiteral("ok"), true } }), 200);
            return true;
        }
        const QString table = personTable(query.queryItemValue(QStringLiteral("type")));
        const auto stored = row(table, query.queryItemValue(QStringLiteral("id")));
        const QString hash = stored ? stored->value(QLatin1String("photo_hash")).toString() : QString();
        // One answer covers an unknown type, an unknown person, a person without a portrait, and a
        // hash whose bytes were never uploaded.
        if (hash.isEmpty() || !m_portraits.contains(hash)) {
            reply(json({ { QStringLiteral("error"), QStringLiteral("aucun portrait") } }), 404);
            return true;
        }
        responder.write(m_portraits.value(hash),
            { { QByteArrayLiteral("Content-Type"), QByteArrayLiteral("image/jpeg") },
                { QByteArrayLiteral("X-Portrait-Hash"), hash.toLatin1() } },
            QHttpServerResponder::StatusCode::Ok);
        return true;
    }
    // Reached with a known key and an endpoint not handled above, or with sync.php called by a
    // method other than POST.
    reply(json({ { QStringLiteral("error"), QStringLiteral("inconnu") } }), 404);
    return true;
}

void SchoolServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    // Qt calls this for a request that handleRequest() declines by returning false.
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}

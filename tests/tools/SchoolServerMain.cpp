// The test school server on its own, to synchronise the application by hand:
//   school-server [key] [--trickle | --reset] [--school path/to/quillbrook.db [--rekey]]
//                 [--approve-in <settings.dat>] [--data <server.db>]
// It also prints an invitation (code and link) for the teacher "Camille Martin", to
// join a computer by invitation. With --approve-in <settings.dat> it first writes the
// approval of its certificate into that settings file (self-signed certificates allowed,
// this one's fingerprint approved for 127.0.0.1), so that a computer that was never set
// up can join it from the first-launch doors.
// (--trickle: every reply sends one byte a second; --reset: every connection is dropped;
// --school: the server starts holding that database's school, as if another computer
// had sent it, without the rows that computer keeps to itself; --rekey gives every one
// of its records a new id, as the same school typed on another computer would have)
// prints the address to enter, the certificate's fingerprint to compare with the one
// the application shows, and the device key, then serves until it is stopped. A line
// "trickle", "reset" or "normal" on its standard input changes how it answers from
// then on, keeping its address, its certificate and what it received; "huge" trickles
// replies that announce a terabyte, "reset-pull" drops the connections of pulls only,
// "hostile" adds rows a wrong server sends (values out of range, ids that are not
// identifiers, numbers for texts, malformed sections, a student twice in one page) and
// "mend" sends them again as an honest server would; "arrays" writes every empty map of
// its replies as an empty array from then on, as many server languages do, and "maps"
// as a map again (--arrays: from the start).
// With --data <server.db> the school it holds is also kept in that file, a database of
// the application's schema to read with sqlite3: written once it has started, and again
// on each line "save" on its standard input (the server keeps serving from memory).
#include <cstdio>
#include <limits>

#include <QCoreApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QSocketNotifier>

#include <unistd.h>

#include "db/Database.h"
#include "platform/Settings.h"
#include "platform/Uuid.h"
#include "services/sync/SyncTables.h"
#include "services/sync/SyncTransport.h"
#include "support/SchoolServer.h"
#include "support/SchoolServerFile.h"

namespace {

QJsonValue jsonOf(const QVariant& value, const QHash<QString, QString>& ids)
{
    if (value.typeId() == QMetaType::QString) {
        return QJsonValue(ids.value(value.toString(), value.toString()));
    }
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        return QJsonValue(value.toLongLong());
    case QMetaType::Double:
        return QJsonValue(value.toDouble());
    case QMetaType::QString:
        return QJsonValue(value.toString());
    default:
        return QJsonValue(QJsonValue::Null);
    }
}

// Every synchronised row of the database at `path`, parents first, as the server's own;
// rows marked local-only and columns that never travel are left out. Returns the rows put.
qint64 loadSchool(SchoolServer& server, const QString& path, bool rekey)
{
    Database db(path, Database::OpenMode::ReadOnly);
    QHash<QString, QString> ids; // old id -> new id, with --rekey
    if (rekey) {
        for (const SyncTable& table : SyncTables::all()) {
            if (table.importRule.isRow() && db.tableExists(table.name)) {
                for (const QString& id :
                    db.fetchStrings(QStringLiteral("SELECT id FROM \"") + table.name + QStringLiteral("\""))) {
                    ids.insert(id, Uuid::generate());
                }
            }
        }
    }
    QSet<QString> local;
    for (const Row& mark : db.fetchAll(QStringLiteral("SELECT entity, record_id FROM local_only"))) {
        local.insert(mark.value(QStringLiteral("entity")).toString() + QLatin1Char(':')
            + mark.value(QStringLiteral("record_id")).toString());
    }
    qint64 put = 0;
    for (const SyncTable& table : SyncTables::all()) {
        if (!db.tableExists(table.name)) {
            continue;
        }
        const QString select = QStringLiteral("SELECT * FROM \"") + table.name + QStringLiteral("\"");
        if (table.importRule.isRow()) {
            for (const Row& row : db.fetchAll(select)) {
                const QString id = row.value(QStringLiteral("id")).toString();
                if (id.isEmpty() || local.contains(table.name + QLatin1Char(':') + id)) {
                    continue;
                }
                QJsonObject object;
                for (int i = 0; i < row.size(); ++i) {
                    const QString column = row.names().at(i);
                    if (!table.localOnly.contains(column)) {
                        object.insert(column, jsonOf(row.at(i), ids));
                    }
                }
                server.putRow(table.name, object);
                ++put;
            }
            continue;
        }
        QHash<QString, QJsonArray> sets;
        QStringList parents;
        for (const Row& row : db.fetchAll(select)) {
            const QString parent = jsonOf(row.value(table.importRule.parent()), ids).toString();
            QJsonObject object;
            for (int i = 0; i < row.size(); ++i) {
                object.insert(row.names().at(i), jsonOf(row.at(i), ids));
            }
            if (!sets.contains(parent)) {
                parents.append(parent);
            }
            sets[parent].append(object);
            ++put;
        }
        for (const QString& parent : std::as_const(parents)) {
            server.putLinks(table.name, parent, sets.value(parent));
        }
    }
    return put;
}

// A student as the hostile rows below send it.
QJsonObject hostileStudent(const QString& id, const QString& lastName)
{
    return { { QStringLiteral("id"), id },
        { QStringLiteral("internal_code"), QStringLiteral("H-") + id.left(20) },
        { QStringLiteral("last_name"), lastName },
        { QStringLiteral("first_name"), QStringLiteral("Hostile") },
        { QStringLiteral("created_at"), QStringLiteral("2025-09-01T08:00:00Z") },
        { QStringLiteral("is_archived"), 0 } };
}

// A record id of the schema's form for a hostile row's name: the name's bytes in
// hexadecimal, padded with zeros.
QString hostileId(const char* name)
{
    const QString hex = QString::fromLatin1(QByteArray(name).toHex()).leftJustified(32, QLatin1Char('0'), true);
    return hex.left(8) + QLatin1Char('-') + hex.mid(8, 4) + QLatin1Char('-') + hex.mid(12, 4) + QLatin1Char('-')
        + hex.mid(16, 4) + QLatin1Char('-') + hex.mid(20);
}

const QStringList& hostileIds()
{
    static const QStringList ids { QStringLiteral("../.."),
        QString(),
        QStringLiteral("a") + QChar(0) + QStringLiteral("b"),
        QStringLiteral("sub/dir"),
        QString(5000, QLatin1Char('x')),
        QStringLiteral("teacher_") + hostileId("h-teacher") };
    return ids;
}

// Rows a wrong server sends: values outside their columns, ids that are not
// identifiers, numbers for texts, and, in the next pull, sections of the wrong shape and
// one student twice.
void putHostileRows(SchoolServer& server)
{
    const QString students = QStringLiteral("students");
    QJsonObject flag = hostileStudent(hostileId("h-flag"), QStringLiteral("Drapeau"));
    flag.insert(QStringLiteral("is_archived"), QJsonValue(std::numeric_limits<qint64>::min()));
    server.putRow(students, flag);
    QJsonObject option = hostileStudent(hostileId("h-option"), QStringLiteral("Option"));
    option.insert(QStringLiteral("branch"), QJsonValue(std::numeric_limits<qint64>::max()));
    server.putRow(students, option);
    QJsonObject name = hostileStudent(hostileId("h-name"), QStringLiteral("Olivia"));
    name.insert(QStringLiteral("last_name"), 12345);
    server.putRow(students, name);
    QJsonObject mail = hostileStudent(hostileId("h-mail"), QStringLiteral("Courriel"));
    mail.insert(QStringLiteral("email"), 42);
    server.putRow(students, mail);
    for (const QString& id : hostileIds()) {
        server.putRow(students, hostileStudent(id, QStringLiteral("Chemin")));
    }
    server.setNextPullChanges({ { QStringLiteral("rows"),
                                    QJsonObject { { QStringLiteral("courses"), QStringLiteral("x") },
                                        { students,
                                            QJsonArray { hostileStudent(hostileId("h-dup"), QStringLiteral("Premier")),
                                                hostileStudent(hostileId("h-dup"), QStringLiteral("Second")) } } } },
        { QStringLiteral("deleted"), QJsonArray { 1 } } });
}

// The same rows as an honest server sends them.
void mendHostileRows(SchoolServer& server)
{
    const QString students = QStringLiteral("students");
    for (const char* id : { "h-flag", "h-option", "h-name", "h-mail" }) {
        server.putRow(students, hostileStudent(hostileId(id), QStringLiteral("Réparé")));
    }
    for (const QString& id : hostileIds()) {
        server.deleteRow(students, id);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    const bool trickle = args.removeAll(QStringLiteral("--trickle")) > 0;
    const bool reset = args.removeAll(QStringLiteral("--reset")) > 0;
    const bool arrays = args.removeAll(QStringLiteral("--arrays")) > 0;
    QString approveIn;
    if (const qsizetype at = args.indexOf(QStringLiteral("--approve-in")); at >= 0 && at + 1 < args.size()) {
        approveIn = args.at(at + 1);
        args.remove(at, 2);
    }
    QString data;
    if (const qsizetype at = args.indexOf(QStringLiteral("--data")); at > 0 && at + 1 < args.size()) {
        data = args.at(at + 1);
        args.remove(at, 2);
    }
    const bool rekey = args.removeAll(QStringLiteral("--rekey")) > 0;
    QString school;
    if (const qsizetype at = args.indexOf(QStringLiteral("--school")); at > 0 && at + 1 < args.size()) {
        school = args.at(at + 1);
        args.remove(at, 2);
    }
    const QString key = args.size() > 1 ? args.at(1) : QStringLiteral("cle-essai");
    SchoolServer server;
    if (server.port() == 0) {
        std::fprintf(stderr, "school-server: cannot listen on 127.0.0.1\n");
        return 1;
    }
    server.addKey(key, SchoolServer::Caller(std::nullopt, true));
    if (!approveIn.isEmpty()) {
        Settings settings(approveIn);
        settings.setBool(SyncTransport::selfSignedKey(), true);
        SyncTransport(settings).approve(QStringLiteral("127.0.0.1"), server.fingerprint());
    }
    if (!school.isEmpty()) {
        try {
            const qint64 rows = loadSchool(server, school, rekey);
            std::printf("school:      %lld rows of %s\n", static_cast<long long>(rows), qPrintable(school));
        } catch (const std::exception& error) {
            std::fprintf(stderr, "school-server: cannot read %s: %s\n", qPrintable(school), error.what());
            return 1;
        }
    }
    server.setEmptyMapsAsArrays(arrays);
    if (trickle) {
        server.setAnswer(SchoolServer::Answer::trickle);
    } else if (reset) {
        server.setAnswer(SchoolServer::Answer::reset);
    }
    std::printf("address:     %s\n", qPrintable(server.syncAddress()));
    std::printf("fingerprint: %s\n", server.fingerprint().toHex(':').toUpper().constData());
    std::printf("key:         %s\n", qPrintable(key));
    server.setTeacherName(QStringLiteral("t-camille"), QStringLiteral("Camille"), QStringLiteral("Martin"));
    const QString code = server.addInvitation(QStringLiteral("t-camille"));
    std::printf("invitation:  %s\n", qPrintable(code));
    std::printf("link:        %s\n", qPrintable(server.invitationLink(code)));
    const auto save = [&server, &data]() {
        if (data.isEmpty()) {
            std::printf("save: no --data file given\n");
            return;
        }
        try {
            const qint64 rows = SchoolServerFile::save(server, data);
            std::printf("saved:       %lld rows to %s\n", static_cast<long long>(rows), qPrintable(data));
        } catch (const std::exception& error) {
            std::fprintf(stderr, "school-server: cannot write %s: %s\n", qPrintable(data), error.what());
        }
    };
    if (!data.isEmpty()) {
        save();
    }
    std::fflush(stdout);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&server, &input, &pending, &save]() {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false); // no more input: keep serving as now
            return;
        }
        pending.append(buffer, qsizetype(n));
        qsizetype end = 0;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (line == "save") {
                save();
                std::fflush(stdout);
                continue;
            }
            if (line == "arrays" || line == "maps") {
                server.setEmptyMapsAsArrays(line == "arrays");
                std::printf("answering: %s\n", line.constData());
                std::fflush(stdout);
                continue;
            }
            server.setAnswerOnly({});
            server.setAnnouncedLength(0);
            if (line == "trickle") {
                server.setAnswer(SchoolServer::Answer::trickle);
            } else if (line == "huge") {
                server.setAnnouncedLength(qint64(1000) * 1000 * 1000 * 1000);
                server.setAnswer(SchoolServer::Answer::trickle);
            } else if (line == "reset") {
                server.setAnswer(SchoolServer::Answer::reset);
            } else if (line == "reset-pull") {
                server.setAnswerOnly(QStringLiteral("pull.php"));
                server.setAnswer(SchoolServer::Answer::reset);
            } else if (line == "hostile") {
                server.setAnswer(SchoolServer::Answer::normal);
                putHostileRows(server);
            } else if (line == "mend") {
                server.setAnswer(SchoolServer::Answer::normal);
                mendHostileRows(server);
            } else if (line == "normal") {
                server.setAnswer(SchoolServer::Answer::normal);
            } else {
                continue;
            }
            std::printf("answering: %s\n", line.constData());
            std::fflush(stdout);
        }
    });
    return app.exec();
}

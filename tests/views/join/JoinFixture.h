#pragma once

#include <memory>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include "platform/Uuid.h"
#include "services/join/JoinStore.h"
#include "services/sync/SyncService.h"
#include "services/sync/SyncTransport.h"
#include "support/MemorySecretStore.h"
#include "support/SchoolFixture.h"
#include "support/SchoolServer.h"
#include "support/TestSupport.h"

// This computer's school (the fixture's database) synchronised with the tests' school
// server as an administrator's computer, with a join store over the same database.
// The server starts with no record; `serverStudent` and `serverCourse` put some there.
class JoinFixture : public SchoolFixture
{
protected:
    void SetUp() override
    {
        SchoolFixture::SetUp();
        m_server.addKey(QStringLiteral("cle"), SchoolServer::Caller(std::nullopt, true));
        m_settings.setString(QStringLiteral("sync.serverURL"), m_server.syncAddress());
        m_settings.setBool(SyncTransport::selfSignedKey(), true);
        m_secrets->setItem(SyncService::keyService(), SyncService::keyAccount(), QByteArrayLiteral("cle"));
        m_sync = std::make_unique<SyncService>(m_settings, fixedQueue(*m_queue), m_secrets);
        m_sync->transport().approve(QStringLiteral("127.0.0.1"), m_server.fingerprint());
        TestSupport::await(m_sync->loadDeviceKey());
        ASSERT_TRUE(m_attachments.isValid());
        m_store = newStore();
    }

    // A join store over the fixture's database and documents folder; the caller owns it
    // (the application makes the sheet its parent).
    std::unique_ptr<JoinStore> newStore()
    {
        return std::make_unique<JoinStore>(
            fixedQueue(*m_queue),
            []() { return QStringLiteral("2025-10-01"); },
            [this]() { return m_attachments.path(); });
    }

    void TearDown() override
    {
        m_store.reset();
        m_sync.reset();
        SchoolFixture::TearDown();
    }

    // A local student with this school code.
    QString student(const QString& last, const QString& code)
    {
        const QString id = addStudent(last, QStringLiteral("Léa"), {});
        exec(QStringLiteral("UPDATE students SET internal_code = ? WHERE id = ?"), { code, id });
        return id;
    }
    QString serverStudent(const QString& last, const QString& code, const QString& id = Uuid::generate())
    {
        m_server.putRow(QStringLiteral("students"),
            QJsonObject { { QStringLiteral("id"), id },
                { QStringLiteral("internal_code"), code },
                { QStringLiteral("last_name"), last },
                { QStringLiteral("first_name"), QStringLiteral("Léa") },
                { QStringLiteral("created_at"), QStringLiteral("2025-09-01T08:00:00Z") },
                { QStringLiteral("is_archived"), 0 } });
        return id;
    }
    void serverCourse(const QString& name, const QString& code)
    {
        m_server.putRow(QStringLiteral("courses"),
            QJsonObject { { QStringLiteral("id"), Uuid::generate() },
                { QStringLiteral("name"), name },
                { QStringLiteral("code"), code } });
    }
    QString studentCode(const QString& id)
    {
        return value(QStringLiteral("SELECT internal_code FROM students WHERE id = ?"), { id }).toString();
    }
    std::optional<QString> state(const QString& key)
    {
        const QVariant v = value(QStringLiteral("SELECT value FROM sync_state WHERE key = ?"), { key });
        return v.isValid() && !v.isNull() ? std::optional<QString>(v.toString()) : std::nullopt;
    }
    // A document of `studentId` in the attachments folder; `path` gets its file.
    void addDocument(const QString& studentId, QString* path = nullptr)
    {
        const QDir root(m_attachments.path());
        ASSERT_TRUE(root.mkpath(studentId));
        QFile document(root.filePath(studentId + QStringLiteral("/bulletin.pdf")));
        ASSERT_TRUE(document.open(QIODevice::WriteOnly));
        document.write("%PDF-1.4");
        if (path) {
            *path = document.fileName();
        }
    }
    // A file where the folder of `studentId`'s documents would be made, so that copying
    // documents there fails.
    void blockDocumentsOf(const QString& studentId)
    {
        QFile blocker(QDir(m_attachments.path()).filePath(studentId));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    int pulls() const
    {
        int n = 0;
        for (const SchoolServer::Request& r : m_server.requests()) {
            n += r.endpoint == QLatin1String("pull.php") ? 1 : 0;
        }
        return n;
    }

    SchoolServer m_server;
    std::shared_ptr<MemorySecretStore> m_secrets = std::make_shared<MemorySecretStore>();
    std::unique_ptr<SyncService> m_sync;
    QTemporaryDir m_attachments;
    std::unique_ptr<JoinStore> m_store;
};

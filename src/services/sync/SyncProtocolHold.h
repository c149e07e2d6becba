#pragma once

#include <optional>

#include <QByteArray>
#include <QObject>
#include <QString>

#include "platform/Settings.h"

// The protocol hold: the server speaks another protocol than this application.
struct SyncHold
{
    enum class Kind {
        appTooOld, // the server requires a newer protocol: rounds are refused
        serverBehind, // the server speaks an older one: rounds run, and fail
    };
    Kind kind = Kind::appTooOld;
    qint64 number = 0; // the server's protocol

    QString message() const;
    friend bool operator==(const SyncHold&, const SyncHold&) = default;
};

// The protocol the server announced for the current address ("sync.serverProtocol",
// "sync.serverProtocolURL") and the hold it puts on synchronisation. The sync service
// forwards its signals as its own.
class SyncProtocolHold : public QObject
{
    Q_OBJECT

public:
    explicit SyncProtocolHold(Settings& settings, QObject* parent = nullptr);

    static constexpr int protocolVersion = 12;

    const std::optional<SyncHold>& hold() const { return m_hold; }
    // Raised by one whenever the hold newly refuses this version.
    qint64 revision() const { return m_revision; }
    void bumpRevision();

    // The protocol number of a refusal body: "required_protocol", else "protocol".
    static std::optional<qint64> serverProtocol(const QByteArray& body);
    // Records the protocol the server announced for the current address.
    void storeServerProtocol(qint64 protocol);
    // Forgets the stored protocol (the server spoke this version's).
    void clearProtocolKeys();
    // The hold from the stored protocol and the current address.
    void recompute();
    // SyncError::held while this version is too old, else protocolMismatch.
    [[noreturn]] void throwProtocolError();

Q_SIGNALS:
    void holdChanged();
    void revisionChanged(qint64 revision);

private:
    void setHold(const std::optional<SyncHold>& hold);

    Settings& m_settings;
    bool m_writingProtocol = false;
    std::optional<SyncHold> m_hold;
    qint64 m_revision = 0;
};

#pragma once

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <QStringList>

#include "models/join/LinkPreview.h"
#include "services/join/JoinStore.h"
#include "services/sync/JoinSnapshot.h"
#include "views/lists/BulkActionState.h"

class Settings;
class SyncService;

// The steps of linking chosen students and courses, or a course's kept work, to the
// server's records, for one presentation of the link sheet: the server's snapshot and
// the preview (nothing written), then, when confirmed, a backup when a backup folder is
// chosen (a failed one does not stop the link) and the link in one transaction.
class LinkFlow : public QObject
{
    Q_OBJECT

public:
    struct Step
    {
        enum class Kind { working, summary, nothing, notYet, failed, linkedWithWarning };
        Kind kind = Kind::working;
        QString text; // working: the running step; notYet: the refusals; failed, linkedWithWarning: the message
        JoinService::LinkPreview preview; // summary
        QStringList lines; // nothing: the refusals
    };

    struct Dependencies
    {
        JoinStore* store = nullptr;
        SyncService* sync = nullptr; // the mode and the snapshot
        Settings* settings = nullptr;
        // The backup written before the link; empty: `JoinFlow::backup(*settings)`.
        std::function<QCoro::Task<>()> backup;
        // Says a warning of a written link whose sheet went away meanwhile (the main
        // window shows it); empty: it is said nowhere.
        std::function<void(const QString& warning)> warnWithoutSheet;
    };

    // Reads once whether a backup folder is chosen.
    explicit LinkFlow(Dependencies dependencies, QObject* parent = nullptr);

    const Step& step() const { return m_step; }
    bool hasBackupFolder() const { return m_hasBackupFolder; }
    const std::optional<JoinService::LinkPreview>& preview() const { return m_preview; }
    const std::optional<JoinSnapshot>& snapshot() const { return m_snapshot; }

    // The snapshot and the preview of `request`. Never throws.
    QCoro::Task<> start(BulkActionState::LinkRequest request);
    // True when the link was written (with or without a warning); false with nothing to
    // apply or when the write failed.
    QCoro::Task<bool> confirm();

    static QString offlineText(); // "Le rattachement n'est possible qu'en mode « Synchronisé »."
    static QString backupWarning(const QString& reason);

Q_SIGNALS:
    void stepChanged();

private:
    void setStep(Step step);
    void fail(const QString& message);

    Dependencies m_deps;
    Step m_step;
    bool m_hasBackupFolder = false;
    std::optional<JoinService::LinkPreview> m_preview;
    std::optional<JoinSnapshot> m_snapshot;
};

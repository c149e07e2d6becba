#pragma once

#include <functional>

#include <QWidget>

#include "services/sync/SyncReport.h"
#include "services/sync/SyncReportReach.h"

class QListView;
class SyncReportModel;
class SyncService;

// The panel of the last synchronisation report: the title, the error, the changes by
// section, the full-pull note and the warnings. Lines whose record the main window can
// show open it; the others say why in their tooltip, as the sync service finds them
// (none without a service). It only reads.
class SyncReportView : public QWidget
{
    Q_OBJECT

public:
    SyncReportView(const SyncReport& report,
        const QString& title,
        const QStringList& warnings,
        std::function<bool(const ReportTarget&)> canOpen,
        const QString& yearOnScreen,
        std::function<void(const ReportTarget&)> onOpen,
        SyncService* sync,
        QWidget* parent = nullptr);

    // "Synchronisé · 14:05" or "Synchronisation interrompue · 14:05".
    static QString titleFor(const SyncReport& report);
    // "Synchronisation complète — 1 enregistrement vérifié".
    static QString fullPullText(qint64 count);

    // The year on screen or what the main window can open changed: the lines that open
    // are asked again and the reasons of the others read again.
    void refresh(const QString& yearOnScreen);

    SyncReportModel* model() const { return m_model; }
    QListView* list() const { return m_list; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> loadReasons();

    SyncReportModel* m_model = nullptr;
    QListView* m_list = nullptr;
    std::function<void(const ReportTarget&)> m_onOpen;
    SyncService* m_sync = nullptr;
    QString m_yearOnScreen;
    quint64 m_generation = 0;
};

#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QFrame>
#include <QPointer>
#include <QString>

#include "services/core/ShareCenter.h"
#include "views/widgets/ShareDelivery.h"

class QCheckBox;
class QLabel;
class QVBoxLayout;
class Settings;

// The content of the share popover: what the current provider of the share centre
// offers (its scopes, its option switch, one tile per format, sending the PDF, copying
// the table) and the actions on it. Everything comes from the centre; results go to
// the share delivery and are shown by the share alerts.
class SharePanel : public QFrame
{
    Q_OBJECT

public:
    // Where a produced PDF goes besides a file: the desktop's e-mail client and the
    // "Plus…" menu. Defaults: xdg-email (offered only when found), the default
    // application, the file manager.
    struct Services
    {
        std::function<bool()> hasMail;
        std::function<void(const QString& pdfPath)> sendMail;
        std::function<void(const QString& pdfPath)> openFile;
        std::function<void(const QString& pdfPath)> revealFile;
    };

    SharePanel(ShareCenter& center,
        Settings& settings,
        ShareDelivery::Context delivery,
        Services services = {},
        QWidget* parent = nullptr);

    // "Enregistrer en CSV", ... (the format's word: "CSV", "Excel", "PDF").
    static QString formatWord(ExportFormat format);
    // The tile's identifier part: "csv", "xlsx", "pdf".
    static QString formatPart(ExportFormat format);
    // The default services of this desktop.
    static Services desktopServices();

    // The menu of "Plus…" is about to open on the produced PDF (tests answer it).
    void setMoreMenuHook(std::function<void(const QString& pdfPath)> hook) { m_moreHook = std::move(hook); }

private:
    void rebuild();
    void onScopeChanged();
    void addHeader(QVBoxLayout* column, const ShareProvider& provider);
    void addScopes(QVBoxLayout* column, const ShareProvider& provider);
    void addToggle(QVBoxLayout* column, const ShareProvider& provider);
    void addTarget(QVBoxLayout* column, const ShareProvider& provider);
    void addTiles(QVBoxLayout* column, const ShareProvider& provider);
    void addServices(QVBoxLayout* column);
    void addCopy(QVBoxLayout* column);
    void produce(ExportFormat format);
    void copyTable();
    void sendMail();
    void showMore();
    void showMoreMenu(const QString& pdfPath);

    ShareCenter& m_center;
    Settings& m_settings;
    ShareDelivery::Context m_delivery;
    Services m_services;
    std::function<void(const QString&)> m_moreHook;
    QPointer<QWidget> m_content;
    QString m_key;
};

#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include "services/core/ExportDocument.h"
#include "services/core/ExportFormat.h"
#include "services/core/FixedExportResult.h"

// One alternative of what a screen exports ("list", "selection", "course"...).
struct ShareScope
{
    QString id; // unique within its provider
    QString label; // shown in the panel's choice
    friend bool operator==(const ShareScope&, const ShareScope&) = default;
};

// The one on/off option of a provider. The panel shows the stored boolean (or
// `defaultOn` while the key holds none) and stores every change at once; the
// provider's `make` reads the same key.
struct ShareToggle
{
    QString label;
    QString settingsKey;
    bool defaultOn = false;
    friend bool operator==(const ShareToggle&, const ShareToggle&) = default;
};

// A table handed out as text: column titles and rows of finished texts. A row may
// hold fewer cells than there are headers.
struct ShareTable
{
    QStringList headers;
    QList<QStringList> rows;
    friend bool operator==(const ShareTable&, const ShareTable&) = default;
};

// What `make` produced: a file (its bytes, its base name without extension, its
// format), or nothing with the reason shown to the user.
struct ShareOutput
{
    enum class Kind {
        file,
        empty,
    };
    Kind kind = Kind::empty;
    ExportDocument document;
    QString name;
    ExportFormat format = ExportFormat::Pdf;
    QString message; // empty: why there is nothing

    static ShareOutput file(ExportDocument document, QString name, ExportFormat format);
    static ShareOutput empty(QString message);
    bool isFile() const { return kind == Kind::file; }
};

// What a screen offers to export, built from the screen's current state; a value,
// copied freely. Its operations capture what they need when the value is built.
//
// The operations run on the GUI thread. They must not be coroutine lambdas with
// captures (the captures die before the coroutine resumes): a plain lambda that
// captures the state by value and returns the task of a named coroutine taking its
// parameters by value is the shape to use.
class ShareProvider
{
public:
    using CopyTable = std::function<QCoro::Task<std::optional<ShareTable>>()>;
    using HeaderFor = std::function<std::pair<QString, QString>(const std::optional<QString>& scopeId)>;
    using Make = std::function<QCoro::Task<ShareOutput>(ExportFormat format, std::optional<QString> scopeId)>;

    ShareProvider() = default;
    ShareProvider(const ShareProvider&) = default;
    ShareProvider(ShareProvider&&) = default;
    ShareProvider& operator=(const ShareProvider&) = default;
    ShareProvider& operator=(ShareProvider&&) = default;
    virtual ~ShareProvider() = default;

    // Identity of what is offered: the screen and the state that decides the output.
    // While the panel is open, a new key of the current provider closes it.
    QString key;
    QString title; // the panel header's first line
    QString detail; // its second line
    QList<ShareScope> scopes; // in display order; empty when there is no choice
    std::optional<QString> defaultScope; // none: the first scope
    QList<ExportFormat> formats; // in display order; Pdf also offers the sharing services
    CopyTable copyTable; // none: the panel offers no copy
    HeaderFor headerFor; // present: the header follows the chosen scope
    Make make;
    std::optional<ShareToggle> toggle;
    std::optional<QString> toggleScope; // present: the switch shows only for this scope
    // Present when the screen has nothing to export (read through unavailableReason()).
    std::optional<QString> whyUnavailable;

    // Present when the screen has nothing to export: the panel does not open, the
    // share command and the toolbar button are disabled.
    virtual std::optional<QString> unavailableReason() const { return whyUnavailable; }

    // The describable fields joined with "|": key, title, detail, the scopes
    // ("id=label" joined by ","), the default scope, the formats' raw values joined by
    // ",", the unavailable reason, "1"/"0" for a copy, the toggle ("key=label").
    QString signature() const;

    // The provider of a screen that has nothing to export: no scope, the three
    // formats Pdf, Xlsx, Csv, a `make` answering an empty output with the reason.
    static ShareProvider unavailable(const QString& key, const QString& reason);
};

// The one share centre: the providers of the screens on display (one entry per
// owner, in order of arrival), which of them is current, the panel's state and the
// outcomes of share actions that the share alerts show. GUI thread only.
//
// The current provider is the last registered one whose owner is not "main", else
// the first "main" one. Owners: "main" (the main window), "rapports", "horaires".
class ShareCenter : public QObject
{
    Q_OBJECT

public:
    static ShareCenter& shared();

    explicit ShareCenter(QObject* parent = nullptr);

    static QString mainOwner(); // "main"

    ShareProvider* provider() const { return m_provider.get(); }
    std::shared_ptr<ShareProvider> currentProvider() const { return m_provider; }
    // Sets the current provider directly, outside the registrations (tests of the
    // commands that follow it); announces only a different provider.
    void setProvider(std::shared_ptr<ShareProvider> provider);

    // Adds or updates the owner's registration, then resolves. No provider releases.
    // With a token, only that owner's entry with this token is updated in place;
    // otherwise the owner's other entries are replaced by a new one at the end.
    void registerProvider(
        std::optional<ShareProvider> provider, const QString& owner, const std::optional<QUuid>& token = std::nullopt);
    void registerProvider(std::shared_ptr<ShareProvider> provider,
        const QString& owner,
        const std::optional<QUuid>& token = std::nullopt);
    // Removes the owner's entries (only the one with the token when given), then resolves.
    void release(const QString& owner, const std::optional<QUuid>& token = std::nullopt);
    // Opens the panel when a current provider is available; nothing otherwise.
    void openPanel();

    bool isPanelOpen() const { return m_panelOpen; }
    void setPanelOpen(bool open);
    const std::optional<QString>& scopeId() const { return m_scopeId; }
    void setScopeId(const std::optional<QString>& scopeId);
    bool didCopy() const { return m_didCopy; }
    void setDidCopy(bool didCopy);

    // Outcomes, each shown by its alert and cleared (set to none) when dismissed.
    const std::optional<QString>& emptyMessage() const { return m_emptyMessage; }
    void setEmptyMessage(const std::optional<QString>& message);
    const std::optional<FixedExportResult>& fixedResult() const { return m_fixedResult; }
    void setFixedResult(const std::optional<FixedExportResult>& result);
    const std::optional<QString>& failure() const { return m_failure; }
    void setFailure(const std::optional<QString>& failure);

    // "Export impossible : <description>" and "Copie impossible : <description>".
    static QString exportFailure(const QString& description);
    static QString copyFailure(const QString& description);

    // The registrations, in order (tests).
    struct Entry
    {
        QString owner;
        QUuid token;
        std::shared_ptr<ShareProvider> provider;
    };
    const QList<Entry>& entries() const { return m_entries; }

Q_SIGNALS:
    // Every resolution announces the provider, even when the same one comes back.
    void providerChanged();
    void panelOpenChanged();
    void scopeIdChanged();
    void didCopyChanged();
    void emptyMessageChanged();
    void fixedResultChanged();
    void failureChanged();

private:
    void resolve();

    QList<Entry> m_entries;
    std::shared_ptr<ShareProvider> m_provider;
    bool m_panelOpen = false;
    std::optional<QString> m_scopeId;
    bool m_didCopy = false;
    std::optional<QString> m_emptyMessage;
    std::optional<FixedExportResult> m_fixedResult;
    std::optional<QString> m_failure;
};

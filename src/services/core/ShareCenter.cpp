/*
 * Keeps the registered providers and derives from them which one is current. Registering and
 * releasing both edit m_entries and end in resolve, which picks the winner, closes an open panel
 * that no longer fits it, then swaps m_provider and announces it. The panel flag, the scope and
 * the outcomes sit beside that state, behind setters that emit on a real change alone, after the
 * new value is stored.
 */
#include "services/core/ShareCenter.h"

ShareOutput ShareOutput::file(ExportDocument document, QString name, ExportFormat format)
{
    ShareOutput output;
    output.kind = Kind::file;
    output.document = std::move(document);
    output.name = std::move(name);
    output.format = format;
    return output;
}

ShareOutput ShareOutput::empty(QString message)
{
    ShareOutput output;
    output.kind = Kind::empty;
    output.message = std::move(message);
    return output;
}

// An absent optional and an empty text give the same field, and an empty field keeps its
// separator. Scopes list/Liste and selection/Choix become "list=Liste,selection=Choix". The
// functions, toggleScope and the toggle's default take no part, so a change there alone leaves the
// text equal.
QString ShareProvider::signature() const
{
    QStringList scopeTexts;
    for (const ShareScope& scope : scopes) {
        scopeTexts.append(scope.id + u'=' + scope.label);
    }
    QStringList formatTexts;
    for (const ExportFormat format : formats) {
        formatTexts.append(ExportFormats::rawValue(format));
    }
    const std::optional<QString> reason = unavailableReason();
    return QStringList {
        key,
        title,
        detail,
        scopeTexts.join(u','),
        defaultScope.value_or(QString()),
        formatTexts.join(u','),
        reason.value_or(QString()),
        copyTable ? QStringLiteral("1") : QStringLiteral("0"),
        toggle ? toggle->settingsKey + u'=' + toggle->label : QString(),
    }
        .join(u'|');
}

namespace {

// The reason is taken by value, so the coroutine frame owns it even if the provider is destroyed
// first.
QCoro::Task<ShareOutput> answerEmpty(QString reason)
{
    co_return ShareOutput::empty(std::move(reason));
}

} // namespace

ShareProvider ShareProvider::unavailable(const QString& key, const QString& reason)
{
    ShareProvider provider;
    provider.key = key;
    provider.formats = { ExportFormat::Pdf, ExportFormat::Xlsx, ExportFormat::Csv };
    provider.make = [reason](ExportFormat, std::optional<QString>) { return answerEmpty(reason); };
    provider.whyUnavailable = reason;
    return provider;
}

ShareCenter& ShareCenter::shared()
{
    static ShareCenter* instance = new ShareCenter();
    return *instance;
}

ShareCenter::ShareCenter(QObject* parent)
    : QObject(parent)
{
}

QString ShareCenter::mainOwner()
{
    return QStringLiteral("main");
}

void ShareCenter::setProvider(std::shared_ptr<ShareProvider> provider)
{
    // Pointers are compared, not contents. m_entries stays as it is, so the next resolve overrides
    // a provider set here.
    if (provider == m_provider) {
        return;
    }
    m_provider = std::move(provider);
    Q_EMIT providerChanged();
}

void ShareCenter::registerProvider(
    std::optional<ShareProvider> provider, const QString& owner, const std::optional<QUuid>& token)
{
    // A missing value becomes a null pointer, which means release. The value is stored as a plain
    // ShareProvider, so a subclass overriding unavailableReason() must use the shared_ptr overload
    // to keep its override.
    registerProvider(provider ? std::make_shared<ShareProvider>(std::move(*provider)) : nullptr, owner, token);
}

void ShareCenter::registerProvider(
    std::shared_ptr<ShareProvider> provider, const QString& owner, const std::optional<QUuid>& token)
{
    if (!provider) {
        release(owner, token);
        return;
    }
    for (Entry& entry : m_entries) {
        // The updated entry keeps its place and token, so a refresh does not move it ahead of
        // owners that arrived later.
        if (entry.owner == owner && (!token || entry.token == *token)) {
            entry.provider = std::move(provider);
            resolve();
            return;
        }
    }
    // No entry matched. If "rapports" is held under token A and registers under B, A's entry goes
    // and B's joins the end; a late release with A then matches nothing and B stays.
    m_entries.removeIf([&owner](const Entry& entry) { return entry.owner == owner; });
    m_entries.append({ owner, token.value_or(QUuid::createUuid()), std::move(provider) });
    resolve();
}

void ShareCenter::release(const QString& owner, const std::optional<QUuid>& token)
{
    m_entries.removeIf([&](const Entry& entry) { return entry.owner == owner && (!token || entry.token == *token); });
    resolve();
}

void ShareCenter::resolve()
{
    // Entries main, rapports, horaires give horaires; once that is released, rapports, then main.
    std::shared_ptr<ShareProvider> candidate;
    for (qsizetype i = m_entries.size() - 1; i >= 0; --i) {
        if (m_entries.at(i).owner != mainOwner()) {
            candidate = m_entries.at(i).provider;
            break;
        }
    }
    if (!candidate) {
        for (const Entry& entry : m_entries) {
            if (entry.owner == mainOwner()) {
                candidate = entry.provider;
                break;
            }
        }
    }
    // This must run before m_provider is replaced, since it compares old and new. Presence is
    // compared first, so the old key is read only when both exist.
    if (m_panelOpen) {
        const bool keyChanged = bool(candidate) != bool(m_provider) || (candidate && candidate->key != m_provider->key);
        if (keyChanged || (candidate && candidate->unavailableReason())) {
            setPanelOpen(false);
        }
    }
    m_provider = std::move(candidate);
    Q_EMIT providerChanged();
}

void ShareCenter::openPanel()
{
    if (m_provider && !m_provider->unavailableReason()) {
        setPanelOpen(true);
    }
}

void ShareCenter::setPanelOpen(bool open)
{
    if (m_panelOpen == open) {
        return;
    }
    m_panelOpen = open;
    Q_EMIT panelOpenChanged();
}

void ShareCenter::setScopeId(const std::optional<QString>& scopeId)
{
    if (m_scopeId == scopeId) {
        return;
    }
    m_scopeId = scopeId;
    Q_EMIT scopeIdChanged();
}

void ShareCenter::setDidCopy(bool didCopy)
{
    if (m_didCopy == didCopy) {
        return;
    }
    m_didCopy = didCopy;
    Q_EMIT didCopyChanged();
}

void ShareCenter::setEmptyMessage(const std::optional<QString>& message)
{
    if (m_emptyMessage == message) {
        return;
    }
    m_emptyMessage = message;
    Q_EMIT emptyMessageChanged();
}

void ShareCenter::setFixedResult(const std::optional<FixedExportResult>& result)
{
    if (m_fixedResult == result) {
        return;
    }
    m_fixedResult = result;
    Q_EMIT fixedResultChanged();
}

void ShareCenter::setFailure(const std::optional<QString>& failure)
{
    if (m_failure == failure) {
        return;
    }
    m_failure = failure;
    Q_EMIT failureChanged();
}

QString ShareCenter::exportFailure(const QString& description)
{
    return QStringLiteral("Export impossible : ") + description;
}

QString ShareCenter::copyFailure(const QString& description)
{
    return QStringLiteral("Copie impossible : ") + description;
}

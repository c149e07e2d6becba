/*
 * Sorts links and files handed over by the system into two holders, one for invitations and one
 * for backups, whose signals tell the views that something waits. ExternalOpen filters out quick
 * repeats first.
 */
#include "app/BackupOpening.h"

BackupOpenRequest::BackupOpenRequest(QObject* parent)
    : QObject(parent)
{
}

BackupOpenRequest& BackupOpenRequest::shared()
{
    static BackupOpenRequest instance;
    return instance;
}

// Taking the value resets it to none, so the same file opened again later is announced again;
// while it still waits, a repeat is silent.
void BackupOpenRequest::setUrl(const std::optional<QUrl>& url)
{
    if (m_url == url) {
        return;
    }
    m_url = url;
    Q_EMIT urlChanged();
}

WindowPresence::WindowPresence(QObject* parent)
    : QObject(parent)
{
}

WindowPresence& WindowPresence::shared()
{
    static WindowPresence instance;
    return instance;
}

void WindowPresence::setMainWindowOpen(bool open)
{
    if (m_mainWindowOpen == open) {
        return;
    }
    m_mainWindowOpen = open;
    Q_EMIT mainWindowOpenChanged();
}

ExternalOpen::ExternalOpen(InvitationOpenRequest& invitations, BackupOpenRequest& backups, Clock clock)
    : m_invitations(invitations)
    , m_backups(backups)
    , m_clock(std::move(clock))
{
}

ExternalOpen& ExternalOpen::shared()
{
    static ExternalOpen instance;
    return instance;
}

// For "/a/Class.QBBACKUP/" the trailing slash is dropped and the result is "qbbackup". A name
// whose only dot comes first, such as ".profile", has its dot at 0 and yields nothing.
QString ExternalOpen::pathExtension(const QUrl& url)
{
    QString path = url.path();
    while (path.endsWith(u'/')) {
        path.chop(1);
    }
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0) {
        return {};
    }
    return name.mid(dot + 1).toLower();
}

void ExternalOpen::handle(const QList<QUrl>& urls)
{
    const auto now = m_clock();
    // An entry aged 1999 ms stays and one aged 2000 ms goes, which also keeps the table small.
    for (auto entry = m_recent.begin(); entry != m_recent.end();) {
        if (now - entry.value() < repeatWindow) {
            ++entry;
        } else {
            entry = m_recent.erase(entry);
        }
    }

    QList<QUrl> fresh;
    // A dropped repeat does not renew its time: accepted at 0 and repeated at 1500 ms, a URL is
    // accepted again at 2000 ms. The table is filled only after this loop.
    for (const QUrl& url : urls) {
        if (!m_recent.contains(url)) {
            fresh.append(url);
        }
    }
    for (const QUrl& url : fresh) {
        m_recent.insert(url, now);
    }

    for (const QUrl& url : fresh) {
        if (url.scheme().toLower() == QStringLiteral("quillbrook")) {
            m_invitations.open(url.toString(QUrl::FullyEncoded));
            break;
        }
    }
    // Only a file on this computer is a backup to restore: the restore reads a local
    // path, which a remote address must never turn into.
    for (const QUrl& url : fresh) {
        if (url.isLocalFile() && pathExtension(url) == QStringLiteral("qbbackup")) {
            m_backups.setUrl(url);
            break;
        }
    }
}

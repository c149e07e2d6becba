/*
 * Fills the shared banner row with a message and a button that both name the domain, and turns
 * clicks into signals. It does nothing about the invitation or its own removal; both are left to
 * whoever connects to useRequested and dismissRequested.
 */
#include "views/backup/RestoreInvitationBanner.h"

#include <QApplication>
#include <QPushButton>

#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/TestId.h"

namespace {

// Taken from the application because the base class is built from it before this widget's palette
// exists.
QColor accent()
{
    return QApplication::palette().color(QPalette::Highlight);
}

} // namespace

RestoreInvitationBanner::RestoreInvitationBanner(const QString& domain, QWidget* parent)
    : BackupBannerFrame(Icons::drawn(QStringLiteral("envelope.open"), accent()),
          messageFor(domain),
          Colours::withOpacity(accent(), 0.1),
          QStringLiteral("backup.restore-banner.dismiss"),
          parent)
    , m_domain(domain)
{
    // "&" would otherwise mark a keyboard shortcut in a button title.
    QString title = useTitleFor(domain);
    // A domain "a&b" becomes "a&&b" in the title, which the button draws as "a&b". Only the button
    // needs this, so useTitleFor returns the text unescaped.
    title.replace(QLatin1Char('&'), QStringLiteral("&&"));
    m_use = new QPushButton(title, this);
    TestId::set(m_use, QStringLiteral("backup.restore-banner.use"));
    ClickableCursor::apply(m_use);
    addButton(m_use);

    connect(m_use, &QPushButton::clicked, this, &RestoreInvitationBanner::useRequested);
    connect(closeButton(), &QAbstractButton::clicked, this, &RestoreInvitationBanner::dismissRequested);
}

QString RestoreInvitationBanner::messageFor(const QString& domain)
{
    return QStringLiteral("Cette sauvegarde était reliée à ") + domain
        + QStringLiteral(". Pour vous synchroniser de nouveau, utilisez une invitation.");
}

QString RestoreInvitationBanner::useTitleFor(const QString& domain)
{
    return QStringLiteral("Utiliser une invitation pour ") + domain + QStringLiteral("…");
}

/*
 * Shows plain text as escaped HTML with links, and checks an activated link again before handing
 * it to the desktop.
 */
#include "views/widgets/LinkifiedLabel.h"

#include <QDesktopServices>

#include "views/widgets/Linkify.h"

LinkifiedLabel::LinkifiedLabel(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    // If this were on, QLabel would open links itself without emitting linkActivated, and the
    // check in onLinkActivated would not run.
    setOpenExternalLinks(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(this, &QLabel::linkActivated, this, &LinkifiedLabel::onLinkActivated);
}

void LinkifiedLabel::setPlainSource(const QString& text)
{
    m_source = text;
    setText(Linkify::toHtml(text));
}

void LinkifiedLabel::onLinkActivated(const QString& link)
{
    const QUrl url(link, QUrl::StrictMode);
    if (!Linkify::isAllowed(url)) {
        return;
    }
    Q_EMIT linkOpened(url);
    QDesktopServices::openUrl(url);
}

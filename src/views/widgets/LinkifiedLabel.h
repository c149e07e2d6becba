#pragma once

#include <QLabel>
#include <QString>
#include <QUrl>

// A label for free text in which web and mail addresses are links. The text is
// escaped; only http, https and mailto links are made, and only those are opened
// (through the desktop's handler).
class LinkifiedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit LinkifiedLabel(QWidget* parent = nullptr);

    void setPlainSource(const QString& text);
    const QString& plainSource() const { return m_source; }

Q_SIGNALS:
    // Emitted before the desktop opens an allowed link (tests observe it).
    void linkOpened(const QUrl& url);

private:
    void onLinkActivated(const QString& link);

    QString m_source;
};

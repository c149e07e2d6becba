#pragma once

#include <optional>

#include <QString>
#include <QUrl>

// One invitation: the normalised 28-character code and, when the invitation names
// one, the web root of its server (https, lower-case host, path ending in "/").
// Without a server root the server already set on this computer is meant.
struct InvitationLink
{
    QString code;
    std::optional<QUrl> serverBase;

    bool operator==(const InvitationLink& other) const = default;
};

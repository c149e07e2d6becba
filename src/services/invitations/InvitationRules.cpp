/*
 * Finds an invitation in free text and works out the server addresses that go with it. parse tries
 * an application link, then a web link, then a bare code. Each of these paths ends in
 * normalizedCode, and a server named by a link passes through webRoot, which accepts https only.
 * base and endpoint convert between the stored synchronisation address and the addresses of
 * scripts, while canonical serves comparison alone.
 */
#include "services/invitations/InvitationRules.h"

#include <QChar>
#include <QList>
#include <QRegularExpression>
#include <QStringView>
#include <QUrlQuery>

#include "models/common/TextRules.h"

NotAnInvitationError::NotAnInvitationError()
    : InvitationLinkError(Kind::NotAnInvitation, QStringLiteral("Ce lien ne contient pas d'invitation Quillbrook."))
{
}

InsecureServerError::InsecureServerError()
    : InvitationLinkError(Kind::InsecureServer,
        QStringLiteral("Adresse non sécurisée : une invitation passe toujours par une adresse https."))
{
}

namespace InvitationRules {

namespace {

// Characters that end a sentence or close brackets and quotes around a link.
constexpr QStringView trailingPunctuation = u".,;:!?)]}'\u00BB";

const QRegularExpression& appLinkPattern()
{
    // Each thread compiles its own pattern, so callers on different threads share no object. The
    // match stops at a blank, an angle bracket or a double quote, which frees a link from the
    // markup around it.
    static thread_local const QRegularExpression pattern(QStringLiteral(R"(quillbrook://invite\?[^\s<>"]+)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression& webLinkPattern()
{
    // http matches too, so that such a link with a valid code reaches webRoot and is refused as
    // insecure, not reported as no invitation.
    static thread_local const QRegularExpression pattern(QStringLiteral(R"(https?://[^\s<>"]*invite\.php\?[^\s<>"]*)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

bool inAlphabet(char32_t scalar)
{
    // The range test must come first: the cast keeps only 16 bits, so U+10041 would otherwise pass
    // as U+0041, the letter A.
    return scalar < 128 && QStringView(alphabetText).contains(QChar(char16_t(scalar)));
}

QString withoutTrailingPunctuation(QString link)
{
    // Loops because several marks can follow a link: one ending in ")." loses both.
    while (!link.isEmpty() && trailingPunctuation.contains(link.back())) {
        link.chop(1);
    }
    return link;
}

// The decoded value of the first query item with exactly this name, if any.
std::optional<QString> firstQueryValue(const QUrl& url, const QString& name)
{
    const QList<std::pair<QString, QString>> items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    for (const auto& [itemName, value] : items) {
        // Names are compared with case, although the patterns ignore it. With a repeated name the
        // first value counts, even if it turns out to be unusable.
        if (itemName == name) {
            return value;
        }
    }
    return std::nullopt;
}

// Reads an application link; none when it is not a URL at all, so that the
// other forms are tried.
std::optional<InvitationLink> parseAppLink(const QString& match)
{
    const QUrl url(withoutTrailingPunctuation(match), QUrl::StrictMode);
    if (!url.isValid()) {
        return std::nullopt;
    }
    const std::optional<QString> codeValue = firstQueryValue(url, QStringLiteral("c"));
    const std::optional<QString> code = codeValue ? normalizedCode(*codeValue) : std::nullopt;
    // A well-formed application link without a usable code ends the whole search; parse does not
    // go on to the web link or the bare code.
    if (!code) {
        throw NotAnInvitationError();
    }
    InvitationLink link { *code, std::nullopt };
    const std::optional<QString> server = firstQueryValue(url, QStringLiteral("server"));
    // An empty server item counts as no server. Any other value must satisfy webRoot, whose
    // exceptions leave through parse.
    if (server && !server->isEmpty()) {
        link.serverBase = webRoot(*server);
    }
    return link;
}

// Reads a web link to invite.php; none when it carries no code.
std::optional<InvitationLink> parseWebLink(const QString& match)
{
    const QString text = withoutTrailingPunctuation(match);
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || !url.hasQuery()) {
        return std::nullopt;
    }
    const std::optional<QString> codeValue = firstQueryValue(url, QStringLiteral("c"));
    const std::optional<QString> code = codeValue ? normalizedCode(*codeValue) : std::nullopt;
    if (!code) {
        return std::nullopt;
    }
    // The root is all that precedes the script name: a path /school/invite.php gives a root ending
    // in /school/.
    const qsizetype script = text.indexOf(QStringLiteral("invite.php"), 0, Qt::CaseInsensitive);
    return InvitationLink { *code, webRoot(text.left(script)) };
}

} // namespace

InvitationLink parse(const QString& text)
{
    // Only the first match of each pattern is looked at; a second link of the same kind in the
    // text is not tried.
    const QRegularExpressionMatch appLink = appLinkPattern().match(text);
    if (appLink.hasMatch()) {
        if (std::optional<InvitationLink> link = parseAppLink(appLink.captured(0))) {
            return *link;
        }
    }
    const QRegularExpressionMatch webLink = webLinkPattern().match(text);
    if (webLink.hasMatch()) {
        if (std::optional<InvitationLink> link = parseWebLink(webLink.captured(0))) {
            return *link;
        }
    }
    // Here the whole text must be the code: in "Code: 7K…" the colon alone makes it fail.
    if (std::optional<QString> code = normalizedCode(text)) {
        return InvitationLink { *code, std::nullopt };
    }
    throw NotAnInvitationError();
}

std::optional<QString> normalizedCode(const QString& text)
{
    QString code;
    // Upper case comes first so that i, l and o reach the replacements below. UCS-4 makes a
    // character outside the basic plane one value instead of two surrogates.
    const QList<uint> scalars = text.toUpper().toUcs4();
    for (const uint value : scalars) {
        const char32_t scalar = value;
        if (scalar == U'-' || QChar::isSpace(scalar)) {
            continue;
        }
        // For example "il-o7" contributes 1107. U has no replacement and is not in the alphabet,
        // so it refuses the text.
        if (scalar == U'I' || scalar == U'L') {
            code.append(u'1');
        } else if (scalar == U'O') {
            code.append(u'0');
        } else if (inAlphabet(scalar)) {
            code.append(QChar(char16_t(scalar)));
        } else {
            return std::nullopt;
        }
        // Stops at the 29th character, so a long pasted text is not read to its end.
        if (code.size() > codeLength) {
            return std::nullopt;
        }
    }
    if (code.size() != codeLength) {
        return std::nullopt;
    }
    return code;
}

QUrl webRoot(const QString& text)
{
    const QString trimmed = text.trimmed();
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        throw NotAnInvitationError();
    }
    // Tested after the scheme and host, so a text that is no address at all gets the other error.
    if (url.scheme().toLower() != QStringLiteral("https")) {
        throw InsecureServerError();
    }
    // "/app" and "/app/" thus give the same root.
    const QString withSlash = trimmed.endsWith(u'/') ? trimmed : trimmed + u'/';
    QUrl root(withSlash, QUrl::StrictMode);
    if (!root.isValid()) {
        throw NotAnInvitationError();
    }
    root.setScheme(QStringLiteral("https"));
    root.setHost(url.host().toLower());
    return root.isValid() ? root : QUrl(withSlash);
}

std::optional<QUrl> base(const QString& syncUrl)
{
    static const QString suffix = QStringLiteral("api/sync.php");
    const QString trimmed = syncUrl.trimmed();
    if (!trimmed.endsWith(suffix)) {
        return std::nullopt;
    }
    // A stored path /app/api/sync.php leaves /app/, the reverse of what endpoint builds for
    // "sync.php".
    const QUrl root(trimmed.chopped(suffix.size()), QUrl::StrictMode);
    if (!root.isValid() || root.host().isEmpty()) {
        return std::nullopt;
    }
    return root;
}

QUrl endpoint(const QString& name, const QUrl& base)
{
    // The encoded form keeps percent sequences intact when the text is parsed again; name is
    // appended as it is and must already be fit for a URL.
    QString text = base.toString(QUrl::FullyEncoded);
    if (!text.endsWith(u'/')) {
        text.append(u'/');
    }
    return QUrl(text + QStringLiteral("api/") + name);
}

QString canonical(const QString& text)
{
    const QString trimmed = TextRules::trimHorizontal(text);
    const QUrl url(trimmed, QUrl::StrictMode);
    QString form = (!trimmed.isEmpty() && url.isValid()) ? url.toString(QUrl::FullyEncoded) : trimmed;
    // The path is lowered along with the host, so the result is for comparing and not for
    // requests. Text that is not a valid URL is compared in its trimmed form.
    form = form.toLower();
    while (form.endsWith(u'/')) {
        form.chop(1);
    }
    return form;
}

QString formattedCode(const QString& code)
{
    QString out;
    out.reserve(code.size() + code.size() / 4);
    for (qsizetype i = 0; i < code.size(); ++i) {
        // No hyphen before the first character: 28 characters give seven groups and six hyphens,
        // 34 in all. normalizedCode skips the hyphens and reads the result back.
        if (i > 0 && i % 4 == 0) {
            out.append(QLatin1Char('-'));
        }
        out.append(code.at(i));
    }
    return out;
}

} // namespace InvitationRules

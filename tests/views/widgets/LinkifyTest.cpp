/*
 * Checks how addresses are found in plain text, how that text becomes HTML, and which links a
 * label agrees to open. The finder gives positions and targets, the HTML form wraps those same
 * stretches in anchors and escapes the rest, and the label applies its own check when a link is
 * activated.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "views/widgets/LinkifiedLabel.h"
#include "views/widgets/Linkify.h"

namespace {

struct LinkCase
{
    const char* text;
    QStringList shown;
    QStringList targets;
};

TEST(LinkifyTest, FindsOnlyWebAndMailAddresses)
{
    const LinkCase cases[] = {
        { "Voir https://ecole.be/cours et http://a.org/x?y=1.",
            { "https://ecole.be/cours", "http://a.org/x?y=1" },
            { "https://ecole.be/cours", "http://a.org/x?y=1" } },
        { "Site : www.ecole.be, merci", { "www.ecole.be" }, { "http://www.ecole.be" } },
        { "Écrire à prof@ecole.be ou mailto:sec@ecole.be",
            { "prof@ecole.be", "mailto:sec@ecole.be" },
            { "mailto:prof@ecole.be", "mailto:sec@ecole.be" } },
        { "javascript:alert(1) file:///etc/passwd ftp://x.org smb://srv/p", {}, {} },
        { "Aucune adresse ici.", {}, {} },
        { "(voir https://fr.wikipedia.org/wiki/Loi_(droit))",
            { "https://fr.wikipedia.org/wiki/Loi_(droit)" },
            { "https://fr.wikipedia.org/wiki/Loi_(droit)" } },
    };
    for (const LinkCase& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const QList<Linkify::Link> links = Linkify::find(text);
        QStringList shown;
        QStringList targets;
        for (const Linkify::Link& link : links) {
            shown.append(text.mid(link.start, link.length));
            targets.append(link.target.toString());
        }
        EXPECT_EQ(shown, c.shown) << c.text;
        EXPECT_EQ(targets, c.targets) << c.text;
    }
}

TEST(LinkifyTest, HtmlEscapesEverythingAndKeepsPlainTextPlain)
{
    // The address ends at "<", so "<2>" is escaped as ordinary text after the anchor.
    const QString text = QStringLiteral("<script>x</script> & \"q\"\nhttps://a.be/?a=1&b=<2> fin");
    EXPECT_EQ(Linkify::toHtml(text),
        QStringLiteral("&lt;script&gt;x&lt;/script&gt; &amp; &quot;q&quot;<br>"
                       "<a href=\"https://a.be/?a=1&amp;b=\">https://a.be/?a=1&amp;b=</a>&lt;2&gt; fin"));
    EXPECT_EQ(Linkify::toHtml(QStringLiteral("Rien <b>ici</b>")), QStringLiteral("Rien &lt;b&gt;ici&lt;/b&gt;"));
}

TEST(LinkifyTest, AttributeCannotBeBrokenOutOf)
{
    const QString html = Linkify::toHtml(QStringLiteral("https://a.be/'onmouseover='x"));
    EXPECT_FALSE(html.contains(QLatin1Char('\'')));
    EXPECT_EQ(html.count(QStringLiteral("<a ")), 1);
}

TEST(LinkifyTest, LabelOpensOnlyAllowedLinks)
{
    LinkifiedLabel label;
    label.setPlainSource(QStringLiteral("Cours : https://ecole.be"));
    EXPECT_EQ(label.textFormat(), Qt::RichText);
    // With this on, QLabel would open links by itself, without passing through the label's check.
    EXPECT_FALSE(label.openExternalLinks());
    QSignalSpy opened(&label, &LinkifiedLabel::linkOpened);
    Q_EMIT label.linkActivated(QStringLiteral("file:///etc/passwd"));
    Q_EMIT label.linkActivated(QStringLiteral("javascript:alert(1)"));
    EXPECT_EQ(opened.count(), 0);
}

} // namespace

/*
 * Checks how TestId builds object names for widgets: id() joins parts with dots, and slug()
 * reduces a display text to lowercase ASCII words joined by hyphens. The two work together, since
 * a slug can be one part of an id and a text without letters or digits gives an empty slug, which
 * the join drops. Tables of inputs and exact results cover both.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLocale>

#include "views/widgets/TestId.h"

namespace {

struct JoinCase
{
    QStringList parts;
    QString expected;
};

TEST(TestIdTest, JoinsNonEmptyPartsWithDots)
{
    // Skipped parts leave no leading, trailing or doubled dot, and a list with nothing in it gives
    // an empty id. A part that already contains dots, such as "students.import.include", is taken
    // over as it is.
    const JoinCase cases[] = {
        { { QStringLiteral("students"), QString(), QStringLiteral("row") }, QStringLiteral("students.row") },
        { { QString(), QStringLiteral("students"), QStringLiteral("list"), QString() },
            QStringLiteral("students.list") },
        { { QString(), QString() }, QString() },
        { {}, QString() },
        { { QStringLiteral("students.import.include"), QStringLiteral("3") },
            QStringLiteral("students.import.include.3") },
        { { QStringLiteral("courses"),
              QStringLiteral("list"),
              QStringLiteral("filters"),
              QStringLiteral("type"),
              TestId::slug(QStringLiteral("Théorique")) },
            QStringLiteral("courses.list.filters.type.theorique") },
        { { QStringLiteral("students"),
              QStringLiteral("info"),
              QStringLiteral("row"),
              TestId::slug(QStringLiteral(" - ")) },
            QStringLiteral("students.info.row") },
    };
    for (const JoinCase& c : cases) {
        // The bar between the parts keeps an empty part visible in the failure message.
        EXPECT_EQ(TestId::id(c.parts), c.expected) << c.parts.join(QLatin1Char('|')).toStdString();
    }
}

TEST(TestIdTest, SetsObjectNameJoinedOrUnchanged)
{
    QLabel label;
    TestId::set(&label, { QStringLiteral("students"), QString(), QStringLiteral("row") });
    EXPECT_EQ(label.objectName(), QStringLiteral("students.row"));
    // The overload for a single string sets the name as given, dots and hyphens included.
    TestId::set(&label, QStringLiteral("attendance.check.quit-confirm.quit"));
    EXPECT_EQ(label.objectName(), QStringLiteral("attendance.check.quit-confirm.quit"));
    // An empty string clears the earlier name; it is not ignored.
    TestId::set(&label, QString());
    EXPECT_EQ(label.objectName(), QString());
}

struct SlugCase
{
    const char16_t* text;
    const char* expected;
};

TEST(TestIdTest, SlugFoldsAccentsAndCollapsesSeparators)
{
    // An accent is dropped and its base letter kept, whether it is precomposed or a combining
    // mark. Other characters act as separators, and a run of them gives one hyphen, or none at
    // either end. "Œ" does not decompose into a letter and a mark, so "Œuvre" becomes "uvre"; the
    // joined emoji between x and y give "x-y".
    const SlugCase cases[] = {
        { u"Prénom officiel", "prenom-officiel" },
        { u"", "" },
        { u"  ,;- !", "" },
        { u"  Date de naissance  ", "date-de-naissance" },
        { u"Nom - prénom", "nom-prenom" },
        { u"a--b", "a-b" },
        { u"Rue, numéro", "rue-numero" },
        { u"BAC2 groupe3", "bac2-groupe3" },
        { u"ÉCOLE À L'ÉTÉ", "ecole-a-l-ete" },
        { u"Ça_va", "ca-va" },
        { u"Théorique", "theorique" },
        { u"Œuvre", "uvre" },
        { u"snake_case", "snake-case" },
        { u"x\U0001F468\u200D\U0001F469y", "x-y" },
        { u"e\u0301te\u0301", "ete" },
    };
    for (const SlugCase& c : cases) {
        EXPECT_EQ(TestId::slug(QString::fromUtf16(c.text)), QString::fromLatin1(c.expected))
            << QString::fromUtf16(c.text).toStdString();
    }
}

TEST(TestIdTest, SlugDoesNotDependOnTheUserLocale)
{
    // Turkish rules lowercase "I" to a dotless "ı", which would alter "IBAN". The dotless "ı"
    // already in "Iğdır" has no base letter to fold to, so it becomes a hyphen: "igd-r".
    const QString text = QStringLiteral("Île IBAN Iğdır");
    const QString before = TestId::slug(text);
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    const QString turkish = TestId::slug(text);
    // The default locale belongs to the whole process, so it is put back before the checks and
    // later tests do not run in Turkish.
    QLocale::setDefault(saved);
    EXPECT_EQ(before, turkish);
    EXPECT_EQ(before, QStringLiteral("ile-iban-igd-r"));
}

} // namespace

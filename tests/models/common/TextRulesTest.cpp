#include <gtest/gtest.h>

#include "models/common/TextRules.h"

namespace {

struct TrimCase
{
    const char16_t* text;
    const char16_t* horizontal; // spaces and tabs trimmed
    const char16_t* withNewlines; // line breaks trimmed too
};

// The horizontal trim is the one of names, labels, codes and server addresses: every
// space separator (the no-break and ideographic spaces included) and the tab, never
// a line break.
TEST(TextRulesTrim, HorizontalKeepsLineBreaks)
{
    const TrimCase cases[] = {
        { u" \tabc\t ", u"abc", u"abc" },
        { u"\nabc", u"\nabc", u"abc" },
        { u"abc\n ", u"abc\n", u"abc" },
        { u"\u00A0abc\u3000", u"abc", u"abc" },
        { u"\u2003\u202F a b \u2009", u"a b", u"a b" },
        { u"\r\n abc \u2028", u"\r\n abc \u2028", u"abc" },
        { u"\u200Babc", u"\u200Babc", u"\u200Babc" },
        { u" \U0001F600 ", u"\U0001F600", u"\U0001F600" },
        { u"\t \u00A0", u"", u"" },
        { u"", u"", u"" },
    };
    for (const TrimCase& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(TextRules::trimHorizontal(text), QString::fromUtf16(c.horizontal)) << text.toStdString();
        EXPECT_EQ(TextRules::trimSpaceAndNewlines(text), QString::fromUtf16(c.withNewlines)) << text.toStdString();
    }
}

// Lengths the user sees (passwords, option names, codes) count user-perceived
// characters: a combining accent, a skin tone, a family or a flag is one.
TEST(TextRulesGraphemes, CountAndSplitAgree)
{
    const struct
    {
        const char16_t* text;
        int count;
    } cases[] = {
        { u"", 0 },
        { u"abc", 3 },
        { u"\u00E9", 1 },
        { u"e\u0301te\u0301", 3 },
        { u"\U0001F44D\U0001F3FD", 1 },
        { u"\U0001F468\u200D\U0001F469\u200D\U0001F467", 1 },
        { u"\U0001F1E7\U0001F1EA", 1 },
        { u"\r\n", 1 },
        { u"a\nb", 3 },
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(TextRules::graphemeCount(text), c.count) << text.toStdString();
        EXPECT_EQ(TextRules::graphemes(text).size(), c.count) << text.toStdString();
        EXPECT_EQ(TextRules::graphemes(text).join(QString()), text);
    }
}

} // namespace

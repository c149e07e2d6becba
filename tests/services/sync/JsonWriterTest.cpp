/*
 * Checks JsonWriter against Qt's own JSON code in two ways. The parameterised test writes one
 * value into an array and compares the bytes with the compact output of QJsonDocument for the
 * expected value of the same case. The nesting test builds a larger document from containers, keys
 * and spliced fragments, parses it back and compares the resulting object. In both, begin and end
 * calls are paired, and inside an object a key is written before its value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "services/sync/JsonWriter.h"

namespace {

// One value written by the writer, and the value QJsonDocument is given for it.
struct ValueCase
{
    // Also serves as the last part of the test's name, so it must be unique in the table and free
    // of spaces and punctuation, which GoogleTest refuses there.
    const char* name;
    // Runs on a writer whose array is already open, and adds one value to it; the test opens and
    // closes the array.
    std::function<void(JsonWriter&)> write;
    QJsonValue expected;
};

// GoogleTest finds this overload through argument-dependent lookup, so it has to stay in the
// namespace of ValueCase.
void PrintTo(const ValueCase& c, std::ostream* os)
{
    *os << c.name;
}

QString utf16(const char16_t* text)
{
    return QString::fromUtf16(text);
}

// The byte arrays must be defined before valueCases: its expected values decode them during static
// initialisation, which follows the order of definition in a file.
const QByteArray invalidUtf8("a\xff\xfe b", 5);
// The three bytes U+D800 would take in UTF-8. Surrogates are not valid there, so this is malformed
// input too.
const QByteArray encodedSurrogate("\xed\xa0\x80", 3);
// Without the explicit length the constructor would stop at the zero byte and keep just the a.
const QByteArray withNul("a\0b", 3);

// 9007199254740993 is 2^53 + 1, which a double would round to 9007199254740992, and 5e-324 is the
// smallest positive double. JSON has no infinity or NaN; QJsonDocument prints null for them. For
// malformed UTF-8 the expected text comes from QString::fromUtf8, so the writer has to replace bad
// bytes exactly as Qt does.
const ValueCase valueCases[] = {
    { "zero", [](JsonWriter& w) { w.integer(0); }, QJsonValue(qint64(0)) },
    { "minusOne", [](JsonWriter& w) { w.integer(-1); }, QJsonValue(qint64(-1)) },
    { "beyondDoublePrecision",
        [](JsonWriter& w) { w.integer(9007199254740993LL); },
        QJsonValue(qint64(9007199254740993LL)) },
    { "int64Max",
        [](JsonWriter& w) { w.integer(std::numeric_limits<qint64>::max()); },
        QJsonValue(std::numeric_limits<qint64>::max()) },
    { "int64Min",
        [](JsonWriter& w) { w.integer(std::numeric_limits<qint64>::min()); },
        QJsonValue(std::numeric_limits<qint64>::min()) },
    { "tenth", [](JsonWriter& w) { w.real(0.1); }, QJsonValue(0.1) },
    { "negativeReal", [](JsonWriter& w) { w.real(-2.5); }, QJsonValue(-2.5) },
    { "wholeReal", [](JsonWriter& w) { w.real(3.0); }, QJsonValue(3.0) },
    { "largeWholeReal", [](JsonWriter& w) { w.real(1e20); }, QJsonValue(1e20) },
    { "hugeReal", [](JsonWriter& w) { w.real(1e300); }, QJsonValue(1e300) },
    { "tinyReal", [](JsonWriter& w) { w.real(5e-324); }, QJsonValue(5e-324) },
    { "negativeZero", [](JsonWriter& w) { w.real(-0.0); }, QJsonValue(-0.0) },
    { "infinity",
        [](JsonWriter& w) { w.real(std::numeric_limits<double>::infinity()); },
        QJsonValue(std::numeric_limits<double>::infinity()) },
    { "notANumber", [](JsonWriter& w) { w.real(std::nan("")); }, QJsonValue(std::nan("")) },
    { "null", [](JsonWriter& w) { w.null(); }, QJsonValue(QJsonValue::Null) },
    { "true", [](JsonWriter& w) { w.boolean(true); }, QJsonValue(true) },
    { "false", [](JsonWriter& w) { w.boolean(false); }, QJsonValue(false) },
    { "emptyText", [](JsonWriter& w) { w.string(QString()); }, QJsonValue(QString()) },
    { "quotesAndBackslashes",
        [](JsonWriter& w) { w.string(QStringLiteral("a\"b\\c/d")); },
        QJsonValue(QStringLiteral("a\"b\\c/d")) },
    { "controlCharacters",
        [](JsonWriter& w) { w.string(QStringLiteral("\b\f\n\r\t\x01\x1f\x7f")); },
        QJsonValue(QStringLiteral("\b\f\n\r\t\x01\x1f\x7f")) },
    { "accentsEmojiAndIdeographs",
        [](JsonWriter& w) { w.string(QStringLiteral("é 😀 中")); },
        QJsonValue(QStringLiteral("é 😀 中")) },
    { "byteOrderMark", [](JsonWriter& w) { w.string(utf16(u"\uFEFFx")); }, QJsonValue(utf16(u"\uFEFFx")) },
    { "loneSurrogate",
        [](JsonWriter& w) { w.string(QStringView(u"a\xD800z")); },
        QJsonValue(QStringView(u"a\xD800z").toString()) },
    { "utf8Text",
        [](JsonWriter& w) { w.string(QUtf8StringView("Bâtiment \"A\"\n 😀")); },
        QJsonValue(QStringLiteral("Bâtiment \"A\"\n 😀")) },
    { "utf8ControlCharacters",
        [](JsonWriter& w) { w.string(QUtf8StringView("\x01\t\\")); },
        QJsonValue(QStringLiteral("\x01\t\\")) },
    { "utf8Nul",
        [](JsonWriter& w) { w.string(QUtf8StringView(withNul.constData(), withNul.size())); },
        QJsonValue(QString::fromUtf8(withNul)) },
    { "malformedUtf8",
        [](JsonWriter& w) { w.string(QUtf8StringView(invalidUtf8.constData(), invalidUtf8.size())); },
        QJsonValue(QString::fromUtf8(invalidUtf8)) },
    { "utf8EncodedSurrogate",
        [](JsonWriter& w) { w.string(QUtf8StringView(encodedSurrogate.constData(), encodedSurrogate.size())); },
        QJsonValue(QString::fromUtf8(encodedSurrogate)) },
    { "latin1Text",
        [](JsonWriter& w) { w.string(QLatin1StringView("caf\xe9")); },
        QJsonValue(QString(QLatin1StringView("caf\xe9"))) },
};

class JsonWriterValueTest : public ::testing::TestWithParam<ValueCase>
{
};

TEST_P(JsonWriterValueTest, WritesTheBytesQJsonDocumentWrites)
{
    const ValueCase& c = GetParam();
    JsonWriter writer;
    // QJsonDocument holds an array or an object at the top, not a bare value, so both sides are
    // wrapped: integer(0) gives [0].
    writer.beginArray();
    c.write(writer);
    writer.endArray();
    const QByteArray expected = QJsonDocument(QJsonArray { c.expected }).toJson(QJsonDocument::Compact);
    EXPECT_EQ(writer.bytes(), expected);
    // Integers read back exactly, never through a double.
    if (c.expected.toVariant().typeId() == QMetaType::LongLong) {
        // QJsonValue reports the type Double for integers and reals alike, which is why the
        // condition looks at the variant's type instead.
        EXPECT_EQ(QJsonDocument::fromJson(writer.bytes()).array().at(0).toInteger(), c.expected.toInteger());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, JsonWriterValueTest, ::testing::ValuesIn(valueCases), [](const ::testing::TestParamInfo<ValueCase>& info) {
        return std::string(info.param.name);
    });

TEST(JsonWriterTest, NestingPlacesEveryCommaAndColon)
{
    // Builds {"a":1,"b":"deux"}, which is spliced in below twice: whole, then without its braces.
    JsonWriter members;
    members.beginObject();
    members.key(QStringLiteral("a"));
    members.integer(1);
    members.key(QStringLiteral("b"));
    members.string(QStringLiteral("deux"));
    members.endObject();
    const QByteArray object = members.take();

    JsonWriter w;
    w.beginObject();
    w.key(QStringLiteral("empty"));
    w.beginObject();
    w.endObject();
    w.key(QStringLiteral("list"));
    w.beginArray();
    w.beginArray();
    w.endArray();
    w.integer(2);
    w.raw(object);
    w.beginObject();
    // Drops the first and last of the 18 bytes, leaving "a":1,"b":"deux". The key that follows
    // then needs a comma in front of it.
    w.rawMembers(QByteArrayView(object).sliced(1, object.size() - 2));
    w.key(QStringLiteral("c"));
    w.null();
    w.endObject();
    w.beginObject();
    // Empty members must not count as a member: a comma before the next key would give
    // {,"d":false}, which does not parse.
    w.rawMembers({});
    w.key(QStringLiteral("d"));
    w.boolean(false);
    w.endObject();
    w.endArray();
    w.key(QStringLiteral("clé \"x\"\n"));
    w.real(1.5);
    // appendString already adds the quotes and escapes, so quotedKey must not add them again, or
    // the key read back would differ from déjà.
    QByteArray quoted;
    JsonWriter::appendString(quoted, QStringLiteral("déjà"));
    w.quotedKey(quoted);
    w.integer(-7);
    w.endObject();

    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(w.bytes(), &error);
    // Ends the test on a syntax error and shows the bytes, since the document would then be null
    // and the comparison below would say little.
    ASSERT_EQ(error.error, QJsonParseError::NoError) << w.bytes().toStdString();
    const QJsonObject ab { { QStringLiteral("a"), 1 }, { QStringLiteral("b"), QStringLiteral("deux") } };
    QJsonObject abc = ab;
    abc.insert(QStringLiteral("c"), QJsonValue::Null);
    const QJsonObject expected { { QStringLiteral("empty"), QJsonObject() },
        { QStringLiteral("list"),
            QJsonArray { QJsonArray(), 2, ab, abc, QJsonObject { { QStringLiteral("d"), false } } } },
        { QStringLiteral("clé \"x\"\n"), 1.5 },
        { QStringLiteral("déjà"), -7 } };
    // Parsed objects are compared, not bytes, because QJsonObject sorts its keys while the writer
    // keeps the order of the calls: "empty" is written first here, but sorts after "clé".
    EXPECT_EQ(doc.object(), expected);
}

} // namespace

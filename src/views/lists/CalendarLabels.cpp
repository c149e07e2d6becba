#include "views/lists/CalendarLabels.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>

namespace CalendarLabels {

namespace {

const QLocale& french()
{
    static const QLocale locale(QLocale::French, QLocale::France);
    return locale;
}

QDate parse(const QString& key, const QString& pattern, const QString& format)
{
    static const QRegularExpression monthPattern(QStringLiteral("^\\d{4}-\\d{2}$"));
    static const QRegularExpression dayPattern(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    const QRegularExpression& shape = pattern == QLatin1String("month") ? monthPattern : dayPattern;
    if (!shape.match(key).hasMatch()) {
        return {};
    }
    return QDate::fromString(key, format);
}

QString capitaliseFirst(const QString& text)
{
    if (text.isEmpty()) {
        return text;
    }
    return text.left(1).toUpper() + text.mid(1);
}

} // namespace

QString monthLabel(const QString& monthKey)
{
    const QDate date = parse(monthKey, QStringLiteral("month"), QStringLiteral("yyyy-MM"));
    if (!date.isValid()) {
        return monthKey;
    }
    QStringList words = french().toString(date, QStringLiteral("MMMM yyyy")).split(QLatin1Char(' '));
    for (QString& word : words) {
        word = capitaliseFirst(word);
    }
    return words.join(QLatin1Char(' '));
}

QString dayLabel(const QString& dayKey)
{
    const QDate date = parse(dayKey, QStringLiteral("day"), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid()) {
        return dayKey;
    }
    return capitaliseFirst(french().toString(date, QStringLiteral("dddd d MMMM")));
}

QString dayShort(const QString& dayKey)
{
    const QDate date = parse(dayKey, QStringLiteral("day"), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid()) {
        return dayKey;
    }
    return french().toString(date, QStringLiteral("d MMMM"));
}

} // namespace CalendarLabels

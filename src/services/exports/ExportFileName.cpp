/*
 * Turns free text into the pieces of an export's base name. token() cleans one text; make() and
 * people() pass each of theirs through it, drop the pieces that come out empty and join the rest,
 * so a missing year or a blank part leaves no doubled joining sign.
 */
#include "services/exports/ExportFileName.h"

#include "models/common/TextRules.h"

namespace ExportFileName {

namespace {

bool isSeparator(char32_t c)
{
    switch (c) {
    case U'"':
    case U'/':
    case U'\\':
    case U':':
    case U'*':
    case U'?':
    case U'<':
    case U'>':
    case U'|':
        return true;
    default:
        return QChar::isSpace(c) || c == U'\u2028' || c == U'\u2029' || c == U'\u0085';
    }
}

} // namespace

QString token(const QString& text)
{
    const QString folded = TextRules::foldDiacritics(text);
    QString out;
    out.reserve(folded.size());
    bool pending = false;
    for (const char32_t c : folded.toUcs4()) {
        if (c == U'\'' || c == U'\u2019') {
            continue;
        }
        // A separator is only noted here and written before the next kept character, so a run
        // gives one hyphen and a leading or trailing run gives none: " a / b " becomes "a-b".
        if (isSeparator(c)) {
            pending = true;
            continue;
        }
        if (pending && !out.isEmpty()) {
            out.append(u'-');
        }
        pending = false;
        out.append(QString::fromUcs4(&c, 1));
    }
    // Hyphens typed in the text itself are copied like letters, so they can still stand at the
    // ends: "-a-" is cut to "a" and "--" to nothing.
    qsizetype start = 0;
    qsizetype end = out.size();
    while (start < end && out.at(start) == u'-') {
        ++start;
    }
    while (end > start && out.at(end - 1) == u'-') {
        --end;
    }
    return out.mid(start, end - start);
}

QString make(const QString& kind, const std::optional<QString>& year, const QStringList& parts)
{
    QStringList tokens;
    QStringList all { kind, year.value_or(QString()) };
    all.append(parts);
    for (const QString& part : all) {
        const QString piece = token(part);
        if (!piece.isEmpty()) {
            tokens.append(piece);
        }
    }
    return tokens.join(u'_');
}

QString people(const QStringList& names, bool comparison)
{
    QStringList tokens;
    for (const QString& name : names) {
        const QString piece = token(name);
        if (!piece.isEmpty()) {
            tokens.append(piece);
        }
    }
    return tokens.join(comparison ? u'+' : u'_');
}

} // namespace ExportFileName

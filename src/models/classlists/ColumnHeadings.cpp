/*
 * Judges from a line's code and words whether it looks like the column headings or the footer of a
 * class list rather than a student. Words are reduced to bare lower-case letters before they are
 * compared with fixed lists, and digits in the code are first turned back into the letters they
 * resemble. The two tests overlap, as a label among the words can satisfy both.
 */
#include "models/classlists/ColumnHeadings.h"

#include <QSet>

#include "models/classlists/CodeShape.h"

namespace ColumnHeadings {

namespace {

// Letters only, lower-cased, without accents.
QString wordKey(const QString& word)
{
    QString out;
    // Decomposition splits an accented letter into its base and a combining mark, which is not a
    // letter and is dropped: "Prénom" gives "prenom" and "N°" gives "n".
    for (const QChar c : word.normalized(QString::NormalizationForm_D)) {
        if (c.isLetter()) {
            out += c.toLower();
        }
    }
    return out;
}

// The code read as letters: recognition may have put a digit for a look-alike letter.
QString asLetters(const QString& code)
{
    QString out;
    for (const QChar c : code) {
        const std::optional<QChar> letter = CodeShape::asLetter(c);
        // A character without a look-alike capital stays as it is: "C0DE" becomes "CODE".
        out += letter ? *letter : c;
    }
    return out;
}

} // namespace

bool isLabel(const QString& word)
{
    // Entries must be spelled as wordKey() leaves a word, in lower-case letters without accents,
    // or they can never match.
    static const QSet<QString> labels { QStringLiteral("matricule"),
        QStringLiteral("matricules"),
        QStringLiteral("code"),
        QStringLiteral("codes"),
        QStringLiteral("identifiant"),
        QStringLiteral("id"),
        QStringLiteral("numero"),
        QStringLiteral("num"),
        QStringLiteral("no"),
        QStringLiteral("n"),
        QStringLiteral("nom"),
        QStringLiteral("noms"),
        QStringLiteral("prenom"),
        QStringLiteral("prenoms"),
        QStringLiteral("opt"),
        QStringLiteral("option"),
        QStringLiteral("options"),
        QStringLiteral("classe"),
        QStringLiteral("groupe"),
        QStringLiteral("promotion"),
        QStringLiteral("promo"),
        QStringLiteral("etudiant"),
        QStringLiteral("etudiants"),
        QStringLiteral("etudiante"),
        QStringLiteral("etudiantes"),
        QStringLiteral("eleve"),
        QStringLiteral("eleves"),
        QStringLiteral("inscrit"),
        QStringLiteral("inscrits"),
        QStringLiteral("inscrite"),
        QStringLiteral("inscrites"),
        QStringLiteral("inscription"),
        QStringLiteral("inscriptions"),
        QStringLiteral("sexe"),
        QStringLiteral("genre"),
        QStringLiteral("naissance"),
        QStringLiteral("remarque"),
        QStringLiteral("remarques"),
        QStringLiteral("signature"),
        QStringLiteral("statut") };
    const QString key = wordKey(word);
    return !key.isEmpty() && labels.contains(key);
}

bool areHeadings(const QString& code, const QStringList& words)
{
    // Comes before the digit test, which would otherwise refuse a misread heading such as "C0DE".
    if (isLabel(asLetters(code))) {
        return true;
    }
    for (const QChar c : code) {
        if (c.isDigit()) {
            return false;
        }
    }
    // Only the first two words count, so a label further along the line does not make it a
    // heading.
    for (qsizetype i = 0; i < words.size() && i < 2; ++i) {
        if (isLabel(words.at(i))) {
            return true;
        }
    }
    return false;
}

bool isFooter(const QString& code, const QStringList& words)
{
    static const QStringList starts { QStringLiteral("total"),
        QStringLiteral("page"),
        QStringLiteral("effectif"),
        QStringLiteral("nombre"),
        QStringLiteral("imprime"),
        QStringLiteral("edite"),
        QStringLiteral("date") };
    const QString key = wordKey(asLetters(code));
    for (const QString& start : starts) {
        // A prefix is enough, so "Pages" and "T0TAL:" both pass.
        if (key.startsWith(start)) {
            return true;
        }
    }
    // Unlike in areHeadings(), every word is tried and digits in the code do not matter.
    for (const QString& word : words) {
        if (isLabel(word)) {
            return true;
        }
    }
    return false;
}

} // namespace ColumnHeadings

#pragma once

#include <optional>

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

// A class list as the secretariat prints it: a heading naming the level, group and
// option ("BAC1A - Création d'Intérieurs"), the academic year, and one line per
// student ("12 AB1234 - DUPONT Jean"). Lines read by text recognition carry their
// cells joined with " | ". Parsing never fails: a row that cannot be imported as
// written keeps its place and carries its reason in `error`. A line of column
// headings ("MATRICULE - NOM Prénom Opt.") is never a row.
struct SecretariatList
{
    // Where the lines come from: text as written (pasted, a text file, a PDF's text
    // layer), or text recognition of a picture.
    enum class Source {
        Text,
        Recognised,
    };

    struct Row
    {
        // The number printed on the list, else the 1-based position among the rows.
        int index = 0;
        // Normalised (normalizedCode).
        QString code;
        // Title-cased (titleCasedSurname).
        QString lastName;
        // The first names joined by single spaces; may be empty.
        QString firstName;
        // The whole cleaned source line.
        QString raw;
        // duplicateCodeMessage(), unreadableFirstNameMessage() or none.
        std::optional<QString> error;
        // Read by text recognition with a code that has not the shape of the list's
        // other codes: kept as read, to be checked in the review.
        bool codeOffShape = false;
        // Read by text recognition with a code that was read to the shape of the list's
        // other codes: the code as recognition gave it, to be checked in the review.
        std::optional<QString> codeAsRead;

        bool operator==(const Row& other) const = default;
    };

    // "2024-2025": the first year, a hyphen, the next one.
    std::optional<QString> yearLabel;
    // The heading fragment as it stood ("BAC1A - Création d'Intérieurs").
    std::optional<QString> heading;
    // What follows the heading's dash, trimmed ("Création d'Intérieurs").
    std::optional<QString> headingName;
    // 1 to 3.
    std::optional<int> levelDigit;
    // A to H; none when the heading names the level alone.
    std::optional<QChar> groupLetter;
    QList<Row> rows;
    // Read by text recognition: the lines that hold something like a student code but
    // could not be read as a row, as cleaned.
    QStringList leftOut;
    // Read by text recognition: the row numbers missing from the run of printed numbers
    // the rows carry (5 when rows 4 and 6 were read, but not row 5), in order.
    QList<int> missingNumbers;

    bool operator==(const SecretariatList& other) const = default;

    // The list in `lines`, in any order of reading; lines may keep their line breaks.
    // A row number that breaks the run of its neighbours' (7 between 16 and 18) is
    // taken as theirs, and a code as the shape most of the list's codes have
    // (CodeShape). A column repeated at the end of the rows (an option's code) stays
    // out of the first names: the tokens most rows share, or their look-alikes ("Al"
    // for "AI"), are taken off wherever they stand last.
    //
    // Read by text recognition, no line that holds a student code is lost: a code ends
    // where its names begin ("GR2614VAN - VAN DER BERG" is GR2614), a line that holds a
    // code of the list's shape without a row's form is a row all the same, and a code
    // that cannot take the shape stays as read (codeOffShape). A line is no row only
    // when it holds no code, is the heading or column headings; one that holds
    // something like a code and gives no row is said in `leftOut`. The heading's level
    // and group are read as codes ("BACIA" is BAC1A).
    static SecretariatList parse(const QStringList& lines, Source source = Source::Text);

    // The list with the row at `position` (from 0) corrected in the review: its code
    // normalised, its last name title-cased, its first name with single spaces, and
    // every row's error said again (a correction may end or make a duplicate).
    static SecretariatList withRowCorrected(SecretariatList list,
        qsizetype position,
        const QString& code,
        const QString& lastName,
        const QString& firstName);

    // Upper-cased, space runs reduced to one and trimmed; then, when the last two
    // characters are all digits or "O", "I", "L", "|", those two read as digits
    // ("AB123O" gives "AB1230").
    static QString normalizedCode(const QString& code);
    // The comparison key of a code: upper-cased, spaces removed, and "O", "I", "L",
    // "S", "B" read as "0", "1", "1", "5", "8".
    static QString foldedCode(const QString& code);
    // The first letter of each run of letters upper-cased, the others lower-cased
    // ("D'ALMEIDA" gives "D'Almeida").
    static QString titleCasedSurname(const QString& surname);

    // "Code présent plusieurs fois dans la liste"
    static QString duplicateCodeMessage();
    // "Prénom illisible"
    static QString unreadableFirstNameMessage();

private:
    static void sayErrors(QList<Row>& rows);
};

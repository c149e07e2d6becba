#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

// The rows of a class list as the parser first reads them, before they become the
// list's rows, and the repairs made over all of them: row numbers read from their
// neighbours, and the column repeated at the end of the rows (an option's code) kept
// out of the first names.
struct ListRecord
{
    // The printed row number, when one was read.
    std::optional<int> number;
    // Normalised.
    QString code;
    // The capitalised name tokens as written.
    QString surname;
    // The name tokens after the surname.
    QStringList rest;
    // The cleaned source line.
    QString raw;
    // The last word of the line's cells after the row's own (an option's code read in a
    // cell of its own), when there are any.
    QString lastCellWord;
    // The source line's place among the lines, to keep the text's order.
    qsizetype line = 0;
    // Read by recognition with a code that has not the shape of the list's codes.
    bool codeOffShape = false;
    // The code as recognition read it, when reading it to the list's shape changed it.
    std::optional<QString> codeAsRead;
};

namespace ListRecords {

// Where the surname ends among a row's name tokens: at the first token that holds no
// letter or a small letter; all of them when none does.
qsizetype surnameEnd(const QStringList& tokens);

// A number that breaks a run its neighbours keep (7 between 16 and 18) was misread;
// so was a first or last number that breaks the run of the two rows beside it.
void repairNumbers(QList<ListRecord>& records);
// The numbers missing from the run of the records' numbers, between the lowest and the
// highest, in order; none when fewer than two records carry a number.
QList<int> missingNumbers(const QList<ListRecord>& records);
// A record without a printed number takes the one after its predecessor's (or before
// its successor's); when no record carries one, each takes its place from 1.
void numberUnnumbered(QList<ListRecord>& records);

// How many trailing tokens of each record's rest belong to a column repeated on the
// rows (an option's code, a group), from the last token backwards. A place is taken
// off when every record has the same token there (and keeps one more), or when most
// records have there one token of capitals or digits, alike once look-alikes are
// folded (I, l, | and 1; O and 0), its first letter alone counting as it ("A" for
// "AI"): every record whose token there is that one loses it. A record whose token
// differs (a missing option) keeps its tokens from that place on; one whose line has
// that token in a cell after the row's counts among the most at the last place, and
// loses nothing. A record keeps one
// token of its rest, except when `recognised`: a first name recognition lost leaves
// no column's code in its place.
QList<int> trailingColumns(const QList<ListRecord>& records, bool recognised);

} // namespace ListRecords

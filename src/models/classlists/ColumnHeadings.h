#pragma once

#include <QString>
#include <QStringList>

// The line of column headings a printed class list carries above its rows ("N° |
// MATRICULE - NOM Prénom | Opt.", "INSCRITS - NOM Prénom", "CODE – NOM"): it has the
// form of a row, and is none.
namespace ColumnHeadings {

// A word as a column's label: "Matricule", "NOM", "Prénom", "Opt.", "Inscrits"...,
// accents, case and marks aside.
bool isLabel(const QString& word);

// Whether a row's code and its name words are column headings: the "code" is a
// column's label (read as letters where recognition gave a look-alike digit), or it
// holds no digit and one of the first two words is a label.
bool areHeadings(const QString& code, const QStringList& words);

// Whether a row whose code has not the list's shape is the list's footer ("TOTAL4 -
// ETUDIANTS Inscrits", "PAGE 1 - ..."): its code begins with a footer's word, or one
// of its name words is a column's label.
bool isFooter(const QString& code, const QStringList& words);

} // namespace ColumnHeadings

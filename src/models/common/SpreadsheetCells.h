#pragma once

#include <QString>

// How a text cell of a CSV or tab-separated file is written so that a spreadsheet
// opening it shows the text and never runs it as a formula.
namespace SpreadsheetCells {

// An optional leading "+" or "-", then at least one digit and only digits, spaces,
// dots, commas, slashes, hyphens and parentheses: a number or a phone number, which
// no spreadsheet reads as a formula ("+32 488 63 51 10", "-3", "12,5").
bool readsAsNumberOrPhone(const QString& cell);

// A cell that begins with "=", "@", a tab or a carriage return, or with "+" or "-"
// followed by anything but a number or a phone number, gets a leading apostrophe;
// every other cell is written as it is.
QString guardFormula(const QString& cell);

} // namespace SpreadsheetCells

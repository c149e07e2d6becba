#pragma once

#include <QString>

// The code a course is proposed within an option (column branch_code).
namespace BranchCodeSuggestion {

// The letters of a course code: after a leading run of numeric characters when it
// starts with one, else without its trailing run of numeric characters.
QString baseLetters(const QString& code);

// Letters then option number and level digit (ATL01, option 2, BAC1: ATL21); for a
// workshop the digits come first (21ATL). `code` is already trimmed by the caller.
QString suggest(const QString& code, int branch, int levelDigit, bool isWorkshop);

} // namespace BranchCodeSuggestion

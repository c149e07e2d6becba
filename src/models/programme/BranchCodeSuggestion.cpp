/*
 * Proposes the code a course takes within an option by keeping the letters of its existing code
 * and adding the option number and level digit.
 */
#include "models/programme/BranchCodeSuggestion.h"

namespace BranchCodeSuggestion {

namespace {

// QChar::isNumber also accepts numeric characters outside 0-9, such as other scripts' digits.
bool isNumeric(QChar c)
{
    return c.isNumber();
}

} // namespace

QString baseLetters(const QString& code)
{
    if (code.isEmpty()) {
        return {};
    }
    // Only the leading run goes here, so 21ATL gives ATL but 1A2 gives A2; a code made only of
    // digits gives an empty string.
    if (isNumeric(code.front())) {
        qsizetype i = 0;
        while (i < code.size() && isNumeric(code.at(i))) {
            ++i;
        }
        return code.mid(i);
    }
    qsizetype end = code.size();
    while (end > 0 && isNumeric(code.at(end - 1))) {
        --end;
    }
    return code.left(end);
}

QString suggest(const QString& code, int branch, int levelDigit, bool isWorkshop)
{
    const QString letters = baseLetters(code);
    const QString digits = QString::number(branch) + QString::number(levelDigit);
    return isWorkshop ? digits + letters : letters + digits;
}

} // namespace BranchCodeSuggestion

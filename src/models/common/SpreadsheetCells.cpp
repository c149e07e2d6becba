/*
 * Decides which spreadsheet cells need a leading apostrophe to stay text, letting signed numbers
 * and phone numbers through.
 */
#include "models/common/SpreadsheetCells.h"

namespace SpreadsheetCells {

bool readsAsNumberOrPhone(const QString& cell)
{
    qsizetype start = 0;
    if (!cell.isEmpty() && (cell.front() == u'+' || cell.front() == u'-')) {
        start = 1;
    }
    // A lone "-" or an empty cell has no digit and is not a number.
    bool digit = false;
    for (qsizetype i = start; i < cell.size(); ++i) {
        const QChar c = cell.at(i);
        if (c >= u'0' && c <= u'9') {
            digit = true;
        } else if (c != u' ' && c != u'.' && c != u',' && c != u'/' && c != u'-' && c != u'(' && c != u')') {
            return false;
        }
    }
    return digit;
}

QString guardFormula(const QString& cell)
{
    if (cell.isEmpty()) {
        return cell;
    }
    const QChar first = cell.front();
    if (first == u'=' || first == u'@' || first == u'\t' || first == u'\r') {
        return u'\'' + cell;
    }
    // "-3" passes unchanged, but "-2+3" becomes "'-2+3", since a plus is accepted only in front.
    if ((first == u'+' || first == u'-') && !readsAsNumberOrPhone(cell)) {
        return u'\'' + cell;
    }
    return cell;
}

} // namespace SpreadsheetCells

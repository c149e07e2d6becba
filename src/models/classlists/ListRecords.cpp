#include "models/classlists/ListRecords.h"

#include <algorithm>

#include <QHash>

namespace ListRecords {

namespace {

// A trailing token as recognition may vary it: upper-cased, with O read as 0 and I,
// L and | as 1 ("Al" and "AI" alike).
QString tokenKey(const QString& token)
{
    QString out = token.toUpper();
    for (QChar& c : out) {
        if (c == u'O') {
            c = u'0';
        } else if (c == u'I' || c == u'L' || c == u'|') {
            c = u'1';
        }
    }
    return out;
}

// Capitals and digits, with the small letters that recognition gives for their
// look-alikes ("Al" for "AI", "o" for "O").
bool isColumnValue(const QString& token)
{
    bool letterOrDigit = false;
    for (const QChar c : token) {
        if (c.isLower() && c != u'l' && c != u'o') {
            return false;
        }
        letterOrDigit = letterOrDigit || c.isLetterOrNumber();
    }
    return letterOrDigit;
}

bool hasLetter(const QString& token)
{
    for (const char32_t c : token.toUcs4()) {
        if (QChar::isLetter(c)) {
            return true;
        }
    }
    return false;
}

bool hasLower(const QString& token)
{
    for (const char32_t c : token.toUcs4()) {
        if (QChar::isLower(c)) {
            return true;
        }
    }
    return false;
}

} // namespace

qsizetype surnameEnd(const QStringList& tokens)
{
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        if (!hasLetter(tokens[i]) || hasLower(tokens[i])) {
            return i;
        }
    }
    return tokens.size();
}

void repairNumbers(QList<ListRecord>& records)
{
    for (qsizetype i = 1; i + 1 < records.size(); ++i) {
        const std::optional<int> before = records.at(i - 1).number;
        const std::optional<int> after = records.at(i + 1).number;
        if (before && after && *after == *before + 2 && records.at(i).number != *before + 1) {
            records[i].number = *before + 1;
        }
    }
    const auto run = [&records](qsizetype a, qsizetype b) {
        const std::optional<int> first = records.at(a).number;
        const std::optional<int> second = records.at(b).number;
        return first && second && *second == *first + 1;
    };
    // The first and last numbers are read from the run beside them only when they could
    // not stand there as printed: a number below the second's (row 1 before rows 3 and 4)
    // or above the one before last's shows a row that recognition missed, and stays.
    if (const qsizetype n = records.size(); n >= 3) {
        const std::optional<int> first = records.at(0).number;
        if (run(1, 2) && *records.at(1).number > 1 && first && *first >= *records.at(1).number) {
            records[0].number = *records.at(1).number - 1;
        }
        const std::optional<int> last = records.at(n - 1).number;
        if (run(n - 3, n - 2) && last && *last <= *records.at(n - 2).number) {
            records[n - 1].number = *records.at(n - 2).number + 1;
        }
    }
}

QList<int> missingNumbers(const QList<ListRecord>& records)
{
    QList<int> numbers;
    for (const ListRecord& r : records) {
        if (r.number) {
            numbers.append(*r.number);
        }
    }
    if (numbers.size() < 2) {
        return {};
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    QList<int> out;
    for (qsizetype i = 1; i < numbers.size(); ++i) {
        // A number far from the run (a misread 7 for 1 on a long list) makes no gap of
        // its own: only short runs of missing rows are said.
        if (numbers.at(i) - numbers.at(i - 1) > 10) {
            continue;
        }
        for (int n = numbers.at(i - 1) + 1; n < numbers.at(i); ++n) {
            out.append(n);
        }
    }
    return out;
}

void numberUnnumbered(QList<ListRecord>& records)
{
    bool any = false;
    for (const ListRecord& r : records) {
        any = any || r.number.has_value();
    }
    if (!any) {
        for (qsizetype i = 0; i < records.size(); ++i) {
            records[i].number = int(i) + 1;
        }
        return;
    }
    for (qsizetype i = 1; i < records.size(); ++i) {
        if (!records.at(i).number && records.at(i - 1).number) {
            records[i].number = *records.at(i - 1).number + 1;
        }
    }
    for (qsizetype i = records.size() - 2; i >= 0; --i) {
        if (!records.at(i).number && records.at(i + 1).number) {
            records[i].number = std::max(1, *records.at(i + 1).number - 1);
        }
    }
}

QList<int> trailingColumns(const QList<ListRecord>& records, bool recognised)
{
    const qsizetype n = records.size();
    QList<int> strip(n, 0);
    if (n < 2) {
        return strip;
    }
    QList<bool> along(n, true);
    for (int place = 0;; ++place) {
        // Every record, the same token, with one to spare: the column of a printed list.
        bool everyOne = true;
        const QString* first = nullptr;
        for (qsizetype r = 0; r < n && everyOne; ++r) {
            const QStringList& rest = records.at(r).rest;
            if (!along.at(r) || rest.size() - place < 2) {
                everyOne = false;
                break;
            }
            const QString& token = rest.at(rest.size() - 1 - place);
            if (!first) {
                first = &token;
            } else if (token != *first) {
                everyOne = false;
            }
        }
        if (everyOne) {
            for (qsizetype r = 0; r < n; ++r) {
                ++strip[r];
            }
            continue;
        }
        // Most records: the key most of them share, written in capitals or digits. A
        // record counts when a token of its name stays after it.
        const qsizetype keep = recognised ? 1 : 2;
        const auto tokenAt = [&records, place](qsizetype r) -> const QString& {
            const QStringList& rest = records.at(r).rest;
            return rest.at(rest.size() - 1 - place);
        };
        QHash<QString, int> counts;
        QString best;
        int bestCount = 0;
        for (qsizetype r = 0; r < n; ++r) {
            if (!along.at(r) || records.at(r).rest.size() - place < 2) {
                continue;
            }
            const QString& token = tokenAt(r);
            if (token.size() < 2 || !isColumnValue(token)) {
                continue;
            }
            const QString key = tokenKey(token);
            const int count = ++counts[key];
            if (count > bestCount) {
                best = key;
                bestCount = count;
            }
        }
        if (place == 0) {
            for (qsizetype r = 0; r < n; ++r) {
                const QString& word = records.at(r).lastCellWord;
                if (word.size() < 2 || !isColumnValue(word)) {
                    continue;
                }
                const int count = ++counts[tokenKey(word)];
                if (count > bestCount) {
                    best = tokenKey(word);
                    bestCount = count;
                }
            }
        }
        if (bestCount < 2) {
            break;
        }
        // The key's first letter alone, where recognition cut the code short.
        const auto isColumn = [&best](const QString& token) {
            if (!isColumnValue(token)) {
                return false;
            }
            const QString key = tokenKey(token);
            return key == best
                || (key.size() == 1 && best.size() > 1 && key.at(0) == best.at(0) && key.at(0).isLetter());
        };
        QList<bool> holds(n, false);
        qsizetype holding = 0;
        for (qsizetype r = 0; r < n; ++r) {
            if (along.at(r) && records.at(r).rest.size() - place >= keep && isColumn(tokenAt(r))) {
                holds[r] = true;
                ++holding;
            } else if (place == 0 && !records.at(r).lastCellWord.isEmpty() && isColumn(records.at(r).lastCellWord)) {
                ++holding;
            }
        }
        if (2 * holding <= n) {
            break;
        }
        for (qsizetype r = 0; r < n; ++r) {
            if (holds.at(r)) {
                ++strip[r];
            } else {
                along[r] = false;
            }
        }
    }
    return strip;
}

} // namespace ListRecords

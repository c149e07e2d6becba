// Any bytes as a class-list file: split into lines as a text file is, parsed in the
// secretariat's format and matched against a few stored students; bytes that begin
// like a PDF are opened as one and their text layers parsed too. Whatever the input,
// the parse keeps its rules and the matching gives one line per row.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include <QRegularExpression>

#include "models/classlists/ClassListMatching.h"
#include "models/classlists/SecretariatList.h"
#include "services/classlists/ClassListError.h"
#include "services/classlists/ListTextRecognizer.h"
#include "services/classlists/PdfText.h"

namespace {

// Pages of a PDF looked at, enough for any list, few enough for a quick run.
constexpr int kPages = 50;

void check(const SecretariatList& list)
{
    static const QRegularExpression year(QStringLiteral("^[0-9]{4}-[0-9]{4}$"));
    if (list.yearLabel && !year.match(*list.yearLabel).hasMatch()) {
        std::abort();
    }
    if (list.levelDigit && (*list.levelDigit < 1 || *list.levelDigit > 3)) {
        std::abort();
    }
    if (list.groupLetter && (*list.groupLetter < u'A' || *list.groupLetter > u'H')) {
        std::abort();
    }
    if (list.heading.has_value() != list.headingName.has_value()
        || list.heading.has_value() != list.levelDigit.has_value()) {
        std::abort();
    }
    for (const SecretariatList::Row& row : list.rows) {
        QString compact = row.code;
        compact.remove(QLatin1Char(' '));
        if (compact.size() < 4 || row.lastName.isEmpty() || row.index < 1) {
            std::abort();
        }
        if (row.error && *row.error != SecretariatList::duplicateCodeMessage()
            && *row.error != SecretariatList::unreadableFirstNameMessage()) {
            std::abort();
        }
        if (!row.error && row.firstName.isEmpty()) {
            std::abort();
        }
    }
    // The numbers said missing are no row's, in order, each once.
    for (qsizetype i = 0; i < list.missingNumbers.size(); ++i) {
        if ((i > 0 && list.missingNumbers.at(i) <= list.missingNumbers.at(i - 1))
            || std::any_of(list.rows.begin(), list.rows.end(), [&](const SecretariatList::Row& row) {
                   return row.index == list.missingNumbers.at(i);
               })) {
            std::abort();
        }
    }
    ClassListMatching::Snapshot snapshot;
    Student s;
    s.id = QStringLiteral("s1");
    s.internalCode = QStringLiteral("AB1234");
    s.lastName = QStringLiteral("Dupont");
    s.firstName = QStringLiteral("Jean");
    snapshot.students.append(s);
    snapshot.groupsThisYear.insert(s.id, QStringLiteral("BAC1A"));
    ClassListMatching::Target target;
    target.classGroup = ClassGroup::bac1A();
    const ListImportMatch matched = ClassListMatching::match(list.rows, snapshot, target);
    if (matched.lines.size() != list.rows.size() || matched.missing < 0 || matched.missing > 1) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList lines = ListTextRecognizer::textLines(bytes);
    const SecretariatList text = SecretariatList::parse(lines);
    check(text);
    // Text keeps its codes as printed and says no row missing.
    for (const SecretariatList::Row& row : text.rows) {
        if (row.codeAsRead || row.codeOffShape || row.index < 1) {
            std::abort();
        }
    }
    if (!text.missingNumbers.isEmpty()) {
        std::abort();
    }
    check(SecretariatList::parse(lines, SecretariatList::Source::Recognised));
    if (bytes.startsWith("%PDF")) {
        try {
            const PdfText pdf = PdfText::fromData(bytes);
            QStringList lines;
            for (int i = 0; i < pdf.pageCount() && i < kPages; ++i) {
                lines += ListTextRecognizer::textLines(pdf.pageText(i).toUtf8());
            }
            check(SecretariatList::parse(lines));
        } catch (const ClassListError& error) {
            if (error.message().isEmpty()) {
                std::abort();
            }
        }
    }
    return 0;
}

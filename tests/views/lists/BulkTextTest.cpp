/*
 * Checks the French sentences built for bulk deletions and failures: the list of what else gets
 * deleted, and the report made from an exception.
 */
#include <gtest/gtest.h>

#include "platform/AppError.h"
#include "views/lists/BulkText.h"

namespace {

QB_DECLARE_ERROR(SampleError, AppError)

struct AlsoDeletesCase
{
    QStringList items;
    QString expected;
};

class AlsoDeletes : public ::testing::TestWithParam<AlsoDeletesCase>
{
};

} // namespace

TEST_P(AlsoDeletes, JoinsTheItemsWithCommasAndEt)
{
    EXPECT_EQ(BulkText::alsoDeletes(GetParam().items), GetParam().expected);
}

// Items are joined exactly as given, without trimming or skipping. In the last case the spaces
// around " Notes " double those of the sentence, and the empty item leaves "et" followed by a
// space and the full stop.
INSTANTIATE_TEST_SUITE_P(Cases,
    AlsoDeletes,
    ::testing::Values(AlsoDeletesCase { {}, "Cette action est irréversible." },
        AlsoDeletesCase { { "3 notes" }, "Supprime aussi 3 notes. Cette action est irréversible." },
        AlsoDeletesCase {
            { "3 notes", "2 absences" }, "Supprime aussi 3 notes et 2 absences. Cette action est irréversible." },
        AlsoDeletesCase { { "3 notes", "2 absences", "1 rapport" },
            "Supprime aussi 3 notes, 2 absences et 1 rapport. Cette action est irréversible." },
        AlsoDeletesCase { { " Notes ", "" }, "Supprime aussi  Notes  et . Cette action est irréversible." }));

TEST(BulkText, FailureReportUsesTheFrenchMessageOfOurErrors)
{
    EXPECT_EQ(BulkText::failureReport(std::make_exception_ptr(SampleError(QStringLiteral("Cours introuvable.")))),
        QStringLiteral("L'opération a échoué : Cours introuvable."));
    // An exception from outside the AppError family is reported with its what() text.
    EXPECT_EQ(BulkText::failureReport(std::make_exception_ptr(std::runtime_error("disk full"))),
        QStringLiteral("L'opération a échoué : disk full"));
}

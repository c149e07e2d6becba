#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/DatabaseErrorView.h"
#include "support/TestSupport.h"

namespace {

struct ErrorCase
{
    const char* name;
    QString text;
    bool wraps;
};

class DatabaseErrorViewTest : public ::testing::TestWithParam<ErrorCase>
{
};

TEST_P(DatabaseErrorViewTest, ShowsTheErrorAsItIsWithinFourHundredPixels)
{
    const ErrorCase& c = GetParam();
    DatabaseErrorView view(c.text, []() {});
    view.resize(900, 600);
    view.show();
    QApplication::processEvents();

    QLabel* message = view.findChild<QLabel*>(QStringLiteral("app.database-error.message"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), c.text);
    EXPECT_EQ(message->textFormat(), Qt::PlainText);
    EXPECT_TRUE(message->alignment() & Qt::AlignHCenter);
    EXPECT_LE(message->width(), DatabaseErrorView::maximumMessageWidth);
    EXPECT_GE(message->height(), message->heightForWidth(message->width())) << c.name << ": clipped";
    const int lines = message->height() / message->fontMetrics().lineSpacing();
    EXPECT_EQ(lines > 1, c.wraps) << c.name << " height " << message->height();
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("app.database-error.title"))->text(),
        QStringLiteral("Erreur de base de données"));
    TestSupport::saveRender(view, QStringLiteral("database-error-") + QString::fromLatin1(c.name), false);
}

INSTANTIATE_TEST_SUITE_P(Texts,
    DatabaseErrorViewTest,
    ::testing::Values(ErrorCase { "short", QStringLiteral("Disque plein"), false },
        ErrorCase { "markup", QStringLiteral("<b>table</b> & <i>index</i>"), false },
        ErrorCase { "long",
            QStringLiteral("Impossible d'ouvrir la base de données : le fichier est verrouillé par un autre "
                           "processus ou le disque refuse l'écriture. Fermez les autres copies de l'application "
                           "puis relancez-la."),
            true }),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

TEST(DatabaseErrorViewQuit, QuitButtonAsksTheApplicationToQuit)
{
    int quits = 0;
    DatabaseErrorView view(QStringLiteral("Erreur"), [&quits]() { ++quits; });
    QPushButton* quit = view.findChild<QPushButton*>(QStringLiteral("app.database-error.quit"));
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->text(), QStringLiteral("Quitter"));
    QTest::mouseClick(quit, Qt::LeftButton);
    EXPECT_EQ(quits, 1);
}

} // namespace

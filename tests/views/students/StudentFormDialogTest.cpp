#include <gtest/gtest.h>

#include <QApplication>
#include <QKeySequence>
#include <QPointer>
#include <QRadioButton>
#include <QTest>
#include <QTextDocument>

#include "models/programme/Branch.h"
#include "models/students/StudentDraft.h"
#include "views/students/StudentFormDialog.h"

namespace {

// What a tooltip shows once Qt has read it, rich text or not.
QString shownToolTip(const QString& tip)
{
    if (!Qt::mightBeRichText(tip)) {
        return tip;
    }
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

// A form with one option on offer, labelled `optionLabel`, over no database.
std::unique_ptr<StudentFormDialog> form(StudentDraft draft, const QString& optionLabel = QStringLiteral("Arts"))
{
    StudentFormServices services;
    services.groupCounts = [](std::optional<Branch>) { return LevelCounts {}; };
    services.offeredOptions = [](std::optional<Branch>) { return QList<Branch> { Branch { 1 } }; };
    services.optionLabel = [optionLabel](int) { return optionLabel; };
    services.optionColour = [](int) { return QStringLiteral("#FF9500"); };
    auto dialog = std::make_unique<StudentFormDialog>(std::nullopt, std::move(draft), services, false, nullptr);
    dialog->show();
    dialog->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    return dialog;
}

} // namespace

// An option's label from the programme is shown as written, in the radio and its help:
// an "&" stays a character and makes no shortcut, markup stays text.
TEST(StudentFormDialog, AnOptionLabelIsShownAsWritten)
{
    const QString label = QStringLiteral("R&D <b>appliquée</b>");
    const auto dialog = form(StudentDraft {}, label);
    auto* radio = dialog->findChild<QRadioButton*>(QStringLiteral("students.form.branch.1"));
    ASSERT_NE(radio, nullptr);
    EXPECT_TRUE(QKeySequence::mnemonic(radio->text()).isEmpty()) << radio->text().toStdString();
    EXPECT_EQ(QString(radio->text()).replace(QStringLiteral("&&"), QStringLiteral("&")), label);
    EXPECT_EQ(shownToolTip(radio->toolTip()), label);
}

// The kept "Préfère ne pas préciser" leaves the form when an arrow key moves the choice
// off it; the key's handling, which runs in that radio, ends before the radio goes.
TEST(StudentFormDialog, AnArrowKeyOffTheKeptGenderLeavesItAliveUntilTheKeyIsHandled)
{
    StudentDraft draft;
    draft.gender = Gender::PreferNotToSay;
    const auto dialog = form(draft);
    QPointer<QRadioButton> kept
        = dialog->findChild<QRadioButton*>(QStringLiteral("students.form.gender.prefer_not_to_say"));
    ASSERT_TRUE(kept);
    ASSERT_TRUE(kept->isChecked());
    kept->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(kept->hasFocus());

    bool handlingKey = true;
    bool goneDuringKey = false;
    QObject::connect(kept, &QObject::destroyed, [&]() { goneDuringKey = handlingKey; });
    QTest::keyClick(kept, Qt::Key_Up);
    handlingKey = false;

    EXPECT_FALSE(goneDuringKey);
    EXPECT_EQ(dialog->draft().gender, Gender::NonBinary) << "the radio above was chosen";
    EXPECT_EQ(dialog->findChild<QRadioButton*>(QStringLiteral("students.form.gender.prefer_not_to_say")), nullptr);
    auto* chosen = dialog->findChild<QRadioButton*>(QStringLiteral("students.form.gender.non_binary"));
    ASSERT_NE(chosen, nullptr);
    EXPECT_TRUE(chosen->hasFocus());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(kept) << "deleted once the key was handled";
}

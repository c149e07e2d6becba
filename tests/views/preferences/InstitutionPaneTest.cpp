/*
 * Checks the pane that holds the school's name, its logo and the teacher chosen as personal
 * profile. Showing the pane starts an asynchronous read of the teachers, and teachersLoaded marks
 * its end, so the profile tests wait for that signal. Logo tests put the path to be picked in
 * m_nextChoice, call chooseLogo() and then compare the setting, the preview and the copy in
 * m_appFolder. The profile choice passes through a confirmation box, answered either by a queued
 * answer or by a real key press.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "views/preferences/InstitutionPane.h"
#include "views/preferences/PreferencesFixture.h"

namespace {

// Keeps the files to be picked in m_files, apart from m_appFolder where the pane installs its
// copy, so a test can tell source and copy apart.
class InstitutionPaneTest : public PreferencesFixture
{
protected:
    void SetUp() override
    {
        // The base fixture must be ready first. If the temporary folder is not valid, the fatal
        // assertion keeps the test body from running.
        PreferencesFixture::SetUp();
        ASSERT_TRUE(m_files.isValid());
    }

    // Shows the pane and waits for its teacher read.
    std::unique_ptr<InstitutionPane> shownPane()
    {
        auto pane = std::make_unique<InstitutionPane>(services());
        // The spy is attached before show(), since show() starts the read and a signal emitted
        // earlier would be missed.
        QSignalSpy loaded(pane.get(), &InstitutionPane::teachersLoaded);
        pane->show();
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile
        // in a function that returns one.
        EXPECT_TRUE(TestSupport::waitUntil([&]() { return loaded.count() > 0; }));
        return pane;
    }

    QString writePng(const QString& name, const QColor& colour)
    {
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = m_files.filePath(name);
        // The format is given explicitly, so the content is PNG whatever the case of the name's
        // extension.
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    QString writePdf(const QString& name)
    {
        const QString path = m_files.filePath(name);
        QPdfWriter writer(path);
        QPainter painter(&writer);
        // The rectangle covers only the top left part of the page, so a test must sample near that
        // corner to find blue.
        painter.fillRect(QRect(0, 0, 2000, 1000), Qt::blue);
        // Ending the painter completes the document; the file must be finished before its path is
        // handed to the pane.
        painter.end();
        return path;
    }

    // A missing setting and an empty one read alike here, as the default is an empty text.
    QString logoSetting() { return m_settings.stringValue(QStringLiteral("preferences.export.logoPath"), QString()); }

    QTemporaryDir m_files;
};

TEST_F(InstitutionPaneTest, WithoutTeachersTheProfileSaysItIsLoadingThenThatThereIsNoneYet)
{
    // shownPane() is not used because it waits for the read, and the loading state has to be seen
    // before that.
    auto pane = std::make_unique<InstitutionPane>(services());
    QSignalSpy loaded(pane.get(), &InstitutionPane::teachersLoaded);
    pane->show();
    EXPECT_NE(find<QWidget>(*pane, QStringLiteral("prefs.institution.profile-loading")), nullptr);
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return loaded.count() > 0; }));
    EXPECT_EQ(find<QWidget>(*pane, QStringLiteral("prefs.institution.profile-loading")), nullptr);
    auto* empty = find<QWidget>(*pane, QStringLiteral("prefs.institution.profile-empty"));
    ASSERT_NE(empty, nullptr);
    // A widget added to a shown layout is shown by the next turn of the event loop.
    EXPECT_TRUE(TestSupport::waitUntil([&]() { return empty->isVisible(); }));
    EXPECT_EQ(find<QWidget>(*pane, QStringLiteral("prefs.institution.profile-picker")), nullptr);
    // isHidden() reports only whether the widget itself was hidden, so it does not depend on the
    // event loop having shown it yet.
    EXPECT_FALSE(find<QWidget>(*pane, QStringLiteral("prefs.institution.profile-footer"))->isHidden());

    // A teacher added meanwhile is offered at the next showing of the pane.
    addTeacher(QStringLiteral("Léa"), QStringLiteral("Dubois"));
    pane->hide();
    pane->show();
    // The spy still holds the signal of the first showing, so the second read is over when the
    // count exceeds 1.
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return loaded.count() > 1; }));
    EXPECT_EQ(find<QWidget>(*pane, QStringLiteral("prefs.institution.profile-empty")), nullptr);
    EXPECT_NE(find<QWidget>(*pane, QStringLiteral("prefs.institution.profile-picker")), nullptr);
}

TEST_F(InstitutionPaneTest, ThePersonalProfileIsChosenOnceAfterConfirmation)
{
    addTeacher(QStringLiteral("Léa"), QStringLiteral("Dubois"));
    // The third argument is an end date; with one in the past the teacher is left out of the
    // picker, which is why findData gives -1 below.
    const QString inactive = addTeacher(QStringLiteral("Paul"), QStringLiteral("Arnaud"), QStringLiteral("2024-06-30"));
    const QString chosen = addTeacher(QStringLiteral("Ana"), QStringLiteral("Roux"));
    auto pane = shownPane();
    auto* picker = find<QComboBox>(*pane, QStringLiteral("prefs.institution.profile-picker"));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->count(), 3); // "Choisir…" and the two active teachers
    EXPECT_EQ(picker->itemText(0), QStringLiteral("Choisir…"));
    EXPECT_EQ(picker->findData(inactive), -1);
    auto* set = find<QPushButton>(*pane, QStringLiteral("prefs.institution.profile-set"));
    // The placeholder is selected at first, and there is nothing to confirm until a teacher is
    // picked.
    EXPECT_FALSE(set->isEnabled());

    picker->setCurrentIndex(picker->findData(chosen));
    EXPECT_TRUE(set->isEnabled());
    MessageBoxes::pushNextAnswer(QMessageBox::RejectRole);
    pane->askPersonalProfile();
    TestSupport::waitUntil([]() { return MessageBoxes::pendingAnswers() == 0; });
    // The test must prove that nothing is written, so it leaves the event loop a moment after the
    // answer was taken for a late write to show up.
    QTest::qWait(20);
    EXPECT_FALSE(m_settings.contains(QStringLiteral("app.personalTeacherId")));
    EXPECT_NE(find<QComboBox>(*pane, QStringLiteral("prefs.institution.profile-picker")), nullptr);

    MessageBoxes::pushNextAnswer(QMessageBox::DestructiveRole);
    pane->askPersonalProfile();
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return m_settings.contains(QStringLiteral("app.personalTeacherId")); }));
    EXPECT_EQ(m_settings.stringValue(QStringLiteral("app.personalTeacherId")), chosen);
    // Once the choice is stored the picker gives way to the locked view and the footer goes, so
    // the pane offers no second choice.
    EXPECT_EQ(find<QWidget>(*pane, QStringLiteral("prefs.institution.profile-picker")), nullptr);
    EXPECT_NE(find<QWidget>(*pane, QStringLiteral("prefs.institution.profile-locked")), nullptr);
    EXPECT_TRUE(find<QWidget>(*pane, QStringLiteral("prefs.institution.profile-footer"))->isHidden());
    // The choice lives in the settings alone: the three teachers added above are still the only
    // rows.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM teachers")), 3); // no row changed
}

TEST_F(InstitutionPaneTest, AnInactiveOrUnknownChosenTeacherIsStillShown)
{
    const QString inactive = addTeacher(QStringLiteral("Paul"), QStringLiteral("Arnaud"), QStringLiteral("2024-06-30"));
    // The setting is written directly, since the picker would not offer an inactive teacher.
    m_settings.setString(QStringLiteral("app.personalTeacherId"), inactive);
    auto pane = shownPane();
    auto* line = find<QWidget>(*pane, QStringLiteral("prefs.institution.profile-teacher"));
    ASSERT_NE(line, nullptr);
    EXPECT_NE(line->findChild<QLabel*>(QString(), Qt::FindChildrenRecursively), nullptr);
    bool named = false;
    // The name is one label among the line's children, so they are searched by text and not by
    // position.
    for (QLabel* label : line->findChildren<QLabel*>()) {
        named = named || label->text() == QStringLiteral("Paul Arnaud");
    }
    EXPECT_TRUE(named);

    // With an unknown identifier the line is itself a label showing that identifier. The pane was
    // already open, so it also has to follow the setting.
    m_settings.setString(QStringLiteral("app.personalTeacherId"), QStringLiteral("gone"));
    EXPECT_EQ(find<QLabel>(*pane, QStringLiteral("prefs.institution.profile-teacher"))->text(),
        QStringLiteral("Enseignant·e (ID gone)"));
}

TEST_F(InstitutionPaneTest, InSynchronisedModeTheServersAnswerWins)
{
    const QString mine = addTeacher(QStringLiteral("Ana"), QStringLiteral("Roux"));
    const QString caller = addTeacher(QStringLiteral("Léa"), QStringLiteral("Dubois"));
    {
        // No teacher is known and the answer is still pending, so the pane must offer no choice at
        // all, although two teachers exist.
        synchronise(std::nullopt, true);
        auto pane = shownPane();
        EXPECT_NE(find<QWidget>(*pane, QStringLiteral("prefs.institution.profile-pending")), nullptr);
        EXPECT_EQ(find<QWidget>(*pane, QStringLiteral("prefs.institution.profile-picker")), nullptr);
        EXPECT_TRUE(find<QWidget>(*pane, QStringLiteral("prefs.institution.profile-footer"))->isHidden());
    }
    // The pending mark has to go before the second part, which tests the state where the server
    // has answered.
    exec(QStringLiteral("DELETE FROM sync_state WHERE key = 'caller_pending'"));
    m_settings.setString(QStringLiteral("app.personalTeacherId"), mine);
    // The local setting says Ana Roux and the server says Léa Dubois; the pane must show the
    // latter.
    synchronise(caller, false);
    auto pane = shownPane();
    EXPECT_NE(find<QWidget>(*pane, QStringLiteral("prefs.institution.profile-key")), nullptr);
    bool namesCaller = false;
    for (QLabel* label :
        find<QWidget>(*pane, QStringLiteral("prefs.institution.profile-teacher"))->findChildren<QLabel*>()) {
        namesCaller = namesCaller || label->text() == QStringLiteral("Léa Dubois");
    }
    EXPECT_TRUE(namesCaller);
}

TEST_F(InstitutionPaneTest, ALogoIsCopiedUnderItsLowerCaseExtensionAndPreviewed)
{
    InstitutionPane pane(services());
    const QDir folder(m_appFolder.path());
    // The source is named Ecole.PNG but the copy is logo.png: the base name is fixed and only the
    // extension is taken over, in lower case.
    m_nextChoice = writePng(QStringLiteral("Ecole.PNG"), Qt::red);
    pane.chooseLogo();
    EXPECT_EQ(logoSetting(), folder.filePath(QStringLiteral("logo.png")));
    ASSERT_TRUE(pane.logoImage());
    EXPECT_EQ(pane.logoImage()->pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(find<QLabel>(pane, QStringLiteral("prefs.institution.logo-name"))->text(), QStringLiteral("logo.png"));
    // The pane is never shown in this test, so isVisible() would be false whatever the button's
    // state; isHidden() still tells.
    EXPECT_FALSE(find<QWidget>(pane, QStringLiteral("prefs.institution.logo-remove"))->isHidden());

    // An earlier logo.png is replaced; a PDF afterwards leaves it and is drawn by its first page.
    m_nextChoice = writePng(QStringLiteral("autre.png"), Qt::green);
    pane.chooseLogo();
    EXPECT_EQ(QImage(folder.filePath(QStringLiteral("logo.png"))).pixelColor(5, 5), QColor(Qt::green));
    m_nextChoice = writePdf(QStringLiteral("logo-officiel.pdf"));
    pane.chooseLogo();
    EXPECT_EQ(logoSetting(), folder.filePath(QStringLiteral("logo.pdf")));
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("logo.png"))));
    ASSERT_TRUE(pane.logoImage());
    // The point lies at a tenth of the width and a twentieth of the height, inside the blue
    // rectangle of writePdf(). The limits below leave room for small rendering differences.
    const QColor centre = pane.logoImage()->pixelColor(pane.logoImage()->width() / 10, pane.logoImage()->height() / 20);
    EXPECT_GT(centre.blue(), 200);
    EXPECT_LT(centre.red(), 60);

    // Cancelling changes nothing.
    m_nextChoice.reset();
    // An empty m_nextChoice stands for a file dialog that was cancelled.
    pane.chooseLogo();
    EXPECT_EQ(logoSetting(), folder.filePath(QStringLiteral("logo.pdf")));
}

TEST_F(InstitutionPaneTest, AFailedCopyKeepsThePreviousLogoAndSaysWhy)
{
    InstitutionPane pane(services());
    QSignalSpy failed(&pane, &InstitutionPane::actionFailed);
    m_nextChoice = writePng(QStringLiteral("logo.png"), Qt::red);
    pane.chooseLogo();
    const QString installed = logoSetting();
    ASSERT_FALSE(installed.isEmpty());

    // This path was never written, so the copy fails at its source.
    m_nextChoice = m_files.filePath(QStringLiteral("disparu.png"));
    pane.chooseLogo();
    // The spy has listened since before the first copy, so a count of 1 also shows that the
    // successful one reported no failure.
    ASSERT_EQ(failed.count(), 1);
    EXPECT_TRUE(failed.at(0).at(0).toString().startsWith(QStringLiteral("Logo non enregistré : ")));
    EXPECT_EQ(logoSetting(), installed);
    EXPECT_EQ(QImage(installed).pixelColor(5, 5), QColor(Qt::red));
    EXPECT_TRUE(pane.logoImage());
    // The folder must hold the previous logo and nothing else, so a failed copy may not leave a
    // partial file behind.
    EXPECT_EQ(QDir(m_appFolder.path()).entryList(QDir::Files), QStringList { QStringLiteral("logo.png") });
}

TEST_F(InstitutionPaneTest, RemovingTheLogoEmptiesTheSettingEvenWhenTheFileIsGone)
{
    m_settings.setString(QStringLiteral("preferences.export.logoPath"), m_files.filePath(QStringLiteral("absent.png")));
    InstitutionPane pane(services());
    // An unreadable file: no preview, but the name and "Supprimer" stay.
    EXPECT_FALSE(pane.logoImage());
    EXPECT_EQ(find<QLabel>(pane, QStringLiteral("prefs.institution.logo-name"))->text(), QStringLiteral("absent.png"));
    // Removing needs only the setting: it must work although the file it names does not exist.
    QTest::mouseClick(find<QPushButton>(pane, QStringLiteral("prefs.institution.logo-remove")), Qt::LeftButton);
    EXPECT_EQ(logoSetting(), QString());
    EXPECT_EQ(find<QLabel>(pane, QStringLiteral("prefs.institution.logo-name"))->text(),
        QStringLiteral("Aucun logo sélectionné"));
    EXPECT_TRUE(find<QWidget>(pane, QStringLiteral("prefs.institution.logo-remove"))->isHidden());
}

TEST_F(InstitutionPaneTest, TheSchoolNameIsStoredAtEveryKeystrokeAsTyped)
{
    InstitutionPane pane(services());
    auto* name = find<QLineEdit>(pane, QStringLiteral("prefs.institution.school-name"));
    // Neither Return nor a change of focus follows, so the value can only have been stored by the
    // typing itself. The spaces stay, unlike in the options form, which trims.
    QTest::keyClicks(name, QStringLiteral(" ESA "));
    EXPECT_EQ(m_settings.stringValue(QStringLiteral("preferences.institution.name")), QStringLiteral(" ESA "));
}

} // namespace

// The teacher is found by typing a name; the choice cannot be undone: Return in its
// confirmation presses "Annuler", not the irreversible button.
TEST_F(InstitutionPaneTest, ReturnInThePersonalProfileConfirmationDoesNotConfirm)
{
    const QString chosen = addTeacher(QStringLiteral("Ana"), QStringLiteral("Roux"));
    auto pane = shownPane();
    auto* picker = find<QComboBox>(*pane, QStringLiteral("prefs.institution.profile-picker"));
    ASSERT_NE(picker, nullptr);
    picker->setFocus();
    QTest::keyClicks(picker, QStringLiteral("Roux")); // the teacher picker finds a last name typed
    ASSERT_EQ(picker->currentData().toString(), chosen);
    // No answer is queued here, so the real box opens and can receive the key.
    pane->askPersonalProfile();
    QMessageBox* box = nullptr;
    ASSERT_TRUE(TestSupport::waitUntil([&]() {
        box = MessageBoxes::current(pane.get());
        return box && box->isVisible();
    }));
    auto* confirm = box->findChild<QPushButton*>(QStringLiteral("prefs.institution.profile-confirm"));
    ASSERT_NE(confirm, nullptr);
    EXPECT_FALSE(confirm->isDefault());
    QTest::keyClick(box, Qt::Key_Return);
    // The box must close on Return, which shows that the key was taken; the missing setting then
    // shows that it did not confirm.
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return MessageBoxes::current(pane.get()) == nullptr; }));
    QTest::qWait(20);
    EXPECT_FALSE(m_settings.contains(QStringLiteral("app.personalTeacherId")));
}

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "services/invitations/InvitationOpenRequest.h"
#include "views/shell/FirstLaunchDoorsView.h"

namespace {

const QString firstLink
    = QStringLiteral("quillbrook://invite?c=ABCDEFGHJKMNPQRSTVWXYZ012345&server=https://a.example/");
const QString secondLink
    = QStringLiteral("quillbrook://invite?c=ZZZZEFGHJKMNPQRSTVWXYZ012345&server=https://a.example/");

// A join screen that puts the focus in its field as it shows, as the real one does.
class FieldFirstScreen : public QWidget
{
public:
    explicit FieldFirstScreen(QWidget* parent)
        : QWidget(parent)
        , field(new QLineEdit(this))
    {
        auto* column = new QVBoxLayout(this);
        column->addWidget(new QLineEdit(this));
        column->addWidget(field);
    }
    QLineEdit* field;

protected:
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        field->setFocus();
    }
};

// The join screens the doors made, with what each was given.
struct Made
{
    std::optional<InvitationLink> initial;
    FirstLaunchDoorsView::JoinCallbacks callbacks;
};

struct DoorsFixture
{
    DoorsFixture()
        : view([this]() { ++joined; }, []() {})
    {
        view.resize(760, 680);
    }
    void open()
    {
        view.setInvitationJoin(&requests,
            [this](const std::optional<InvitationLink>& initial,
                FirstLaunchDoorsView::JoinCallbacks callbacks,
                QWidget* parent) -> QWidget* {
                made.append({ initial, std::move(callbacks) });
                if (fieldFirst) {
                    auto* screen = new FieldFirstScreen(parent);
                    fields.append(screen->field);
                    return screen;
                }
                return new QWidget(parent);
            });
    }

    InvitationOpenRequest requests;
    bool fieldFirst = false;
    QList<QLineEdit*> fields;
    int joined = 0;
    QList<Made> made;
    FirstLaunchDoorsView view;
};

TEST(DoorsInvitationTest, LinkOpenedBeforeTheDoorsIsTakenAsTheyCome)
{
    DoorsFixture f;
    f.requests.open(firstLink);
    f.open();
    f.view.show();
    EXPECT_EQ(f.view.step(), FirstLaunchDoorsView::Step::invitation);
    EXPECT_FALSE(f.requests.link());
    ASSERT_EQ(f.made.size(), 1);
    ASSERT_TRUE(f.made.at(0).initial);
    EXPECT_EQ(f.made.at(0).initial->code, QStringLiteral("ABCDEFGHJKMNPQRSTVWXYZ012345"));
}

TEST(DoorsInvitationTest, LinksOpenedWhileTheDoorsShowReplaceTheJoinUntilItsExchangeBegins)
{
    DoorsFixture f;
    f.open();
    f.view.show();
    auto* door = f.view.findChild<QAbstractButton*>(QStringLiteral("onboarding.doors.invitation"));
    ASSERT_TRUE(door && door->isEnabled());
    EXPECT_TRUE(door->toolTip().isEmpty());
    EXPECT_EQ(f.view.step(), FirstLaunchDoorsView::Step::doors);

    // Opened on the doors, then again on the join screen: a new join screen each time.
    f.requests.open(firstLink);
    EXPECT_EQ(f.view.step(), FirstLaunchDoorsView::Step::invitation);
    f.requests.open(secondLink);
    ASSERT_EQ(f.made.size(), 2);
    EXPECT_EQ(f.made.at(1).initial->code, QStringLiteral("ZZZZEFGHJKMNPQRSTVWXYZ012345"));
    EXPECT_EQ(f.view.linkGeneration(), 2);
    EXPECT_FALSE(f.requests.link());

    // Back, then the door: an empty join screen.
    f.made.last().callbacks.back();
    EXPECT_EQ(f.view.step(), FirstLaunchDoorsView::Step::doors);
    QTest::mouseClick(door, Qt::LeftButton);
    ASSERT_EQ(f.made.size(), 3);
    EXPECT_FALSE(f.made.at(2).initial);

    // Once the exchange has begun a new link waits, and the join goes on to its end.
    f.made.last().callbacks.started();
    f.requests.open(firstLink);
    EXPECT_EQ(f.made.size(), 3);
    EXPECT_TRUE(f.requests.link());
    EXPECT_EQ(f.view.step(), FirstLaunchDoorsView::Step::invitation);
    f.made.last().callbacks.finished();
    EXPECT_EQ(f.joined, 1);
}

// The door opens the join screen with the focus where the screen put it, so that the
// link can be typed at once; back on the doors, the door has it again.
TEST(DoorsInvitationTest, TheJoinScreenKeepsTheFocusItChose)
{
    DoorsFixture f;
    f.fieldFirst = true;
    f.open();
    f.view.show();
    auto* door = f.view.findChild<QAbstractButton*>(QStringLiteral("onboarding.doors.invitation"));
    ASSERT_TRUE(door);
    QTest::mouseClick(door, Qt::LeftButton);
    ASSERT_EQ(f.fields.size(), 1);
    EXPECT_EQ(f.view.window()->focusWidget(), f.fields.at(0));
    f.made.last().callbacks.back();
    EXPECT_EQ(f.view.window()->focusWidget(), door);
}

// An exchange that failed leaves the join screen with "Retour": back on the doors,
// the invitation door opens a new join screen again, and a link opened then is taken.
TEST(DoorsInvitationTest, TheInvitationDoorOpensAgainAfterAFailedExchange)
{
    DoorsFixture f;
    f.open();
    f.view.show();
    auto* door = f.view.findChild<QAbstractButton*>(QStringLiteral("onboarding.doors.invitation"));
    ASSERT_TRUE(door);
    QTest::mouseClick(door, Qt::LeftButton);
    ASSERT_EQ(f.made.size(), 1);
    f.made.last().callbacks.started();
    f.made.last().callbacks.back();
    EXPECT_EQ(f.view.step(), FirstLaunchDoorsView::Step::doors);
    EXPECT_FALSE(f.view.joinStarted());

    QTest::mouseClick(door, Qt::LeftButton);
    EXPECT_EQ(f.made.size(), 2);
    EXPECT_EQ(f.view.step(), FirstLaunchDoorsView::Step::invitation);
    f.requests.open(secondLink);
    ASSERT_EQ(f.made.size(), 3);
    EXPECT_EQ(f.made.last().initial->code, QStringLiteral("ZZZZEFGHJKMNPQRSTVWXYZ012345"));
}

// The restore door is off while a chosen backup is being prepared, and its open panel
// confirms with "Restaurer".
TEST(DoorsInvitationTest, TheRestoreDoorWaitsForTheBackupBeingPrepared)
{
    DoorsFixture f;
    int asked = 0;
    f.view.setRestoreAction([&asked]() { ++asked; });
    f.view.show();
    auto* door = f.view.findChild<QAbstractButton*>(QStringLiteral("onboarding.doors.restore"));
    ASSERT_TRUE(door && door->isEnabled());
    f.view.setRestorePreparing(true);
    EXPECT_FALSE(door->isEnabled());
    QTest::mouseClick(door, Qt::LeftButton);
    EXPECT_EQ(asked, 0);
    f.view.setRestorePreparing(false);
    EXPECT_TRUE(door->isEnabled());
    QTest::mouseClick(door, Qt::LeftButton);
    EXPECT_EQ(asked, 1);

    std::unique_ptr<QFileDialog> panel(FirstLaunchDoorsView::restorePanel(&f.view));
    EXPECT_EQ(panel->labelText(QFileDialog::Accept), QStringLiteral("Restaurer"));
    EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFile);
    EXPECT_TRUE(panel->nameFilters().value(0).contains(QStringLiteral("*.qbbackup")));
}

} // namespace

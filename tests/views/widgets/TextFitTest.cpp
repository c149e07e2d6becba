/*
 * Checks that TextFit::findings() is silent on a window whose texts fit, and gives a single
 * finding for each way of spoiling it. Every case builds a new window, changes it through the
 * fixture's pointers, lets the event loop settle the layout and then reads the findings as
 * strings. These start with the widget's object name, so the names set in build() are part of the
 * expected texts.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <vector>

#include "views/widgets/TextFit.h"

namespace {

// A window whose texts all fit: the helper finds nothing in it, and each case below
// spoils one thing of it.
class TextFitTest : public ::testing::Test
{
protected:
    void SetUp() override { build(); }

    void build()
    {
        // Assigning the holder deletes the previous window with all its children, so label,
        // button, edit and table dangle until they are set again below.
        holder = std::make_unique<QWidget>();
        QWidget& window = *holder;
        window.resize(600, 400);
        auto* layout = new QVBoxLayout(&window);
        label = new QLabel(QStringLiteral("RÉSULTAT DE L'ANNÉE"), &window);
        label->setObjectName(QStringLiteral("t.label"));
        // Sized to its line, the label would clip the accents of its capitals.
        TextFit::leaveRoomForAccents(*label);
        layout->addWidget(label);
        button = new QPushButton(QStringLiteral("Enregistrer"), &window);
        button->setObjectName(QStringLiteral("t.button"));
        layout->addWidget(button);
        edit = new QLineEdit(&window);
        edit->setObjectName(QStringLiteral("t.edit"));
        edit->setPlaceholderText(QStringLiteral("Rechercher un enseignant…"));
        layout->addWidget(edit);
        // The view does not take ownership of its model, so the model is given the window as
        // parent and goes away with it.
        auto* model = new QStandardItemModel(2, 2, &window);
        model->setHorizontalHeaderLabels({ QStringLiteral("Nom"), QStringLiteral("Note  ↵ pour valider") });
        table = new QTableView(&window);
        table->setObjectName(QStringLiteral("t.table"));
        table->setModel(model);
        // Wide enough for the long second heading; the header case narrows this same section to
        // 40.
        table->horizontalHeader()->resizeSection(1, 260);
        layout->addWidget(table);
        // The first page added is the current one, so the second, with a long text in 10 pixels,
        // stays hidden. It must not be reported, as nobody sees it.
        auto* hidden = new QStackedWidget(&window);
        hidden->addWidget(new QWidget(hidden));
        auto* otherPage = new QLabel(QStringLiteral("une page cachée dont le texte est bien trop long"), hidden);
        otherPage->setFixedWidth(10);
        hidden->addWidget(otherPage);
        layout->addWidget(hidden);
        // The content is 900 pixels high in a smaller area: vertical scrolling is normal and must
        // give no finding. setWidget() takes ownership, which is why the label is created without
        // a parent.
        auto* scroll = new QScrollArea(&window);
        auto* tall = new QLabel(QStringLiteral("défile"));
        tall->setMinimumHeight(900);
        scroll->setWidget(tall);
        layout->addWidget(scroll);
        window.show();
        // Lets the pending show and layout events run, so that the widgets have their real sizes
        // before anything is measured.
        QApplication::processEvents();
    }

public:
    // Open to the spoiling cases, which reach them through the fixture.
    std::unique_ptr<QWidget> holder;
    // These belong to the window in holder and are replaced by each build(), so a copy must not be
    // kept across a rebuild.
    QLabel* label = nullptr;
    QPushButton* button = nullptr;
    QLineEdit* edit = nullptr;
    QTableView* table = nullptr;
};

TEST_F(TextFitTest, AWindowWhoseTextsFitHasNoFinding)
{
    // Joined into one string so that a failure prints the findings themselves and not just their
    // number.
    EXPECT_EQ(TextFit::findings(*holder).join(QLatin1Char('\n')).toStdString(), "");
}

TEST_F(TextFitTest, FindsEachKindOfCutText)
{
    struct Case
    {
        const char* name;
        // Receives the fixture instead of capturing widgets, because the case list is made before
        // build() replaces them.
        std::function<void(TextFitTest&)> spoil;
        QString expected;
    };
    // Each expected text is the beginning of a finding: the object name, then the kind. The
    // table's header has no name of its own, so it is reported by its class and the named table
    // around it.
    const std::vector<Case> cases {
        { "narrow label", [](TextFitTest& t) { t.label->setFixedWidth(60); }, QStringLiteral("t.label: label") },
        { "accents clipped",
            [](TextFitTest& t) { t.label->setFixedHeight(t.label->fontMetrics().ascent() - 2); },
            QStringLiteral("t.label: label") },
        { "wrapped label too low",
            [](TextFitTest& t) {
                t.label->setWordWrap(true);
                t.label->setText(QStringLiteral("Cette année n'a pas encore de période : ses notes restent à classer"));
                // The text needs several lines at a width of 80, but the height allows only one,
                // so the rest is cut.
                t.label->setFixedSize(80, t.label->fontMetrics().height());
            },
            QStringLiteral("t.label: wrapped text") },
        { "narrow button", [](TextFitTest& t) { t.button->setFixedWidth(30); }, QStringLiteral("t.button: button") },
        { "placeholder", [](TextFitTest& t) { t.edit->setFixedWidth(90); }, QStringLiteral("t.edit: placeholder") },
        { "header section",
            [](TextFitTest& t) { t.table->horizontalHeader()->resizeSection(1, 40); },
            QStringLiteral("QHeaderView in t.table: header section") },
        { "covered label",
            [](TextFitTest& t) {
                // Outside the layout, the button keeps the geometry given here: it leaves the
                // first 10 pixels of the label free and covers the rest. The finding names the
                // covered label, not the button.
                auto* floating = new QPushButton(QStringLiteral("+"), t.holder.get());
                floating->setObjectName(QStringLiteral("t.floating"));
                floating->setGeometry(t.label->geometry().adjusted(10, 0, 0, 0));
                // A child added to a window that is already visible stays hidden until it is shown
                // explicitly.
                floating->show();
            },
            QStringLiteral("t.label: covered by t.floating") },
        { "outside the window",
            [](TextFitTest& t) {
                auto* stray = new QWidget(t.holder.get());
                stray->setObjectName(QStringLiteral("t.stray"));
                // Starts at 590 and is 40 wide, so it ends at 630, while build() sizes the window
                // to 600.
                stray->setGeometry(590, 0, 40, 4); // in the window's margin, over no text
                stray->show();
            },
            QStringLiteral("t.stray: reaches out of") },
        { "sideways page",
            [](TextFitTest& t) {
                auto* page = new QScrollArea(t.holder.get());
                page->setObjectName(QStringLiteral("t.page"));
                auto* wide = new QWidget;
                // Wider than the window can offer, so with the default policy the area gets a
                // horizontal scroll bar.
                wide->setMinimumWidth(2000);
                page->setWidget(wide);
                t.holder->layout()->addWidget(page);
            },
            QStringLiteral("t.page: scrolls sideways") },
        { "scrolled tabs",
            [](TextFitTest& t) {
                auto* tabs = new QTabWidget(t.holder.get());
                tabs->setObjectName(QStringLiteral("t.tabs"));
                // Without elision the titles keep their full width, and with scroll buttons the
                // bar may be narrower than its tabs; at 150 pixels some of them end up out of
                // view. The finding carries the name that QTabWidget gives its inner bar, not
                // "t.tabs".
                tabs->setElideMode(Qt::ElideNone);
                tabs->setUsesScrollButtons(true);
                for (const QString& title :
                    { QStringLiteral("Informations"), QStringLiteral("Présences"), QStringLiteral("Cotations") }) {
                    tabs->addTab(new QWidget, title);
                }
                tabs->setFixedWidth(150);
                t.holder->layout()->addWidget(tabs);
            },
            QStringLiteral("qt_tabwidget_tabbar: tabs out of its") },
        { "page cut on the right",
            [](TextFitTest& t) {
                auto* page = new QScrollArea(t.holder.get());
                page->setObjectName(QStringLiteral("t.page"));
                // With the scroll bar off, the same 2000 pixels cannot be reached by scrolling, so
                // this counts as cut and not as scrolling sideways. The resizable setting does not
                // help, since it respects the minimum width.
                page->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                page->setWidgetResizable(true);
                auto* wide = new QWidget;
                wide->setMinimumWidth(2000);
                page->setWidget(wide);
                t.holder->layout()->addWidget(page);
            },
            QStringLiteral("t.page: cuts") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh window for each case, so that the damage of one does not add to the findings of
        // the next.
        build();
        c.spoil(*this);
        // Widgets added to the layout of a visible window are shown through the event loop, so
        // findings taken before this could miss the change.
        QApplication::processEvents();
        const QStringList found = TextFit::findings(*holder);
        // first() needs a non-empty list, so the test stops here if nothing was found.
        ASSERT_FALSE(found.isEmpty());
        EXPECT_TRUE(found.first().startsWith(c.expected)) << found.join(QLatin1Char('\n')).toStdString();
        // One spoiled thing must not be reported twice, nor draw in its neighbours.
        EXPECT_EQ(found.size(), 1) << found.join(QLatin1Char('\n')).toStdString();
    }
}

} // namespace

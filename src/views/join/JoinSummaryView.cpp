/*
 * Turns a summary into a scrolling column of sentences and titled lists. The constructor builds
 * the whole column once, so another summary needs a new view. Counts and links first become lines
 * of text through countLines() and linkLines(), then each list goes under its title through one
 * local helper. The height takes two methods working together: sizeHint() measures the wrapped
 * content at the parent's width, and eventFilter() has it measured again when the content's layout
 * changes.
 */
#include "views/join/JoinSummaryView.h"

#include <algorithm>

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "views/join/DisclosureGroup.h"
#include "views/join/JoinLook.h"
#include "views/widgets/TestId.h"

namespace {

constexpr int kSummaryMaximumHeight = 340;

} // namespace

// The title is built at the first call and kept in a static local, so the returned reference stays
// valid after the call; the titles below work the same way.
const QString& JoinSummaryView::unknownStudentsTitle()
{
    static const QString title = QStringLiteral("Étudiants inconnus du serveur");
    return title;
}

const QString& JoinSummaryView::unknownCoursesTitle()
{
    static const QString title = QStringLiteral("Cours inconnus du serveur");
    return title;
}

const QString& JoinSummaryView::notMineTitle()
{
    static const QString title = QStringLiteral("Cours reconnus, mais que le serveur ne vous permet pas de modifier "
                                                "aujourd'hui — votre travail dessus reste sur cet ordinateur");
    return title;
}

const QString& JoinSummaryView::keptGroupsTitle()
{
    static const QString title = QStringLiteral(
        "Nombres de groupes gardés (des étudiants de cet ordinateur sont dans des groupes que le serveur ne prévoit "
        "pas)");
    return title;
}

const QString& JoinSummaryView::sameDayTitle()
{
    static const QString title
        = QStringLiteral("Présences un jour où le serveur a déjà une séance (gardées comme deuxième séance)");
    return title;
}

const QString& JoinSummaryView::keptForRightsTitle()
{
    static const QString title
        = QStringLiteral("Fiches gardées sur cet ordinateur : le serveur ne les accepte pas avec votre clé");
    return title;
}

const QString& JoinSummaryView::byReferenceTitle()
{
    static const QString title
        = QStringLiteral("Fiches gardées sur cet ordinateur : elles dépendent d'une fiche inconnue du serveur");
    return title;
}

const QString& JoinSummaryView::droppedTitle()
{
    static const QString title = QStringLiteral("Remplacées par celles du serveur — elles ne seront pas gardées");
    return title;
}

const QString& JoinSummaryView::clearedLinksTitle()
{
    static const QString title = QStringLiteral("Liens vers une fiche inconnue du serveur, retirés");
    return title;
}

QString JoinSummaryView::tableLabel(const QString& table)
{
    return JoinTexts::tableLabel(table);
}

// QMap walks its keys in ascending order, so the lines follow the table names and not the labels
// shown. A count of 12 for the table labelled "Notes" gives "Notes : 12"; an empty map gives no
// line.
QStringList JoinSummaryView::countLines(const QMap<QString, int>& counts)
{
    QStringList lines;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        lines.append(tableLabel(it.key()) + QStringLiteral(" : ") + QString::number(it.value()));
    }
    return lines;
}

// Nothing is merged: two links with the same table and column give two equal lines.
QStringList JoinSummaryView::linkLines(const QList<JoinLink>& links)
{
    QStringList lines;
    for (const JoinLink& link : links) {
        lines.append(tableLabel(link.table) + QStringLiteral(" · ") + link.column);
    }
    return lines;
}

JoinSummaryView::JoinSummaryView(const JoinSummary& summary, QWidget* parent)
    : QScrollArea(parent)
    , m_summary(summary)
{
    TestId::set(this, QStringLiteral("join.summary"));
    setFrameShape(QFrame::NoFrame);
    // The content takes the width of the visible area, which makes the sentences wrap, so no
    // horizontal bar is offered.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Keeps the area from taking the focus by click or Tab, so that the focus can stay on the
    // sheet's buttons.
    setFocusPolicy(Qt::NoFocus);

    auto* content = new QWidget(this);
    content->setBackgroundRole(QPalette::Window);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    column->addWidget(
        TestId::set(JoinLook::text(JoinTexts::headline(summary), content), QStringLiteral("join.summary.headline")));
    if (!summary.moved.isEmpty()) {
        column->addWidget(TestId::set(
            JoinLook::text(JoinTexts::movedLine(summary.moved), content), QStringLiteral("join.summary.moved")));
    }
    // An empty sentence gets no label, since even a blank one would take its place and spacing in
    // the column.
    const QString local = JoinTexts::localSentence(summary);
    if (!local.isEmpty()) {
        column->addWidget(TestId::set(JoinLook::text(local, content), QStringLiteral("join.summary.local")));
    }
    // A null group from make() adds nothing to the column. The id ends the test name: "dropped"
    // becomes "join.summary.dropped".
    const auto addGroup = [&](const QString& title, const QStringList& lines, const QString& id) {
        if (DisclosureGroup* group
            = DisclosureGroup::make(title, lines, QStringLiteral("join.summary.") + id, content)) {
            column->addWidget(group);
        }
    };
    addGroup(unknownStudentsTitle(), summary.localStudents, QStringLiteral("local-students"));
    addGroup(unknownCoursesTitle(), summary.localCourses, QStringLiteral("local-courses"));
    addGroup(notMineTitle(), summary.notMineCourses, QStringLiteral("not-mine"));
    addGroup(sameDayTitle(), summary.sameDaySessions, QStringLiteral("same-day"));
    addGroup(keptGroupsTitle(), summary.keptGroupCounts, QStringLiteral("kept-groups"));
    addGroup(keptForRightsTitle(), countLines(summary.keptForRights), QStringLiteral("kept-for-rights"));
    addGroup(byReferenceTitle(), countLines(summary.localByReference), QStringLiteral("by-reference"));
    addGroup(droppedTitle(), countLines(summary.dropped), QStringLiteral("dropped"));
    addGroup(clearedLinksTitle(), linkLines(summary.clearedLinks), QStringLiteral("cleared-links"));
    // Takes up spare height, so the lines stay together at the top when the area is taller than
    // they are.
    column->addStretch(1);
    // The column is filled before this call, as QScrollArea expects the layout to be in place, and
    // the area owns the content from here on.
    setWidget(content);
    content->installEventFilter(this);
    // With the Maximum policy the size hint is also the upper limit, so a short summary is not
    // stretched by the sheet.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    setMaximumHeight(kSummaryMaximumHeight);
}

// The parent's width is used once it is known, because a narrower column wraps into more lines and
// needs more height. Content 120 tall at that width gives 120; content 500 tall gives 340 and
// scrolls. Until a content widget is set, the base class answers.
QSize JoinSummaryView::sizeHint() const
{
    QWidget* content = widget();
    if (!content) {
        return QScrollArea::sizeHint();
    }
    const QSize hint = content->sizeHint();
    // The wrapped sentences are as tall as the width the sheet gives them.
    const int width = parentWidget() && parentWidget()->width() > 0 ? parentWidget()->width() : hint.width();
    const int height = content->hasHeightForWidth() ? content->heightForWidth(width) : hint.height();
    return QSize(width, std::min(height, kSummaryMaximumHeight));
}

// A LayoutRequest on the content means that the size it asks for may have changed.
// updateGeometry() makes the parent's layout read sizeHint() again; without it the area could keep
// a height that no longer fits.
bool JoinSummaryView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == widget() && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
    }
    // The event still goes to the base class, which relies on the same filter to keep its widget's
    // size in step.
    return QScrollArea::eventFilter(watched, event);
}

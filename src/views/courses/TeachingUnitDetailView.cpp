/*
 * Shows one teaching unit with its badge, facts and courses, and offers editing and deletion to
 * those who have the right. The view keeps the unit's id rather than the unit: rebuild throws the
 * page away and makes a new one from the store whenever units, courses or edit rights change.
 * Deletion runs from askDelete, which asks for confirmation and checks the right again, to remove,
 * which awaits the write and then calls m_onDeleted or reports the failure. Widgets that must
 * outlive a rebuild are therefore parented to the view and not to m_page.
 */
#include "views/courses/TeachingUnitDetailView.h"

#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "models/courses/TeachingUnitCodes.h"
#include "platform/AppError.h"
#include "services/access/EditAccess.h"
#include "services/core/LoadGuard.h"
#include "services/courses/CoursesViewModel.h"
#include "views/courses/RowPainting.h"
#include "views/courses/TeachingUnitFormDialog.h"
#include "views/courses/TeachingUnitListModel.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/AdminOnlyNote.h"
#include "views/widgets/EmptyState.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/FlatButtonFocus.h"
#include "views/widgets/HoverRevealButton.h"
#include "views/widgets/MessageBoxes.h"
#include "views/widgets/PageScrollArea.h"
#include "views/widgets/TestId.h"

namespace {

// Names the table whose edit right is asked for both when the buttons are built and when a
// deletion is confirmed, so the two checks cannot drift apart.
const QString unitsTable = QStringLiteral("teaching_units");

// A rounded square with a text, for the unit's badge and the course squares.
class Square : public QWidget
{
public:
    Square(const QColor& fill, const QString& text, int side, int radius, qreal pointSize, QWidget* parent)
        : QWidget(parent)
        , m_fill(fill)
        , m_text(text)
        , m_radius(radius)
        , m_pointSize(pointSize)
    {
        // A fixed size keeps the layouts around it from stretching the square.
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        RowPainting::badge(&painter, rect(), m_radius, m_fill, m_text, m_pointSize);
    }

private:
    QColor m_fill;
    QString m_text;
    int m_radius;
    qreal m_pointSize;
};

QLabel* pillLabel(const QString& text, const QColor& colour, double opacity, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Unit codes are data, and a label left to guess the format could render one that looks like
    // markup.
    label->setTextFormat(Qt::PlainText);
    const QColor bg = Colours::withOpacity(colour, opacity);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: rgba(%2,%3,%4,%5); border-radius: 8px; "
                                        "padding: 3px 8px; }")
                             .arg(colour.name())
                             .arg(bg.red())
                             .arg(bg.green())
                             .arg(bg.blue())
                             .arg(bg.alphaF()));
    return label;
}

} // namespace

TeachingUnitDetailView::TeachingUnitDetailView(CoursesViewModel& store,
    QString unitId,
    std::function<void()> onDeleted,
    std::function<void(const QString&)> navigateToCourse,
    QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_unitId(std::move(unitId))
    , m_onDeleted(std::move(onDeleted))
    , m_navigateToCourse(std::move(navigateToCourse))
    , m_failure(new FailureAlert(this))
    , m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("units.detail"));
    m_column->setContentsMargins(0, 0, 0, 0);
    // Any of these four signals can change what the page shows: the unit, its list of courses and
    // ECTS total, or whether the edit buttons appear. With the view as receiver, the connections
    // end when it is destroyed.
    connect(&store, &CoursesViewModel::teachingUnitsChanged, this, &TeachingUnitDetailView::rebuild);
    connect(&store, &CoursesViewModel::coursesChanged, this, &TeachingUnitDetailView::rebuild);
    connect(&store.access(), &EditAccess::snapshotChanged, this, &TeachingUnitDetailView::rebuild);
    connect(&store.access(), &EditAccess::contextChanged, this, &TeachingUnitDetailView::rebuild);
    rebuild();
}

// Builds the page from scratch out of the store's present state. Nothing in the old page is
// carried over, so widget state such as the scroll position starts afresh, and pointers to the
// page's widgets must not be kept across a call.
void TeachingUnitDetailView::rebuild()
{
    // Deleting the page also deletes its child widgets, ends their connections and takes it out of
    // m_column, so the new page takes its place without leftovers.
    delete m_page;
    m_page = new QWidget(this);
    m_column->addWidget(m_page);
    auto* page = new QVBoxLayout(m_page);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    const std::optional<TeachingUnit> unit = m_store.teachingUnit(m_unitId);
    // The unit may have been deleted while the view is open. The page then holds just the notice,
    // and returning here keeps the code below free to use the unit without further checks.
    if (!unit) {
        setWindowTitle(QStringLiteral("UE"));
        page->addWidget(new EmptyState(QStringLiteral("books.vertical.fill"),
            QStringLiteral("UE introuvable"),
            QStringLiteral("Cette unité d'enseignement n'existe plus."),
            {},
            {},
            QStringLiteral("nav.empty-state.action"),
            m_page));
        return;
    }
    setWindowTitle(unit->code + QStringLiteral(" — ") + unit->name);
    const QList<Course> courses = TeachingUnitListModel::unitCourses(unit->id, m_store.courses());
    const int ects = TeachingUnitListModel::totalEcts(courses);
    const QColor secondary = Colours::secondary(palette());

    auto* header = new QWidget(m_page);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 6, 20, 16);
    headerRow->setSpacing(16);
    // Being archived wins over the level: the badge is then a pale secondary colour whatever the
    // level is.
    const QColor badgeColour = unit->isArchived ? Colours::withOpacity(secondary, 0.4)
                                                : TeachingUnitRowDelegate::levelColour(unit->studyLevel);
    // The text is 14 * 0.75 = 10.5 points, a size that belongs to the fixed side of 64 and does
    // not follow the application font.
    headerRow->addWidget(new Square(badgeColour, TeachingUnitCodes::digits(unit->code), 64, 10, 14 * 0.75, header));
    auto* titleBlock = new QVBoxLayout();
    titleBlock->setSpacing(4);
    auto* name = TestId::set(new QLabel(unit->name, header), QStringLiteral("units.detail.name"));
    name->setTextFormat(Qt::PlainText);
    QFont nameFont = name->font();
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.4);
    nameFont.setWeight(QFont::DemiBold);
    name->setFont(nameFont);
    titleBlock->addWidget(name);
    auto* pills = new QHBoxLayout();
    pills->setSpacing(8);
    pills->addWidget(TestId::set(
        pillLabel(unit->code, palette().text().color(), 0.06, header), QStringLiteral("units.detail.code")));
    // A total of 0 gets no pill, and the information rows further down show a dash for it.
    if (ects >= 1) {
        pills->addWidget(TestId::set(
            pillLabel(QStringLiteral("%1 ECTS").arg(ects), Colours::named(Colours::Named::Teal), 0.12, header),
            QStringLiteral("units.detail.ects")));
    }
    if (unit->isArchived) {
        pills->addWidget(TestId::set(
            pillLabel(QStringLiteral("Archivée"), secondary, 0.12, header), QStringLiteral("units.detail.archived")));
    }
    pills->addStretch(1);
    titleBlock->addLayout(pills);
    headerRow->addLayout(titleBlock, 1);
    // The right is read at each rebuild, and a change of rights triggers one, so the buttons and
    // the note replace each other while the view is open.
    if (m_store.access().canEditShared(unitsTable, m_unitId)) {
        auto* actions = new QVBoxLayout();
        actions->setSpacing(8);
        // Icon buttons whose title shows while the pointer is over them.
        auto* edit = TestId::set(new HoverRevealButton(QStringLiteral("Modifier"), QStringLiteral("pencil"), header),
            QStringLiteral("units.detail.edit"));
        edit->setToolTip(QStringLiteral("Modifier l'UE"));
        // Both titles in the third-title font, a quarter larger than the body text.
        QFont titleFont = edit->font();
        // From a 10 point font this gives 12.5.
        titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
        edit->setFont(titleFont);
        // The unit is copied into the handler because the local one is gone once rebuild returns.
        // The form gets the view as its parent argument, not the page, which a rebuild could
        // delete while the form is open.
        connect(edit, &QAbstractButton::clicked, this, [this, u = *unit]() {
            TeachingUnitFormDialog::open(m_store, u, this);
        });
        auto* remove = TestId::set(new HoverRevealButton(QStringLiteral("Supprimer"), QStringLiteral("trash"), header),
            QStringLiteral("units.detail.delete"));
        remove->setToolTip(QStringLiteral("Supprimer l'UE"));
        remove->setFont(titleFont);
        // Red while hovered, the secondary colour at rest.
        {
            QPalette p = remove->palette();
            p.setColor(QPalette::WindowText, Colours::named(Colours::Named::Red, p));
            remove->setPalette(p);
        }
        // The button is its own receiver here, so the handler cannot run after a rebuild has
        // deleted it and the captured pointer stays valid. ButtonText changes with the pointer,
        // while the red WindowText set above stays.
        connect(remove, &HoverRevealButton::hoveringChanged, remove, [remove](bool hovering) {
            QPalette p = remove->palette();
            p.setColor(QPalette::ButtonText, hovering ? Colours::named(Colours::Named::Red, p) : Colours::secondary(p));
            remove->setPalette(p);
        });
        connect(remove, &QAbstractButton::clicked, this, &TeachingUnitDetailView::askDelete);
        actions->addWidget(edit, 0, Qt::AlignRight);
        actions->addWidget(remove, 0, Qt::AlignRight);
        headerRow->addLayout(actions);
    } else {
        headerRow->addWidget(TestId::set(new AdminOnlyNote(header), QStringLiteral("units.detail.admin-only")));
    }
    page->addWidget(header);
    auto* divider = new QFrame(m_page);
    divider->setFrameShape(QFrame::HLine);
    page->addWidget(divider);

    auto* scroll = new PageScrollArea(m_page);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    auto* sections = new QVBoxLayout(body);
    sections->setContentsMargins(20, 20, 20, 20);
    sections->setSpacing(16);

    auto* info = new QGroupBox(QStringLiteral("Informations"), body);
    auto* infoRows = new QVBoxLayout(info);
    infoRows->setSpacing(10);
    // Each row holds a label, a value and a key. The key ends the test id, so a label can be
    // reworded without changing the identifier.
    const QList<std::tuple<QString, QString, QString>> rows {
        { QStringLiteral("Classe"),
            unit->studyLevel ? StudyLevels::sectionTitle(*unit->studyLevel) : QStringLiteral("—"),
            QStringLiteral("level") },
        { QStringLiteral("Crédits ECTS"),
            ects >= 1 ? QString::number(ects) : QStringLiteral("—"),
            QStringLiteral("ects") },
        { QStringLiteral("Cours"), QStringLiteral("%1 cours").arg(courses.size()), QStringLiteral("courses") },
    };
    for (const auto& [label, value, key] : rows) {
        auto* line = new QHBoxLayout();
        auto* l = new QLabel(label, info);
        l->setFixedWidth(100);
        l->setStyleSheet(QStringLiteral("color: %1;").arg(secondary.name()));
        line->addWidget(l);
        auto* v = TestId::set(new QLabel(value, info), TestId::id({ QStringLiteral("units.detail.info"), key }));
        v->setTextFormat(Qt::PlainText);
        line->addWidget(v, 1);
        infoRows->addLayout(line);
    }
    sections->addWidget(info);

    auto* list = new QGroupBox(QStringLiteral("Cours"), body);
    auto* courseRows = new QVBoxLayout(list);
    courseRows->setSpacing(8);
    // The group stays visible without courses and says so, instead of showing an empty frame.
    if (courses.isEmpty()) {
        auto* none = TestId::set(new QLabel(QStringLiteral("Aucun cours associé à cette UE."), list),
            QStringLiteral("units.detail.courses-empty"));
        none->setStyleSheet(QStringLiteral("color: %1;").arg(secondary.name()));
        courseRows->addWidget(none);
    }
    for (const Course& course : courses) {
        // Each course is a flat button with its own layout of labels. Plain-text labels do not
        // take mouse clicks, so a click on the name or the facts reaches the button.
        auto* button
            = TestId::set(new QPushButton(list), TestId::id({ QStringLiteral("units.detail.course"), course.id }));
        button->setFlat(true);
        FlatButtonFocus::apply(button);
        // A QPushButton takes its size from its own text and icon and not from a layout placed
        // inside it, so without this minimum the two lines of text could be cut off.
        button->setMinimumHeight(40);
        auto* line = new QHBoxLayout(button);
        line->setContentsMargins(4, 4, 4, 4);
        line->setSpacing(10);
        // A colour that cannot be read falls back to blue. The square shows the first two
        // characters of the code, "MA" for "MATH1", and a shorter code is shown whole.
        line->addWidget(new Square(Colours::fromHex(course.color).value_or(Colours::named(Colours::Named::Blue)),
            course.code.left(2),
            22,
            4,
            7 * 0.75,
            button));
        auto* texts = new QVBoxLayout();
        texts->setSpacing(1);
        auto* courseName = new QLabel(course.name, button);
        courseName->setTextFormat(Qt::PlainText);
        // The name gets the accent colour of a link only when there is somewhere to go. The
        // chevron, the pointing cursor and the click handler below depend on the same callback.
        if (m_navigateToCourse) {
            courseName->setStyleSheet(QStringLiteral("color: %1;").arg(palette().highlight().color().name()));
        }
        texts->addWidget(courseName);
        // Parts without a value are left out with their separator: 5 ECTS and 60 hours give "INF1
        // · 5 ECTS · 60 h", no hours gives "INF1 · 5 ECTS". A value of 0 is present and is
        // therefore shown.
        QString facts = course.code;
        if (course.ects) {
            facts += QStringLiteral(" · %1 ECTS").arg(*course.ects);
        }
        if (course.totalHours) {
            facts += QStringLiteral(" · %1 h").arg(*course.totalHours);
        }
        auto* factsLabel = new QLabel(facts, button);
        factsLabel->setTextFormat(Qt::PlainText);
        factsLabel->setStyleSheet(QStringLiteral("color: %1;").arg(secondary.name()));
        texts->addWidget(factsLabel);
        line->addLayout(texts, 1);
        if (m_navigateToCourse) {
            auto* chevron = new QLabel(button);
            chevron->setPixmap(Icons::icon(QStringLiteral("chevron.right")).pixmap(12, 12));
            line->addWidget(chevron);
            button->setCursor(Qt::PointingHandCursor);
            // The id is copied because course refers to an element of a local list that no longer
            // exists when the click comes.
            const QString id = course.id;
            connect(button, &QPushButton::clicked, this, [this, id]() { m_navigateToCourse(id); });
        }
        courseRows->addWidget(button);
    }
    sections->addWidget(list);
    sections->addStretch(1);
    // The body is handed over once its layout is in place, and the scroll area then owns it.
    scroll->setWidget(body);
    page->addWidget(scroll, 1);
}

void TeachingUnitDetailView::askDelete()
{
    // The unit is read again from the store, so the question names it as it is now, and nothing is
    // asked if it is gone.
    const std::optional<TeachingUnit> unit = m_store.teachingUnit(m_unitId);
    if (!unit) {
        return;
    }
    MessageBoxes::Request request;
    request.title = QStringLiteral("Supprimer « %1 — %2 » ?").arg(unit->code, unit->name);
    request.message
        = QStringLiteral("Les cours associés ne seront pas supprimés, mais perdront leur lien avec cette UE.");
    request.buttons = { { QStringLiteral("Supprimer"), QMessageBox::DestructiveRole },
        { QStringLiteral("Annuler"), QMessageBox::RejectRole } };
    request.icon = QMessageBox::Warning;
    // The answer comes in a handler that needs its own copy of the unit. What is deleted is
    // therefore the unit named in the question, even if the store has changed by then.
    const TeachingUnit shown = *unit;
    QMessageBox* box = MessageBoxes::open(this, request, [this, shown](QMessageBox::ButtonRole role) {
        if (role != QMessageBox::DestructiveRole) {
            return;
        }
        // The right may be withdrawn while the question is open, so it is checked once more at the
        // moment of the answer.
        if (!m_store.access().canEditShared(unitsTable, m_unitId)) {
            return;
        }
        remove(shown);
    });
    // The names are given only when a box was returned. They go by the button's role rather than
    // its place in the list, so the order of the buttons does not matter.
    if (box) {
        for (QAbstractButton* button : box->buttons()) {
            button->setObjectName(box->buttonRole(button) == QMessageBox::DestructiveRole
                    ? QStringLiteral("units.detail.delete-confirm.confirm")
                    : QStringLiteral("units.detail.delete-confirm.cancel"));
        }
    }
}

// The unit is taken by value so that it lives in the coroutine itself: a reference could point to
// the message box handler's copy, which may be gone when the write resumes.
QCoro::Task<> TeachingUnitDetailView::remove(TeachingUnit unit)
{
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    try {
        co_await m_store.unitWrites().deleteTeachingUnit(unit);
        // The ticket is checked after the wait on both paths before a member is used, as the view
        // may have been closed meanwhile. Without a callback, a success has no further step here.
        if (ticket && m_onDeleted) {
            m_onDeleted();
        }
    } catch (const std::exception& error) {
        if (ticket) {
            m_failure->report(QStringLiteral("Unité non supprimée : ") + AppError::messageOf(error));
        }
    }
}

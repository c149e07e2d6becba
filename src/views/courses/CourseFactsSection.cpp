/*
 * Turns one course into read-only widgets: a column of name and value lines with the description
 * under them, and separately a group of the options that offer the course. Both are filled once
 * from the course and the store and connect to no signal, so a later change shows when the widgets
 * are built again. The options group is made by a static function that shares no state with the
 * section; its caller gets a widget or null and has to place it.
 */
#include "views/courses/CourseFactsSection.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "models/programme/BranchCatalog.h"
#include "services/courses/CoursesViewModel.h"
#include "services/programme/YearService.h"
#include "views/courses/CourseDetailParts.h"
#include "views/style/Colours.h"
#include "views/widgets/LinkifiedLabel.h"
#include "views/widgets/TestId.h"

using namespace CourseDetailParts;

// The course, store and room are read here and not kept, so they need to live no longer than this
// call. A null room is allowed and shows a dash.
CourseFactsSection::CourseFactsSection(
    const Course& course, const CoursesViewModel& store, const Room* usual, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(10);
    // The year shown is the one being viewed in the store, not a value read from the course.
    const auto year = store.years().viewingYear();
    QString period = QStringLiteral("Aucune");
    // The text stays "Aucune" both for a course without a period and for one whose period id is
    // not in the store's list.
    for (const AcademicPeriod& p : store.periods()) {
        if (course.periodId && p.id == *course.periodId) {
            period = p.name;
        }
    }
    const auto unit = store.teachingUnit(course.teachingUnitId);
    const QString dash = QStringLiteral("—");
    // Each row holds a key, a name and a value. The key ends the value label's test id, so
    // renaming one changes how that label is found. A missing number gives a dash while a stored 0
    // is printed: 30 hours read "30 h", 0 reads "0 h", none reads "—".
    const std::pair<QString, std::pair<QString, QString>> rows[] = {
        { QStringLiteral("year"), { QStringLiteral("Année"), year ? year->label : dash } },
        { QStringLiteral("period"), { QStringLiteral("Période"), period } },
        { QStringLiteral("type"), { QStringLiteral("Type"), label(course.type) } },
        { QStringLiteral("ects"),
            { QStringLiteral("Crédits ECTS"), course.ects ? QString::number(*course.ects) : dash } },
        { QStringLiteral("hours"),
            { QStringLiteral("Heures"),
                course.totalHours ? QString::number(*course.totalHours) + QStringLiteral(" h") : dash } },
        { QStringLiteral("unit"),
            { QStringLiteral("UE"), unit ? unit->code + QStringLiteral(" — ") + unit->name : dash } },
        { QStringLiteral("room"), { QStringLiteral("Local habituel"), usual ? usual->name : dash } },
        { QStringLiteral("language"),
            { QStringLiteral("Langue"), course.language && !course.language->isEmpty() ? *course.language : dash } },
    };
    // In a narrow page a long value (a unit's name, a room) wraps, and a value that does
    // not fit beside its name goes under it.
    auto* facts = new QFormLayout;
    facts->setRowWrapPolicy(QFormLayout::WrapLongRows);
    facts->setLabelAlignment(Qt::AlignLeft);
    facts->setHorizontalSpacing(column->spacing());
    facts->setVerticalSpacing(column->spacing());
    for (const auto& [key, texts] : rows) {
        auto* name = plainLabel(texts.first, this);
        name->setStyleSheet(colourStyle(Colours::secondary()));
        // The same width for each name makes the values start at the same x, whatever the length
        // of the name.
        name->setFixedWidth(100);
        auto* value = TestId::set(plainLabel(texts.second, this), { QStringLiteral("courses.detail.info"), key });
        value->setWordWrap(true);
        facts->addRow(name, value);
    }
    column->addLayout(facts);
    // A missing description and an empty one are treated alike: no divider, caption or text is
    // added.
    if (course.description && !course.description->isEmpty()) {
        column->addWidget(divider());
        auto* caption = plainLabel(QStringLiteral("Description"), this);
        caption->setStyleSheet(colourStyle(Colours::secondary()) + QStringLiteral(" font-size: 11px;"));
        column->addWidget(caption);
        auto* text = TestId::set(new LinkifiedLabel(this), QStringLiteral("courses.detail.info.description"));
        text->setPlainSource(*course.description);
        text->setWordWrap(true);
        column->addWidget(text);
    }
}

// Gives null when the store has no row for the course, so the caller must test the result before
// adding it to a layout.
QWidget* CourseFactsSection::options(const Course& course, const CoursesViewModel& store)
{
    const auto rows = store.courseBranchesByCourseId().value(course.id);
    if (rows.isEmpty()) {
        return nullptr;
    }
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(8);
    const QColor grey = Colours::fromHex(QStringLiteral("#8E8E93"), Colours::named(Colours::Named::Grey));
    for (const CourseBranch& branch : rows) {
        // Option numbers start at 1; a row with a lower number has no catalogue entry to look up
        // and gets no line.
        if (branch.branchId < 1) {
            continue;
        }
        const BranchInfo info = BranchCatalog::current().info(branch.branchId);
        const QColor colour = Colours::fromHex(info.color, grey);
        auto* row = TestId::set(
            new QWidget(content), { QStringLiteral("courses.detail.option"), QString::number(branch.branchId) });
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto* dot = new QLabel(row);
        QPixmap pixmap(8, 8);
        // A new pixmap holds undefined pixels, so it is cleared first; otherwise the corners
        // around the disc would show them.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(0, 0, 8, 8));
        // Painting is ended before the label takes the pixmap, as a pixmap should not be handed on
        // while a painter is active on it.
        painter.end();
        dot->setPixmap(pixmap);
        line->addWidget(dot);
        auto* label = plainLabel(info.label, row);
        label->setWordWrap(true);
        // The stretch gives the name the spare width, which pushes the code's pill to the right
        // edge.
        line->addWidget(label, 1);
        line->addWidget(pill(branch.branchCode, colour, withAlpha(colour, 0.12), 11));
        column->addWidget(row);
    }
    return groupBox(QStringLiteral("Options"), content);
}

/*
 * Shows the students it is handed as a list of two-line rows under a filter bar, and reports the
 * user's filter choices by signals without reloading anything itself. setStudents refills the year
 * picker, the count, the empty message and the model in one pass, then picks the page of the
 * stack. A row carries the name and the code in its display text and its id in IdRole, which is
 * what the tree's delegate needs to draw it as a record. The rows share one portrait cache with
 * the tab, and signals are blocked while the filters are set from code, so that only the user's
 * own actions are reported.
 */
#include "views/teachers/TeacherStudentsTab.h"

#include <algorithm>
#include <memory>

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include "models/common/NumberTexts.h"
#include "platform/Settings.h"
#include "views/style/Colours.h"
#include "views/teachers/TeacherTabItems.h"
#include "views/widgets/EmptyState.h"
#include "views/widgets/PersonAvatarView.h"
#include "views/widgets/PortraitCache.h"
#include "views/widgets/TestId.h"

using namespace TeacherTabItems;

namespace {

// The icon size given to the tree in the constructor repeats this value, so the two change
// together.
constexpr int kStudentAvatarSide = 34;

// A student's row whose avatar is drawn when the row is first painted: the portrait
// named by `photoPath` when it reads, else the initials. A long list reads only the
// portraits of the rows in view.
class StudentRowItem : public QStandardItem
{
public:
    StudentRowItem(const QString& text,
        const Student& student,
        std::shared_ptr<PortraitCache> portraits,
        QColor accent,
        QColor separator)
        : QStandardItem(text)
        , m_initials(student.initials())
        , m_photoPath(student.photoPath)
        , m_portraits(std::move(portraits))
        , m_accent(accent)
        , m_separator(separator)
    {
    }

    // Only the decoration is worked out here. The method is const, so the finished icon goes into
    // a mutable member: the first request pays for reading and painting, later ones return the
    // same icon.
    QVariant data(int role) const override
    {
        if (role != Qt::DecorationRole) {
            return QStandardItem::data(role);
        }
        // The icon is kept for the life of the row, so a new photo or new palette colours appear
        // once setStudents has built new rows.
        if (m_icon.isNull()) {
            QPixmap pixmap(kStudentAvatarSide, kStudentAvatarSide);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            // An absent path and an empty one are treated alike: the cache is not asked at all.
            const std::optional<QImage> portrait = m_photoPath && !m_photoPath->isEmpty()
                ? m_portraits->image(*m_photoPath, kStudentAvatarSide)
                : std::nullopt;
            PersonAvatarView::paint(&painter,
                QRectF(0, 0, kStudentAvatarSide, kStudentAvatarSide),
                m_initials,
                Colours::withOpacity(m_accent, 0.2),
                m_accent,
                portrait,
                m_separator);
            // Painting ends before the pixmap is copied into the icon, since a pixmap should not
            // be copied while a painter is active on it.
            painter.end();
            m_icon = QIcon(pixmap);
        }
        return m_icon;
    }

private:
    QString m_initials;
    std::optional<QString> m_photoPath;
    // The tab's own reference is released before its child model is destroyed, so each row holds
    // one too.
    std::shared_ptr<PortraitCache> m_portraits;
    QColor m_accent;
    QColor m_separator;
    mutable QIcon m_icon;
};

} // namespace

QString TeacherStudentsTab::studentCount(int count)
{
    // French uses the singular for zero: 0 and 1 give "étudiant", 2 and more "étudiants".
    return NumberTexts::integer(count) + (count < 2 ? QStringLiteral(" étudiant") : QStringLiteral(" étudiants"));
}

TeacherStudentsTab::TeacherStudentsTab(Settings& settings, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* filterBar = new QWidget(this);
    auto* filters = new QHBoxLayout(filterBar);
    filters->setContentsMargins(12, 6, 12, 6);
    filters->setSpacing(10);
    m_pastStudents = new QCheckBox(QStringLiteral("Années passées"), filterBar);
    TestId::set(m_pastStudents, QStringLiteral("teachers.detail.students.past-years"));
    connect(m_pastStudents, &QCheckBox::toggled, this, &TeacherStudentsTab::showPastToggled);
    filters->addWidget(m_pastStudents);
    m_studentYear = new QComboBox(filterBar);
    TestId::set(m_studentYear, QStringLiteral("teachers.detail.students.year"));
    // activated is emitted for a choice made by the user, not for an index set in code. The first
    // entry has no item data, so its invalid value becomes nullopt, meaning all years; the other
    // entries send their year's id.
    connect(m_studentYear, &QComboBox::activated, this, [this](int index) {
        const QVariant value = m_studentYear->itemData(index);
        Q_EMIT yearPicked(value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt);
    });
    m_studentYear->hide();
    filters->addWidget(m_studentYear);
    filters->addStretch();
    m_studentCount = new QLabel(filterBar);
    m_studentCount->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
    TestId::set(m_studentCount, QStringLiteral("teachers.detail.students.count"));
    filters->addWidget(m_studentCount);
    column->addWidget(filterBar);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    auto* holder = new QWidget(this);
    m_stack = new QStackedLayout(holder);
    auto* empty = new EmptyState(QStringLiteral("person.2.fill"),
        QStringLiteral("Aucun étudiant"),
        QStringLiteral("Aucun étudiant inscrit cette année."),
        QString(),
        {},
        QStringLiteral("nav.empty-state.action"),
        holder);
    TestId::set(empty, QStringLiteral("teachers.detail.students.empty"));
    m_emptyText = nullptr;
    // The label is found by its text so that setStudents can change the message later. The literal
    // must stay identical to the one passed to EmptyState above; with no match the pointer stays
    // null and the message is left alone.
    for (QLabel* label : empty->findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("Aucun étudiant inscrit cette année.")) {
            m_emptyText = label;
        }
    }
    // The order of insertion matters: this is page 0 and the tree added below is page 1, the
    // numbers setStudents selects by.
    m_stack->addWidget(empty);
    m_model = new QStandardItemModel(this);
    m_portraits = std::make_shared<PortraitCache>();
    m_tree = makeTree(holder, QStringLiteral("teachers.detail.students"), m_model);
    // The rows have no children, so the room for expand arrows that makeTree reserves is given
    // back.
    m_tree->setRootIsDecorated(false);
    m_tree->setIconSize(QSize(34, 34));
    m_stack->addWidget(m_tree);
    column->addWidget(holder, 1);
}

void TeacherStudentsTab::setShowPast(bool on)
{
    // Without the blocker, setChecked would emit toggled, which is passed on as showPastToggled,
    // and the page would hear its own choice as a new one.
    const QSignalBlocker blocker(m_pastStudents);
    m_pastStudents->setChecked(on);
}

void TeacherStudentsTab::setStudents(const QList<Student>& students,
    const QList<AcademicYear>& years,
    bool showPast,
    const std::optional<QString>& studentYearId)
{
    {
        const QSignalBlocker blocker(m_studentYear);
        m_studentYear->clear();
        m_studentYear->addItem(QStringLiteral("Toutes les années"));
        for (const AcademicYear& y : years) {
            m_studentYear->addItem(y.label + (y.isActive ? QStringLiteral(" ✦") : QString()), y.id);
        }
        // findData gives -1 for an id that is not among the years, and max turns it into 0, the
        // entry for all years.
        const int index = studentYearId ? m_studentYear->findData(*studentYearId) : 0;
        m_studentYear->setCurrentIndex(std::max(index, 0));
    }
    m_studentYear->setVisible(showPast);
    m_studentCount->setText(studentCount(int(students.size())));
    if (m_emptyText) {
        m_emptyText->setText(showPast ? QStringLiteral("Aucun étudiant pour ce filtre.")
                                      : QStringLiteral("Aucun étudiant inscrit cette année."));
    }
    m_model->clear();
    const QColor accent = palette().color(QPalette::Highlight);
    const QColor separator = palette().color(QPalette::Mid);
    for (const Student& s : students) {
        // The line break is part of the contract with the delegate: the first line is drawn as the
        // name, the rest as the code.
        auto* item = new StudentRowItem(Student::formatDisplayName(s.effectiveFirstName(), s.lastName, m_settings)
                + QLatin1Char('\n') + s.internalCode,
            s,
            m_portraits,
            accent,
            separator);
        // Setting the flags outright drops the editing and dragging that a QStandardItem allows by
        // default.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setData(s.id, IdRole);
        item->setData(TestId::id({ QStringLiteral("teachers.detail.student"), s.id }), TestIdRole);
        m_model->appendRow(item);
    }
    m_stack->setCurrentIndex(students.isEmpty() ? 0 : 1);
}

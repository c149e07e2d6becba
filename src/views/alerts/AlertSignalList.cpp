/*
 * Paints alert items as rows of one fixed height inside a single widget and turns clicks and keys
 * into calls that open a student or an evaluation. Rows have no widgets, so painting, hit testing
 * and accessibility all convert between row and pixels with rowHeight. Mouse and keys go through
 * setCurrent, which moves the current row and the accessible name, and activate, which picks the
 * callback by the item's kind. For assistive tools, a factory installed by the constructor wraps
 * the list in an interface that makes row objects on request.
 */
#include "views/alerts/AlertSignalList.h"

#include <algorithm>

#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWindow>

#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/TestId.h"

namespace {

// The tile and its padding fill a row exactly: 36 + 2 * 4 = 44, the header's rowHeight. Change one
// without the other and tiles overlap the next row or leave a gap.
constexpr int kSignalTile = 36;
constexpr int kSignalPad = 4;
constexpr int kSignalSpacing = 12;

struct SignalLook
{
    const char* symbol;
    Colours::Named colour;
};

// ConcerningNotes leaves the switch for the shared return at the end, which also gives a look to a
// value outside the enum.
SignalLook signalLook(AlertItem::Kind kind)
{
    switch (kind) {
    case AlertItem::Kind::LowGrade:
        return { "chart.line.downtrend.xyaxis", Colours::Named::Orange };
    case AlertItem::Kind::Absenteeism:
        return { "person.fill.xmark", Colours::Named::Orange };
    case AlertItem::Kind::MissingGrades:
        return { "doc.text.magnifyingglass", Colours::Named::Purple };
    case AlertItem::Kind::AtRisk:
        return { "exclamationmark.triangle.fill", Colours::Named::Red };
    case AlertItem::Kind::ConcerningNotes:
        break;
    }
    return { "exclamationmark.triangle.fill", Colours::Named::Orange };
}

// One painted row for assistive tools: a list item named by its title and subtitle,
// made only when a tool asks for it.
class SignalRowAccessible : public QAccessibleInterface
{
public:
    SignalRowAccessible(AlertSignalList* list, int row)
        : m_list(list)
        , m_row(row)
    {
    }

    // A tool may keep this object after the list has gone; the QPointer is then null and the row
    // reports itself invalid. text, rect and state ask here before they touch the list.
    bool isValid() const override { return m_list && m_row < m_list->count(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override
    {
        return m_list ? QAccessible::queryAccessibleInterface(m_list.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QString text(QAccessible::Text kind) const override
    {
        if (!isValid() || kind != QAccessible::Name) {
            return {};
        }
        const AlertItem& item = m_list->item(m_row);
        return item.title() + QStringLiteral(", ") + item.subtitle();
    }
    void setText(QAccessible::Text, const QString&) override { }
    QRect rect() const override
    {
        if (!isValid()) {
            return {};
        }
        const QRect local(0, m_row * AlertSignalList::rowHeight, m_list->width(), AlertSignalList::rowHeight);
        return QRect(m_list->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.focusable = true;
        state.focused = isValid() && m_list->hasFocus() && m_list->currentRow() == m_row;
        return state;
    }

private:
    QPointer<AlertSignalList> m_list;
    int m_row;
};

// The list as assistive tools see it: one child per row.
class SignalListAccessible : public QAccessibleWidget
{
public:
    explicit SignalListAccessible(AlertSignalList* list)
        : QAccessibleWidget(list, QAccessible::List)
    {
    }
    // The rows have no QObject to die with, so the ids registered in child are released here,
    // which also deletes their interfaces.
    ~SignalListAccessible() override
    {
        for (const QAccessible::Id id : std::as_const(m_rows)) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }

    int childCount() const override { return int(list()->count()); }
    // Makes a row's interface on the first request and registers it with Qt's accessibility cache;
    // later requests find the kept id and get the same object. indexOfChild depends on that, since
    // it compares pointers. An index outside the rows gives null.
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount()) {
            return nullptr;
        }
        const auto kept = m_rows.constFind(index);
        if (kept != m_rows.constEnd()) {
            return QAccessible::accessibleInterface(*kept);
        }
        auto* row = new SignalRowAccessible(list(), index);
        m_rows.insert(index, QAccessible::registerAccessibleInterface(row));
        return row;
    }
    int indexOfChild(const QAccessibleInterface* row) const override
    {
        for (auto it = m_rows.constBegin(); it != m_rows.constEnd(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) == row) {
                return it.key();
            }
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint local = list()->mapFromGlobal(QPoint(x, y));
        // The bounds test comes before the division because a y of -10 would round to row 0.
        // Inside, y = 100 gives 100 / 44 = 2, and room below the last row gives an index that
        // child refuses.
        return list()->rect().contains(local) ? child(local.y() / AlertSignalList::rowHeight) : nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        return list()->hasFocus() ? child(int(list()->currentRow())) : nullptr;
    }

private:
    AlertSignalList* list() const { return static_cast<AlertSignalList*>(widget()); }

    mutable QHash<int, QAccessible::Id> m_rows;
};

// Qt calls this with an object's class name, then with those of its base classes, until an
// interface comes back. The key match is what allows the static_cast; null leaves the object to
// other factories.
QAccessibleInterface* signalListAccessible(const QString& key, QObject* object)
{
    if (key == QLatin1String("AlertSignalList") && object && object->isWidgetType()) {
        return new SignalListAccessible(static_cast<AlertSignalList*>(object));
    }
    return nullptr;
}

} // namespace

AlertSignalList::AlertSignalList(QList<AlertItem> items,
    std::function<void(const QString&)> onOpenStudent,
    std::function<void(const QString&)> onOpenEvaluation,
    QWidget* parent)
    : QWidget(parent)
    , m_items(std::move(items))
    , m_toStudent(std::move(onOpenStudent))
    , m_toEvaluation(std::move(onOpenEvaluation))
{
    // A static local is initialised once, so the first list installs the factory and later ones do
    // not repeat it.
    static const bool accessible = (QAccessible::installFactory(&signalListAccessible), true);
    Q_UNUSED(accessible);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    if (!m_items.isEmpty()) {
        const AlertItem& first = m_items.first();
        // The list is named after its first item's id, cut to three dotted parts:
        // "alerts.signal.a.b" gives "alerts.signal.a.list". An empty list gets no name.
        setObjectName(rowId(first).section(QLatin1Char('.'), 0, 2) + QStringLiteral(".list"));
        setAccessibleName(first.title() + QStringLiteral(", ") + first.subtitle());
    }
}

QString AlertSignalList::rowId(const AlertItem& item)
{
    return TestId::id({ QStringLiteral("alerts.signal"), item.testKey });
}

QSize AlertSignalList::sizeHint() const
{
    return QSize(240, int(m_items.size()) * rowHeight);
}

QSize AlertSignalList::minimumSizeHint() const
{
    return QSize(kSignalTile + 2 * kSignalPad + kSignalSpacing + 40, int(m_items.size()) * rowHeight);
}

void AlertSignalList::activate(qsizetype row)
{
    // The row may lie past the end: a click below the last row, or Return in an empty list, where
    // m_current is still 0.
    if (row < 0 || row >= m_items.size()) {
        return;
    }
    const AlertItem& item = m_items.at(row);
    if (item.kind == AlertItem::Kind::MissingGrades) {
        if (m_toEvaluation) {
            m_toEvaluation(item.evaluationId);
        }
    } else if (m_toStudent) {
        m_toStudent(item.studentId);
    }
}

// Clamps the request, so Up on row 0 asks for -1 and stays at 0. The empty list returns first
// because clamp's upper bound would be -1, below its lower one. Only the strips of the old and new
// rows are repainted.
void AlertSignalList::setCurrent(qsizetype row)
{
    if (m_items.isEmpty()) {
        return;
    }
    const qsizetype previous = m_current;
    m_current = std::clamp<qsizetype>(row, 0, m_items.size() - 1);
    const AlertItem& item = m_items.at(m_current);
    setAccessibleName(item.title() + QStringLiteral(", ") + item.subtitle());
    update(0, int(previous) * rowHeight, width(), rowHeight);
    update(0, int(m_current) * rowHeight, width(), rowHeight);
}

void AlertSignalList::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect area = event->rect();
    // Only rows touching the exposed area are drawn, so the cost does not grow with the list: y =
    // 100 to 250 gives rows 2 to 5. For an empty list last is -1 and the loop does not run.
    const qsizetype first = std::max(0, area.top() / rowHeight);
    const qsizetype last = std::min<qsizetype>(m_items.size() - 1, area.bottom() / rowHeight);
    QFont titleFont = font();
    QFont subtitleFont = font();
    subtitleFont.setPointSizeF(subtitleFont.pointSizeF() * 0.85);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics subtitleMetrics(subtitleFont);
    const QColor text = palette().color(QPalette::WindowText);
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    const QPixmap chevron = Icons::icon(QStringLiteral("chevron.right")).pixmap(11, 11);
    for (qsizetype row = first; row <= last; ++row) {
        const AlertItem& item = m_items.at(row);
        const int top = int(row) * rowHeight;
        if (hasFocus() && row == m_current) {
            QColor focus = palette().color(QPalette::Highlight);
            painter.setPen(QPen(focus, 2));
            painter.setBrush(Qt::NoBrush);
            // A pen of 2 is centred on the outline, so the inset of 1 keeps the ring inside its
            // row, where setCurrent's strip update can erase it.
            painter.drawRoundedRect(QRectF(1, top + 1, width() - 2, rowHeight - 2), 6, 6);
        }
        const SignalLook look = signalLook(item.kind);
        const QColor tint = Colours::named(look.colour, palette());
        QColor fill = tint;
        fill.setAlphaF(0.15);
        const QRectF tile(kSignalPad, top + kSignalPad, kSignalTile, kSignalTile);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(tile, 8, 8);
        Icons::drawn(QString::fromLatin1(look.symbol), tint)
            .paint(&painter,
                QRect(kSignalPad + (kSignalTile - 16) / 2, top + kSignalPad + (kSignalTile - 16) / 2, 16, 16));
        const int textLeft = kSignalPad + kSignalTile + kSignalSpacing;
        // What is left between the tile and the chevron: at a width of 240, 240 - 52 - 12 - 11 - 4
        // = 161. The floor of 1 keeps it positive in a very narrow widget.
        const int textWidth = std::max(1, width() - textLeft - kSignalSpacing - 11 - kSignalPad);
        const int block = titleMetrics.height() + 2 + subtitleMetrics.height();
        const int textTop = top + (rowHeight - block) / 2;
        painter.setFont(titleFont);
        painter.setPen(text);
        painter.drawText(QRect(textLeft, textTop, textWidth, titleMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter,
            titleMetrics.elidedText(item.title(), Qt::ElideRight, textWidth));
        painter.setFont(subtitleFont);
        painter.setPen(secondary);
        painter.drawText(QRect(textLeft, textTop + titleMetrics.height() + 2, textWidth, subtitleMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter,
            subtitleMetrics.elidedText(item.subtitle(), Qt::ElideRight, textWidth));
        painter.drawPixmap(width() - kSignalPad - 11, top + (rowHeight - 11) / 2, chevron);
    }
}

void AlertSignalList::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const qsizetype row = qsizetype(event->position().y()) / rowHeight;
    // setCurrent clamps the row but activate gets it unclamped, so a click below the last row
    // makes that row current without opening it. activate comes last, so nothing here uses the
    // list once the callback has run.
    setCurrent(row);
    activate(row);
}

void AlertSignalList::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        setCurrent(m_current - 1);
        break;
    case Qt::Key_Down:
        setCurrent(m_current + 1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        activate(m_current);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void AlertSignalList::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // paintEvent draws the ring only while the list has focus, so gaining it needs a repaint even
    // though the current row is the same.
    update();
}

void AlertSignalList::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

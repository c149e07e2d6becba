/*
 * Lays a roster out as portrait cards whose column width is computed from the viewport width and
 * the portrait size setting, and turns clicks and menu choices into callbacks. Resizes and setting
 * changes all lead to relayout, which hands the sizes to the delegate and then sets the list's
 * grid from them. Cards are addressed by student id, and each action looks its row up again in the
 * model. PortraitSizeSlider writes the same setting key that the grid listens to, so the two need
 * no direct link.
 */
#include "views/attendance/AttendanceGridView.h"

#include <cmath>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>

#include "platform/Settings.h"
#include "views/attendance/AttendanceStatusStyle.h"
#include "views/attendance/PortraitCardDelegate.h"
#include "views/attendance/PortraitGrid.h"
#include "views/attendance/RosterModel.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/TestId.h"

AttendanceGridView::AttendanceGridView(RosterModel& model, Settings& settings, QWidget* parent)
    : QListView(parent)
    , m_model(model)
    , m_settings(settings)
    , m_delegate(new PortraitCardDelegate(this))
{
    TestId::set(this, QStringLiteral("attendance.grid.roster"));
    setModel(&m_model);
    setItemDelegate(m_delegate);
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    // The padding around the cards takes the cards' background.
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    // These margins lie outside the viewport, so the viewport width that relayout reads is already
    // without the padding.
    setViewportMargins(PortraitGrid::padding, PortraitGrid::padding, PortraitGrid::padding, PortraitGrid::padding);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &AttendanceGridView::onContextMenu);
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        activateCard(index.data(RosterModel::IdRole).toString());
    });
    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        if (key == PortraitGrid::portraitSizeKey()) {
            relayout();
        }
    });
    // Gives the delegate and the grid their sizes before the first paint; later calls only follow
    // changes.
    relayout();
}

int AttendanceGridView::portraitDiameter() const
{
    return m_delegate->diameter();
}

void AttendanceGridView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    relayout();
}

bool AttendanceGridView::viewportEvent(QEvent* event)
{
    const bool handled = QListView::viewportEvent(event);
    if (event->type() == QEvent::Resize) {
        relayout();
    }
    return handled;
}

void AttendanceGridView::relayout()
{
    const double size = m_settings.doubleValue(PortraitGrid::portraitSizeKey(), PortraitGrid::defaultPortraitSize);
    // The list keeps room for its scroll bar when it lays the cards out in rows.
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // Two pixels of slack: the list wraps a row that would end on its last pixel.
    const double available = std::max(0, viewport()->width() - scrollBar - 2 - PortraitGrid::columnSpacing);
    // Rounded down so that a row never outgrows the width. A width of 128.6 taken as 129 would add
    // 2.4 pixels over six columns, more than the slack, and the last card would wrap.
    m_columnWidth = int(std::floor(PortraitGrid::columnWidth(available, size)));
    m_delegate->setLayout(size, m_columnWidth);
    const QSize grid(
        m_columnWidth + PortraitGrid::columnSpacing, m_delegate->cardHeight(font()) + PortraitGrid::rowSpacing);
    // A new layout can show or hide the scroll bar, which resizes the viewport and calls relayout
    // again. The comparison ends that cycle once the size is stable, and spares a full layout on
    // resizes that leave the columns alone.
    if (grid != gridSize()) {
        setGridSize(grid);
        doItemsLayout(); // at once, so that the cards never show in the old columns
    }
    // Repaints even when the grid size is unchanged, since the delegate has just been given its
    // sizes again.
    viewport()->update();
}

void AttendanceGridView::activateCard(const QString& studentId)
{
    // An id that is no longer in the roster gives a negative row and the click does nothing, as it
    // does without m_onSet.
    const int row = m_model.rowOf(studentId);
    if (row < 0 || !m_onSet) {
        return;
    }
    // The next status is worked out from the one the card shows now, read from the model at the
    // moment of the click.
    const auto shown = AttendanceStatus(m_model.index(row).data(RosterModel::ShownStatusRole).toInt());
    m_onSet(studentId, PortraitGrid::clickTarget(shown));
}

QMenu* AttendanceGridView::contextMenuFor(const QString& studentId, QWidget* parent)
{
    const int row = m_model.rowOf(studentId);
    if (row < 0 || (!m_onSet && !m_onOpen)) {
        return nullptr;
    }
    // Used only while the menu is being built. The actions below capture the id and the status by
    // value, so they do not depend on this pointer if the roster changes while the menu is open.
    const Student* student = m_model.studentAt(row);
    auto* menu = new QMenu(parent);
    if (m_onSet) {
        const auto shown = AttendanceStatus(m_model.index(row).data(RosterModel::ShownStatusRole).toInt());
        for (AttendanceStatus status : AttendanceStatusStyle::order()) {
            // The current status shows a check mark in place of its own symbol, but keeps its
            // colour and can still be chosen.
            const QString symbol
                = status == shown ? QStringLiteral("checkmark") : AttendanceStatusStyle::symbol(status);
            QAction* action = menu->addAction(
                Icons::drawn(symbol, AttendanceStatusStyle::colour(status, palette())), label(status, *student));
            TestId::set(action,
                TestId::id({ QStringLiteral("attendance.grid.set"), studentId }) + QLatin1Char(':') + enumText(status));
            connect(action, &QAction::triggered, this, [this, studentId, status]() {
                // The callback is read when the action fires, so one replaced or cleared after the
                // menu was built is respected.
                if (m_onSet) {
                    m_onSet(studentId, status);
                }
            });
        }
        if (m_onOpen) {
            menu->addSeparator();
        }
    }
    if (m_onOpen) {
        QAction* open = menu->addAction(QStringLiteral("Ouvrir la fiche"));
        TestId::set(open, { QStringLiteral("attendance.grid.open"), studentId });
        connect(open, &QAction::triggered, this, [this, studentId]() {
            if (m_onOpen) {
                m_onOpen(studentId);
            }
        });
    }
    return menu;
}

void AttendanceGridView::onContextMenu(const QPoint& position)
{
    const QModelIndex index = indexAt(position);
    if (!index.isValid()) {
        return;
    }
    QMenu* menu = contextMenuFor(index.data(RosterModel::IdRole).toString(), this);
    if (!menu) {
        return;
    }
    // popup returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The position of a context menu request on a scroll area is in viewport coordinates, hence
    // the mapping through the viewport here and the direct use in indexAt.
    menu->popup(viewport()->mapToGlobal(position));
}

PortraitSizeSlider::PortraitSizeSlider(Settings& settings, QWidget* parent)
    : QWidget(parent)
{
    TestId::set(this, QStringLiteral("attendance.grid.portrait-size"));
    setToolTip(QStringLiteral("Taille des portraits"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const QColor secondary = Colours::secondary(palette());
    auto symbol = [&](int side) {
        auto* label = new QLabel(this);
        label->setPixmap(Icons::drawn(QStringLiteral("person.crop.circle"), secondary).pixmap(side, side));
        return label;
    };
    auto* slider = new QSlider(Qt::Horizontal, this);
    slider->setObjectName(QStringLiteral("attendance.grid.portrait-size.slider"));
    slider->setRange(int(PortraitGrid::minimumPortraitSize), int(PortraitGrid::maximumPortraitSize));
    slider->setFixedWidth(120);
    // Set after the range, which would otherwise clamp it to the slider's default limits, and
    // before the connection, so that opening the slider does not write the setting. A stored 95.6
    // shows as 96.
    slider->setValue(
        int(std::lround(settings.doubleValue(PortraitGrid::portraitSizeKey(), PortraitGrid::defaultPortraitSize))));
    // The lambda keeps a reference to the settings, which must therefore outlive this widget.
    connect(slider, &QSlider::valueChanged, this, [&settings](int value) {
        settings.setDouble(PortraitGrid::portraitSizeKey(), double(value));
    });
    row->addWidget(symbol(10));
    row->addWidget(slider);
    row->addWidget(symbol(15));
}

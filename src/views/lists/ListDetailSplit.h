#pragma once

#include <optional>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "views/lists/ListDetailWidth.h"

class Settings;

// A list on the left and a detail on the right, separated by a one-pixel line
// whose seven-pixel handle the user drags to change the list's width. The width
// left at the end of a drag is written to the settings under the caller's key
// and limited again against the container every time it is shown; a stored
// value outside today's bounds stays unchanged in the settings.
class ListDetailSplit : public QWidget
{
    Q_OBJECT

public:
    // Takes ownership of `list` and `detail`. `settings` must outlive the split.
    ListDetailSplit(const QString& settingsKey,
        double defaultWidth,
        const ListDetailWidth::Bounds& bounds,
        QWidget* list,
        QWidget* detail,
        Settings& settings,
        QWidget* parent = nullptr);

    // The width the settings hold (the caller's default when none).
    double savedWidth() const;
    // The list width shown now.
    int shownListWidth() const;
    bool isDragging() const { return m_liveWidth.has_value(); }

    QWidget* listWidget() const { return m_list; }
    QWidget* detailWidget() const { return m_detail; }

    // Drag steps, in global horizontal pixels (used by the handle).
    void beginDrag(int globalX);
    void dragTo(int globalX);
    void endDrag();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void relayout();
    void onSettingsChanged(const QString& key);

    QString m_key;
    double m_default;
    ListDetailWidth::Bounds m_bounds;
    QWidget* m_list;
    QWidget* m_detail;
    QWidget* m_handle;
    Settings& m_settings;
    std::optional<double> m_liveWidth;
    std::optional<double> m_dragStartWidth;
    std::optional<int> m_pressX;
};

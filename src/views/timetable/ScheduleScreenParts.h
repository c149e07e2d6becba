#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;
class Settings;
struct Teacher;

// Small pieces of the "Horaires" section shared by its two modes.
namespace ScheduleScreenParts {

QString secondaryStyle();
// A hidden plain-text notice, small and in the secondary colour.
QLabel* notice(const QString& id, QWidget* parent);
// A notice over the grid that lets every click through to it.
QLabel* overlay(const QString& id, QWidget* parent);
// A notice led by the symbol `symbol`: returns its text label; the row holding both is
// the label's parent, which the caller lays out. Hidden until `showNotice` gives a text.
QLabel* symbolNotice(const QString& id, const QString& symbol, QWidget* parent);
// Shows the notice of `symbolNotice` with `text`, or hides it when `text` is empty.
void showNotice(QLabel* notice, const QString& text);
// The teacher's display name, in the order and capitals of the display settings.
QString teacherName(const Teacher& teacher, const Settings* settings);

// A capsule: a rounded fill whose ends are half circles, behind its children.
class Capsule : public QWidget
{
public:
    Capsule(const QColor& fill, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill;
};

} // namespace ScheduleScreenParts

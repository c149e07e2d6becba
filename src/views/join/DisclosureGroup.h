#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;
class QToolButton;

// A titled list that starts closed: its button opens and closes the lines below it
// (callout size, secondary colour, 2 points apart).
class DisclosureGroup : public QWidget
{
    Q_OBJECT

public:
    DisclosureGroup(const QString& heading, const QStringList& lines, const QString& testId, QWidget* parent = nullptr);

    // The group titled "{title} ({n})", or none when `lines` is empty.
    static DisclosureGroup* make(
        const QString& title, const QStringList& lines, const QString& testId, QWidget* parent = nullptr);

    QString title() const;
    const QStringList& lines() const { return m_lines; }
    bool isOpen() const;
    void setOpen(bool open);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QStringList m_lines;
    QToolButton* m_toggle = nullptr;
    QLabel* m_heading = nullptr;
    QWidget* m_body = nullptr;
};

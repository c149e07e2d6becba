#pragma once

#include <QAbstractButton>
#include <QColor>

class QVariantAnimation;
class Settings;

// The round add button floating over a list's bottom-trailing corner (and the
// round icon of the dashboard's quick actions). It grows, lifts and lightens
// under the pointer, and turns grey with the monochrome-icons preference.
class FloatingActionButton : public QAbstractButton
{
    Q_OBJECT

public:
    // `settings` must outlive the button.
    FloatingActionButton(const QString& testId,
        const QColor& colour,
        const QString& help,
        const QString& icon,
        int inset,
        Settings& settings,
        QWidget* parent = nullptr);

    bool isHovering() const { return m_hovering; }
    // The fill in use now (grey in monochrome mode), before the hover lightening.
    QColor fillColour() const;

    QSize sizeHint() const override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setHovering(bool hovering);
    void onSettingsChanged(const QString& key);

    QColor m_colour;
    QString m_icon;
    int m_inset;
    Settings& m_settings;
    bool m_hovering = false;
    double m_hover = 0; // 0 at rest, 1 under the pointer, animated between
    QVariantAnimation* m_animation;
};

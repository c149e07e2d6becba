#pragma once

#include <functional>

#include <QAbstractButton>
#include <QWidget>

class QLabel;

// One door of the first-launch screen: a whole clickable rounded card holding a
// symbol, a title above its detail, and a trailing chevron. Return and Enter open
// it as Space does.
class DoorButton : public QAbstractButton
{
    Q_OBJECT

public:
    DoorButton(
        const QString& symbol, const QString& title, const QString& detail, bool main, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refreshSymbol();

    QString m_symbol;
    bool m_main = false;
    QLabel* m_symbolLabel = nullptr;
};

// The screen of a computer that was never set up: a welcome header and three doors,
// one per way of starting here. Starting without a server calls `onOffline`;
// `onJoined` is called when a join started from the invitation door has finished.
class FirstLaunchDoorsView : public QWidget
{
    Q_OBJECT

public:
    FirstLaunchDoorsView(std::function<void()> onJoined, std::function<void()> onOffline, QWidget* parent = nullptr);

    // The tooltip of the doors whose subsystem is not in this version.
    static QString laterVersionNote();

    // Opens the restore door: `choose` asks for a backup file and prepares it.
    void setRestoreAction(std::function<void()> choose);

private:
    DoorButton* m_restoreDoor = nullptr;
    std::function<void()> m_onRestore;
    std::function<void()> m_onJoined;
    std::function<void()> m_onOffline;
};

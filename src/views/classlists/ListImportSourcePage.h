#pragma once

#include <functional>
#include <optional>

#include <QStringList>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The first page of the class-list import: choose or drop a file, or paste the
// list's text. It reads nothing itself: it hands the file or the text to the sheet.
class ListImportSourcePage : public QWidget
{
    Q_OBJECT

public:
    // `chooseFile` shows a file panel over its parent; empty: the platform's panel.
    explicit ListImportSourcePage(
        std::function<std::optional<QString>(QWidget* parent)> chooseFile, QWidget* parent = nullptr);

    const std::optional<QString>& message() const { return m_message; }
    void setMessage(const std::optional<QString>& message);
    bool isDropTargeted() const { return m_dropTargeted; }
    QPushButton* readButton() const { return m_readButton; }
    void focusPaste();

    // The text of the paste field split at its line breaks.
    static QStringList pastedLines(const QString& text);

Q_SIGNALS:
    void fileChosen(const QString& path);
    void textSubmitted(const QStringList& lines);
    void cancelRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void chooseFile();
    void setDropTargeted(bool targeted);

    std::function<std::optional<QString>(QWidget* parent)> m_chooseFile;
    std::optional<QString> m_message;
    bool m_dropTargeted = false;
    QPlainTextEdit* m_paste = nullptr;
    QLabel* m_messageLabel = nullptr;
    QPushButton* m_readButton = nullptr;
};

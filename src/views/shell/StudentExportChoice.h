#pragma once

#include <optional>

#include <QObject>
#include <QString>

// Which pane of which student's record is on screen, and whether that student's
// grades of that year carry comments: what the share panel exports. Setting the value
// it already holds notifies nobody.
class StudentExportChoice : public QObject
{
    Q_OBJECT

public:
    struct Pane
    {
        QString studentId;
        int tab = 0;
        std::optional<QString> yearId;
        QString yearLabel;
        friend bool operator==(const Pane&, const Pane&) = default;
    };

    using QObject::QObject;

    // "studentId|yearId" (nothing after the bar without a year).
    static QString key(const Pane& pane);

    const std::optional<Pane>& pane() const { return m_pane; }
    void setPane(const std::optional<Pane>& pane);
    const std::optional<QString>& commentedKey() const { return m_commentedKey; }
    void setCommentedKey(const std::optional<QString>& key);

Q_SIGNALS:
    void paneChanged();
    void commentedKeyChanged();

private:
    std::optional<Pane> m_pane;
    std::optional<QString> m_commentedKey;
};

#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QImage>
#include <QList>
#include <QWidget>

#include "models/teachers/Teacher.h"
#include "views/preferences/PreferencesServices.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class LevelGroupsSection;
class OptionsSection;

// "Mon institution": the institution's name and logo, the teacher this computer
// stands for, the options and the class groups per level.
class InstitutionPane : public QWidget
{
    Q_OBJECT

public:
    explicit InstitutionPane(const PreferencesServices& services, QWidget* parent = nullptr);

    // The preview of a logo file: a PDF's first page, else the image; none when unreadable.
    static std::optional<QImage> readLogo(const QString& path);

    const QList<Teacher>& allTeachers() const { return m_teachers; }
    const std::optional<QImage>& logoImage() const { return m_logo; }
    OptionsSection* options() const { return m_options; }
    LevelGroupsSection* levelGroups() const { return m_levelGroups; }

    // Loads the logo preview from the stored path (nothing when the path is empty).
    void loadLogoImage();
    void chooseLogo();
    void removeLogo();
    // Copies `file` into the application folder as "logo.<ext>" and stores it. The
    // copy replaces the old one only once complete; on failure the old logo stays.
    // Returns the failure's message, or none.
    std::optional<QString> installLogo(const QString& file);

    QCoro::Task<> loadTeachers();
    // "Définir comme mon profil…" with the confirmation.
    void askPersonalProfile();

Q_SIGNALS:
    void actionFailed(const QString& message);
    void teachersLoaded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showLogo();
    void rebuildProfile();
    void onSettingChanged(const QString& key);
    QWidget* teacherLine(const QString& id, QWidget* parent) const;

    PreferencesServices m_services;
    QList<Teacher> m_teachers;
    bool m_teachersRead = false; // the last read of the teachers ended and answered
    QString m_pendingTeacherId;
    std::optional<QImage> m_logo;

    QLineEdit* m_name = nullptr;
    QLabel* m_preview = nullptr;
    QLabel* m_fileName = nullptr;
    QPushButton* m_removeLogo = nullptr;
    QWidget* m_profile = nullptr;
    QLabel* m_profileFooter = nullptr;
    OptionsSection* m_options = nullptr;
    LevelGroupsSection* m_levelGroups = nullptr;
};

#pragma once

#include <functional>

#include <qcoro/qcorotask.h>

#include <QDialog>
#include <QStringList>

#include "services/backup/DataResetService.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The sheet that deletes the local data: a chooser of what goes besides the database,
// then a recap of what is deleted and kept, whose last button deletes and quits.
// Nothing is deleted before that button.
class ResetDataSheet : public QDialog
{
    Q_OBJECT

public:
    // `quit` ends the application once the data are deleted (by default closing the
    // sheets first).
    explicit ResetDataSheet(
        DataResetEnvironment environment = {}, std::function<void()> quit = {}, QWidget* parent = nullptr);

    const DataResetChoices& choices() const { return m_choices; }
    const DataResetInventory& inventory() const { return m_inventory; }
    bool showsRecap() const { return m_showRecap; }

    // "3 photos d'étudiants et d'enseignants", "1 document"; in the recap "3 photos",
    // "1 document d'étudiant".
    static QString chooserPhotos(qint64 count);
    static QString chooserDocuments(qint64 count);
    static QString recapPhotos(qint64 count);
    static QString recapDocuments(qint64 count);
    static QStringList deletedItems(const DataResetChoices& choices, const DataResetInventory& inventory);
    static QStringList keptItems(const DataResetChoices& choices, const DataResetInventory& inventory);
    static QStringList footnotes(const DataResetChoices& choices, const DataResetInventory& inventory);

    void setShowRecap(bool recap);
    // "Supprimer et quitter".
    QCoro::Task<> confirm();

Q_SIGNALS:
    void inventoryLoaded();
    void resetDone();

private:
    // The height of the step on screen at the sheet's width.
    void fitHeight();
    QCoro::Task<> loadInventory();
    void buildChooser();
    void refreshChooser();
    void refreshRecap();

    DataResetEnvironment m_environment;
    std::function<void()> m_quit;
    DataResetChoices m_choices;
    DataResetInventory m_inventory;
    bool m_showRecap = false;
    bool m_deleting = false;

    QWidget* m_steps = nullptr;
    QWidget* m_chooserPage = nullptr;
    QWidget* m_recapPage = nullptr;
    struct Row
    {
        QCheckBox* box = nullptr;
        QLabel* caption = nullptr;
        bool DataResetChoices::*field = nullptr;
    };
    QList<Row> m_rows;
    QVBoxLayout* m_recapLists = nullptr;
};

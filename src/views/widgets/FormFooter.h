#pragma once

#include <QString>
#include <QWidget>

class QPushButton;

// The footer of forms and sheets: a divider above one row holding, when asked for,
// a red trash button (prefix + ".delete", with its help tag), a flexible space,
// "Annuler" (prefix + ".cancel", Escape) and "Enregistrer" (prefix + ".save", the
// default button, so Return in a dialog presses it; disabled while saving is not
// allowed). It keeps no state and checks nothing: the owner reacts to its signals.
class FormFooter : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        QString testIdPrefix;
        bool withDelete = false; // shows the trash button, which emits deleteRequested
        QString deleteHelp; // the trash button's help tag
        bool canSave = true;
    };

    explicit FormFooter(const Options& options, QWidget* parent = nullptr);

    void setCanSave(bool canSave);
    bool canSave() const;

    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* saveButton() const { return m_save; }

Q_SIGNALS:
    void deleteRequested();
    void cancelRequested();
    void saveRequested();

private:
    QPushButton* m_delete = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
};

#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QVariant>

class QWidget;

// Whether a sheet or form on screen holds changes the user made and did not save, so
// that quitting can ask first. A form is a visible modal dialog other than a message
// box or a file chooser, or any window whose property "quillbrook.form" is true (false
// leaves a dialog out). What its fields hold is noted at the user's first key, click or
// drop in it, before that input is handled; the form has changes while a field holds
// something else than then. Fields filled by the program before the user touches the
// form are thus not counted. GUI thread only.
class FormChanges : public QObject
{
    Q_OBJECT

public:
    static FormChanges& shared();
    explicit FormChanges(QObject* parent = nullptr);

    // Watches the input of every window of the application from now on.
    void watchApplication();

    // The forms on screen with changes, in the order of the application's windows.
    QList<QWidget*> formsWithChanges() const;
    bool hasChanges(QWidget* form) const;

    static bool isForm(const QWidget* window);
    static QString formPropertyName();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using Values = QHash<const QWidget*, QVariant>;
    static Values valuesOf(QWidget* form);
    void noteBeforeInput(QWidget* target);

    // By form: what its fields held before the first input. A field gone meanwhile is
    // no longer among its children, so it is never compared.
    QHash<const QWidget*, Values> m_noted;
    bool m_watching = false;
};

#pragma once

#include <functional>
#include <optional>

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include "models/alerts/CrossAlert.h"
#include "models/students/Student.h"

// The names, genders and grades behind a list of cross-course alerts, and the
// French texts of their rows. Missing data never fails a text: an unknown student,
// course or teacher reads "?" or is left out.
struct CrossAlertLookup
{
    // One grade of one student with what a row needs of its evaluation.
    struct Evaluation
    {
        QString name;
        QString courseId;
        double score = 0;
        double maxScore = 0;

        friend bool operator==(const Evaluation&, const Evaluation&) = default;
    };

    QHash<QString, QString> students; // student id -> display name
    QHash<QString, QString> courses; // course id -> name
    QHash<QString, Gender> genders; // student id -> gender, when known
    QHash<QString, QString> teachers; // teacher id -> display name
    QHash<QString, Evaluation> evaluations; // evaluation id "|" student id -> grade

    friend bool operator==(const CrossAlertLookup&, const CrossAlertLookup&) = default;

    // The colleagues who teach a course that is not one of this computer's teacher
    // (empty for one's own course or a course without teacher).
    using Colleagues = std::function<QStringList(const QString& courseId)>;

    // The main sentence (lower-case first letter; the row capitalises it).
    QString mainLine(const CrossAlert& alert) const;
    // The second line; none for some rules and data.
    std::optional<QString> detailLine(const CrossAlert& alert, const Colleagues& colleagues = {}) const;
    // Who resolved the alert, when, and the comment.
    QString resolvedLine(const AlertEvent& event) const;
    // The student's name, "?" when unknown.
    QString studentName(const QString& studentId) const;
    // The short reason of the alert ("absences de suite en Dessin").
    QString reason(const CrossAlert& alert) const;
    // The resolve sheet's title.
    QString resolveTitle(const CrossAlert& alert) const;

    // An event time, with or without fractional seconds.
    static std::optional<QDateTime> instant(const QString& text);
    // "2025-03-07" -> "07/03"; a text not made of three parts comes back unchanged.
    static QString dayMonth(const QString& text);
    // 12 -> "12", 12.5 -> "12,5", 12.25 -> "12,25", 12.999 -> "13".
    static QString score(double value);

private:
    QString course(const std::optional<QString>& courseId) const;
};

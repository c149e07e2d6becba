#pragma once

#include <exception>
#include <stdexcept>

#include <QString>

// The one base of every failure the program reports to the user. Each subsystem
// derives its own type (CoursesError, SyncError, ...) and carries its French text.
class AppError : public std::runtime_error
{
public:
    explicit AppError(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }

    const QString& message() const noexcept { return m_message; }
    // What the user reads of this failure; the message itself unless a kind of failure
    // says it in other words (a database failure gives its French sentence first).
    virtual QString shownText() const { return m_message; }

    // The text shown for any failure: an AppError's shown text, else the exception's what().
    static QString messageOf(const std::exception& error);
    // The same for a captured exception; `unknown` for one that is no std::exception.
    static QString messageOf(
        const std::exception_ptr& error, const QString& unknown = QStringLiteral("Erreur inconnue."));

private:
    QString m_message;
};

// Declares a named error type deriving from AppError.
#define QB_DECLARE_ERROR(Name, Base)                                                                                 \
    class Name : public Base                                                                                         \
    {                                                                                                                \
    public:                                                                                                          \
        using Base::Base;                                                                                            \
    };

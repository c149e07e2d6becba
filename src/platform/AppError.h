#pragma once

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

#pragma once

#include <deque>
#include <exception>
#include <variant>

#include "platform/auth/OwnerAuthenticator.h"

// An owner check that answers from a script: each confirm() takes the next
// scripted answer (an outcome or an exception to throw), then `fallback`.
class FakeOwnerAuthenticator : public OwnerAuthenticator
{
public:
    using Answer = std::variant<OwnerCheck, std::exception_ptr>;

    explicit FakeOwnerAuthenticator(OwnerCheck fallback = OwnerCheck::confirmed)
        : fallback(fallback)
    {
    }

    QCoro::Task<OwnerCheck> confirm(QString reason) override
    {
        ++calls;
        lastReason = reason;
        Answer answer = fallback;
        if (!script.empty()) {
            answer = script.front();
            script.pop_front();
        }
        if (const auto* error = std::get_if<std::exception_ptr>(&answer)) {
            std::rethrow_exception(*error);
        }
        co_return std::get<OwnerCheck>(answer);
    }

    void answerNext(OwnerCheck check) { script.push_back(check); }
    template <typename E> void throwNext(E error) { script.push_back(std::make_exception_ptr(std::move(error))); }

    std::deque<Answer> script;
    OwnerCheck fallback;
    int calls = 0;
    QString lastReason;
};

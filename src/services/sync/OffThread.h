#pragma once

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <QtConcurrent/QtConcurrentRun>

// Work that keeps the GUI thread free (decoding an image, hashing, writing a file).
namespace OffThread {

// Runs `fn` on the global thread pool; the awaiting coroutine resumes on its own thread
// with what `fn` returned, or with the exception it threw, rethrown as it was thrown
// (QtConcurrent alone would turn it into a QUnhandledException).
template <typename Fn> QCoro::Task<std::invoke_result_t<Fn>> run(Fn fn)
{
    using Result = std::invoke_result_t<Fn>;
    struct Outcome
    {
        std::optional<Result> value;
        std::exception_ptr failure;
    };
    Outcome outcome = co_await QtConcurrent::run([fn = std::move(fn)]() mutable {
        Outcome out;
        try {
            out.value.emplace(fn());
        } catch (...) {
            out.failure = std::current_exception();
        }
        return out;
    });
    if (outcome.failure) {
        std::rethrow_exception(outcome.failure);
    }
    co_return std::move(*outcome.value);
}

} // namespace OffThread

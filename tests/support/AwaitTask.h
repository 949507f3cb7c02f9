#pragma once

// QCoro::waitFor (QCoro 0.8) never returns when the awaited task throws: its nested event loop
// is quit only on success. awaitTask runs the task to its end either way and rethrows its
// exception on the calling thread, so a failing operation fails the test instead of hanging it.
//
//   const QString path = testsupport::awaitTask(PlaylistDownload::fetch(url));
//   EXPECT_THROW(testsupport::awaitTask(database.snapshot()), LibraryError);

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

namespace testsupport {

namespace detail {

// A task cannot yield an exception_ptr itself: QCoro keeps its own in the same variant.
struct Failure
{
    std::exception_ptr error;
};

template<typename T> QCoro::Task<Failure> capture(QCoro::Task<T> task, std::optional<T> *result)
{
    try {
        result->emplace(co_await std::move(task));
    } catch (...) {
        co_return Failure{std::current_exception()};
    }
    co_return Failure{};
}

inline QCoro::Task<Failure> capture(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        co_return Failure{std::current_exception()};
    }
    co_return Failure{};
}

} // namespace detail

template<typename T> T awaitTask(QCoro::Task<T> task)
{
    if constexpr (std::is_void_v<T>) {
        if (const detail::Failure failure = QCoro::waitFor(detail::capture(std::move(task))); failure.error)
            std::rethrow_exception(failure.error);
    } else {
        std::optional<T> result;
        if (const detail::Failure failure = QCoro::waitFor(detail::capture(std::move(task), &result)); failure.error)
            std::rethrow_exception(failure.error);
        return std::move(*result);
    }
}

} // namespace testsupport

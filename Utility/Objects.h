// Making objects without exceptions, and keeping process-wide ones.
#pragma once

#include "platform/win32/Errors.h"
#include "platform/win32/ForkSafeMutex.h"

#include <memory>
#include <mutex>
#include <utility>

/// A new object; empty when it cannot be allocated.
template <class T, class... Arguments>
std::shared_ptr<T> MakeShared(Arguments&&... arguments) noexcept
{
    return CatchAs(std::shared_ptr<T>(), [&] { return std::make_shared<T>(std::forward<Arguments>(arguments)...); });
}

/// Hands a constructor's result to a caller who asked for it.
inline void ReportResult(HRESULT* phr, HRESULT hr)
{
    if (phr)
        *phr = hr;
}

/// Stores the answer of a query in its out-parameter.
template <class Out, class Value>
HRESULT StoreResult(Out* pOut, Value&& value)
{
    if (!pOut)
        return E_POINTER;
    *pOut = std::forward<Value>(value);
    return S_OK;
}

/// A global behind a mutex, which a fork waits for and a forked child finds free; `use` takes no other lock. It has no
/// destructor, so the module's unload can release the globals in an order of its own, and a thread that outlives the
/// unload still finds a valid, empty one.
template <class T>
class ProcessWide
{
public:
    constexpr ProcessWide() : m_value() {}
    ProcessWide(const ProcessWide&) = delete;
    ~ProcessWide() {}

    template <class Use>
    auto With(Use use)
    {
        const std::lock_guard lock(m_mutex);
        return use(m_value);
    }

    /// Takes the value out and leaves an empty one.
    T Take()
    {
        return With([](T& value) { return std::exchange(value, T()); });
    }

private:
    platform::ForkSafeMutex m_mutex{platform::ForkOrder::Brief};
    union
    {
        T m_value;
    };
};

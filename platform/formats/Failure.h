// How a step inside this folder gives up. The public functions turn it into their Status.
#pragma once

#include "platform/formats/Source.h"

#include <csetjmp>

namespace formats {

struct Failure
{
    Status status;
};

/// Never to be called below a C library's frame.
inline void Require(bool condition, Status otherwise = Status::Corrupt)
{
    if (!condition)
        throw Failure{otherwise};
}

/// Runs `step` and answers how it ended.
template <class Step>
Status StatusOf(Step&& step) noexcept
{
    try {
        step();
        return Status::Ok;
    } catch (const Failure& failure) {
        return failure.status;
    } catch (...) {
        return Status::OutOfMemory; // nothing else but allocations throws
    }
}

/// Opens `source`, hands it to `step` and answers how that ended.
template <class Step>
Status WithInput(const Source& source, Step&& step) noexcept
{
    std::unique_ptr<Input> input;
    const Status opened = source.Open(input);
    return opened == Status::Ok ? StatusOf([&] { step(*input); }) : opened;
}

/// The way out of a C library whose error callback must not return.
class ErrorTrap
{
public:
    /// Runs `calls`, which must hold nothing that has a destructor, and answers what they were left with.
    template <class Calls>
    Status Try(const Calls& calls)
    {
        if (setjmp(m_landing) != 0)
            return m_status;
        calls();
        return Status::Ok;
    }

    /// As Try, but throws the failure.
    template <class Calls>
    void Run(const Calls& calls)
    {
        const Status status = Try(calls);
        Require(status == Status::Ok, status);
    }

    /// Leaves the calls that are running.
    [[noreturn]] void Leave(Status status)
    {
        m_status = status;
        std::longjmp(m_landing, 1);
    }

private:
    std::jmp_buf m_landing{};
    Status m_status = Status::Ok;
};

} // namespace formats

// A counted reference to a COM object.
#pragma once

#include "platform/win32/Com.h"

#include <utility>

template <class Interface>
class ComPtr
{
public:
    ComPtr() = default;
    /// Takes a reference of its own.
    explicit ComPtr(Interface* object) : p(object)
    {
        if (p)
            p->AddRef();
    }
    ComPtr(const ComPtr& other) : ComPtr(other.p) {}
    ComPtr(ComPtr&& other) noexcept : p(other.Detach()) {}
    ~ComPtr() { Reset(); }

    ComPtr& operator=(ComPtr other) noexcept
    {
        std::swap(p, other.p);
        return *this;
    }

    void Reset()
    {
        if (Interface* object = Detach())
            object->Release();
    }

    /// Hands the reference to the caller.
    Interface* Detach() { return std::exchange(p, nullptr); }

    /// The address of the empty pointer, for calls that deliver an interface as void*.
    void** PutVoid()
    {
        Reset();
        return reinterpret_cast<void**>(&p);
    }

    Interface* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }

    /// Public so that `&sp.p` of an empty pointer can receive an object.
    Interface* p = nullptr;
};

/// Another interface of `object`; empty when it is refused or there is no object.
template <class Interface>
ComPtr<Interface> QueryAs(IUnknown* object)
{
    ComPtr<Interface> result;
    if (object && FAILED(object->QueryInterface(Interface::kIid, result.PutVoid())))
        result.Detach();
    return result;
}

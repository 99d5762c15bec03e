// The interpreter's C interface, and an owned reference to a Python object.
#pragma once

// The interpreter's symbols are weak, so that a native caller can load the module into a process without Python.
#define PyAPI_FUNC(Result) __attribute__((weak)) Result
#define PyAPI_DATA(Type) extern __attribute__((weak)) Type
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <memory>

static_assert(sizeof(Py_UNICODE) == sizeof(wchar_t), "a UCS-4 build of Python is needed");

namespace binding {

struct DropReference
{
    void operator()(PyObject* object) const { Py_DECREF(object); }
};

/// Takes over a new reference. It must end while the interpreter lock is held.
using PyRef = std::unique_ptr<PyObject, DropReference>;

inline PyObject* NewReference(PyObject* object)
{
    Py_XINCREF(object);
    return object;
}

inline PyObject* NewNone()
{
    return NewReference(Py_None);
}

/// Passes a new reference on; when making it failed, clears the exception and answers None.
inline PyObject* OrNone(PyObject* object)
{
    if (object)
        return object;
    PyErr_Clear();
    return NewNone();
}

/// An int below 2^31 and a long from there on, as under a 32-bit interpreter.
inline PyObject* NewUnsigned(std::uint32_t value)
{
    return value <= INT32_MAX ? PyInt_FromLong(value) : PyLong_FromUnsignedLong(value);
}

} // namespace binding

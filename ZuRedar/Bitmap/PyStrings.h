// Python strs of pixels and encoded bytes. They are large, and are written once, in place.
#pragma once

#include "platform/binding/PythonApi.h"
#include "platform/win32/Memory.h"

#include <algorithm>
#include <string_view>

/// A str whose bytes are still to be written. Until Python code sees it, that needs no interpreter lock.
/// Empty, with no exception set, when memory is short or no block could have that size.
inline binding::PyRef NewUnwrittenString(UINT64 nSize)
{
    const auto nBlockSize = platform::BlockSize(nSize);
    binding::PyRef spString(nBlockSize ? PyString_FromStringAndSize(nullptr, *nBlockSize) : nullptr);
    if (spString)
        platform::AdviseHugePages(PyString_AS_STRING(spString.get()), nSize);
    else
        PyErr_Clear();
    return spString;
}

inline BYTE* BytesOf(const binding::PyRef& spString)
{
    return reinterpret_cast<BYTE*>(PyString_AS_STRING(spString.get()));
}

/// A str with a copy of the bytes; empty as above.
inline binding::PyRef NewString(const BYTE* pBytes, UINT64 nSize)
{
    binding::PyRef spString = NewUnwrittenString(nSize);
    if (spString)
        std::copy_n(pBytes, nSize, BytesOf(spString));
    return spString;
}

/// A new reference: the object, or None for an empty one.
inline PyObject* ReleaseOrNone(binding::PyRef spObject)
{
    return binding::OrNone(spObject.release());
}

/// The tuple (width, height, pixels), with None for empty pixels.
inline PyObject* NewPixelTuple(int nWidth, int nHeight, binding::PyRef spPixels)
{
    return Py_BuildValue("iiN", nWidth, nHeight, ReleaseOrNone(std::move(spPixels)));
}

/// Bytes that came from Python as a pointer and a size; a null pointer when no block could be that large.
inline std::pair<const BYTE*, UINT> AsBlock(std::string_view bytes)
{
    const auto nSize = platform::BlockSize(bytes.size());
    return {nSize ? reinterpret_cast<const BYTE*>(bytes.data()) : nullptr, nSize.value_or(0)};
}

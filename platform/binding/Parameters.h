// The kinds of parameter that a bound function can have, each with its conversion from Python.
// Integers are judged as a 32-bit interpreter would: one that does not fit 32 bits counts as a long.
#pragma once

#include "platform/binding/Proxies.h"

#include <optional>
#include <string_view>

namespace binding {

enum class Conversion
{
    Done,
    WrongType,
    OutOfRange,
    NullReference,
    NotUnicode, ///< text, but not unicode: good enough to choose an overload, not to call it
    NotText,
};

/// The format with which the interpreter checks the count and the keywords: every argument is a plain object to it.
std::string MakeArgumentFormat(const char* function, std::size_t required, std::size_t count);

/// Raises the exception of a failed conversion; `number` counts the native parameters from 1.
void RaiseConversionError(Conversion conversion, const char* function, int number, const char* typeName);

template <class Native>
struct Parameter
{
    using Converter = Conversion (*)(PyObject*, Native&);

    /// Makes the parameter optional.
    constexpr Parameter Default(Native value) const
    {
        Parameter optional = *this;
        optional.fallback = value;
        return optional;
    }

    const char* keyword;
    const char* typeName; ///< as error messages give it
    Converter convert;
    int nativeCount = 1; ///< how many native parameters it stands for in the numbering of those messages
    std::optional<Native> fallback = std::nullopt;
};

Parameter<int> Int(const char* keyword, const char* typeName = "int");
Parameter<unsigned> Unsigned(const char* keyword, const char* typeName = "unsigned int");
Parameter<unsigned char> Byte(const char* keyword);
Parameter<bool> Bool(const char* keyword);
Parameter<double> Double(const char* keyword);
Parameter<float> Float(const char* keyword);
Parameter<PyObject*> Object(const char* keyword);

// Texts and bytes are borrowed from their Python objects for the call. For the last three, None gives a null pointer.

/// A unicode. One that holds a zero character passes as an empty text: cut there, it would name another file.
Parameter<const wchar_t*> Text(const char* keyword);
Parameter<const char*> CString(const char* keyword);
/// A str. A `char*` pointer object passes too, and its caller vouches for as many bytes as the function reads.
Parameter<std::string_view> Bytes(const char* keyword);
/// A str, or a `char*` pointer object up to its terminator; it counts as a pointer and a length.
Parameter<std::string_view> BytesWithLength(const char* keyword);

/// A pointer object or proxy of any type, or None.
Parameter<void*> AnyPointer(const char* keyword);

/// A pointer object or proxy of `T` or of a type that it accepts; None gives a null pointer.
template <class T>
Parameter<T*> Pointer(const char* keyword)
{
    return {keyword, g_typeOf<T>->DisplayName(), [](PyObject* object, T*& pointer) {
                const PointerObject* link = FindPointer(object, g_typeOf<T>);
                pointer = link ? static_cast<T*>(link->pointer) : nullptr;
                return link || object == Py_None ? Conversion::Done : Conversion::WrongType;
            }};
}

/// The same, except that a null pointer is refused.
template <class T>
Parameter<T*> Reference(const char* keyword, const char* typeName)
{
    return {keyword, typeName, [](PyObject* object, T*& pointer) {
                const Conversion conversion = Pointer<T>(nullptr).convert(object, pointer);
                return conversion == Conversion::Done && !pointer ? Conversion::NullReference : conversion;
            }};
}

/// The object of a method.
template <class T>
Parameter<T*> Self()
{
    return Reference<T>("self", g_typeOf<T>->DisplayName());
}

/// A native object together with the pointer object that it came in, for a function that may end its life.
template <class T>
struct Handle
{
    T* Get() const { return link ? static_cast<T*>(link->pointer) : nullptr; }

    PointerObject* link = nullptr;
};

/// With `kRequired` a null pointer is refused.
template <class T, bool kRequired>
Parameter<Handle<T>> HandleOf()
{
    return {"self", g_typeOf<T>->DisplayName(), [](PyObject* object, Handle<T>& handle) {
                handle.link = FindPointer(object, g_typeOf<T>);
                if (!handle.link && object != Py_None)
                    return Conversion::WrongType;
                return kRequired && !handle.Get() ? Conversion::NullReference : Conversion::Done;
            }};
}

} // namespace binding

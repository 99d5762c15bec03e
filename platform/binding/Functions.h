// Declaring the functions of an extension module. A declaration names a native function and its parameters; the count
// check, keywords, conversions, error messages, the result and the exception barrier all come from here.
// Declarations are made after JoinTypeTable.
#pragma once

#include "platform/binding/Parameters.h"

#include <array>
#include <functional>
#include <string>
#include <tuple>
#include <utility>

namespace binding {

/// What becomes of a pointer that a function answers.
enum class Result
{
    Borrowed, ///< a proxy that does not own the object
    Owned,    ///< a proxy that does
    Bare,     ///< an owning pointer object, for a proxy's initialiser to keep
};

/// Gives up one hold on an object: a reference when it is counted, else the object. True when it has gone.
template <class T>
bool Dispose(T* object)
{
    if constexpr (requires { object->Release(); })
        return object->Release() == 0;
    else
        delete object;
    return true;
}

template <Result kResult, class Native>
PyObject* ToPython(Native value)
{
    if constexpr (std::is_same_v<Native, PyObject*>) {
        return OrNone(value);
    } else if constexpr (std::is_same_v<Native, bool>) {
        return PyBool_FromLong(value);
    } else if constexpr (std::is_same_v<Native, int>) {
        return PyInt_FromLong(value);
    } else if constexpr (std::is_same_v<Native, unsigned>) {
        return NewUnsigned(value);
    } else {
        constexpr bool kOwns = kResult != Result::Borrowed;
        PyObject* pointer = value ? NewPointerObject(value, g_typeOf<std::remove_pointer_t<Native>>, kOwns) : nullptr;
        if constexpr (kOwns) {
            if (value && !pointer)
                Dispose(value);
        }
        return OrNone(pointer && kResult != Result::Bare ? WrapInProxy(pointer) : pointer);
    }
}

/// One native function as Python calls it. `kNative` may be a member function, whose object is the first parameter.
template <auto kNative, Result kResult, class... Natives>
class BoundFunction
{
public:
    explicit BoundFunction(const char* name, Parameter<Natives>... parameters)
        : m_name(name),
          m_parameters(parameters...),
          m_keywords{parameters.keyword..., nullptr},
          m_required((std::size_t{0} + ... + !parameters.fallback)),
          m_format(MakeArgumentFormat(name, m_required, kCount))
    {}

    PyObject* operator()(PyObject* arguments, PyObject* keywords, bool takesKeywords) const
    {
        Objects objects{};
        if (!Unpack(arguments, keywords, takesKeywords, objects))
            return nullptr;
        Values values;
        Failure failure;
        ConvertEach(objects, values, [&](const Failure& outcome) {
            failure = outcome;
            return outcome.conversion == Conversion::Done;
        });
        if (failure.conversion == Conversion::Done)
            return Invoke(values);
        RaiseConversionError(failure.conversion, m_name, failure.number, failure.typeName);
        return nullptr;
    }

    /// Whether these positional arguments are meant for this variant of an overloaded function.
    bool Fits(PyObject* arguments) const
    {
        const auto given = static_cast<std::size_t>(PyTuple_GET_SIZE(arguments));
        if (given < m_required || given > kCount)
            return false;
        Objects objects{};
        for (std::size_t i = 0; i < given; ++i)
            objects[i] = PyTuple_GET_ITEM(arguments, i);
        Values values;
        return ConvertEach(objects, values, [](const Failure& outcome) {
            return outcome.conversion == Conversion::Done || outcome.conversion == Conversion::NotUnicode ||
                   outcome.conversion == Conversion::NullReference;
        });
    }

private:
    static constexpr std::size_t kCount = sizeof...(Natives);
    using Objects = std::array<PyObject*, kCount>;
    using Values = std::tuple<Natives...>;

    struct Failure
    {
        Conversion conversion = Conversion::Done;
        int number = 0;
        const char* typeName = nullptr;
    };

    bool Unpack(PyObject* arguments, PyObject* keywords, bool takesKeywords, Objects& objects) const
    {
        const auto parse = [&](auto&... object) {
            return takesKeywords ? PyArg_ParseTupleAndKeywords(arguments, keywords, m_format.c_str(),
                                                               const_cast<char**>(m_keywords.data()), &object...)
                                 : PyArg_ParseTuple(arguments, m_format.c_str(), &object...);
        };
        return std::apply(parse, objects) != 0;
    }

    /// Converts in order, for as long as `goOn` is content with the outcome; true when it was to the end.
    template <std::size_t kIndex = 0, class GoOn>
    bool ConvertEach(const Objects& objects, Values& values, const GoOn& goOn, int number = 1) const
    {
        if constexpr (kIndex == kCount) {
            return true;
        } else {
            const auto& parameter = std::get<kIndex>(m_parameters);
            auto& value = std::get<kIndex>(values);
            if (!objects[kIndex])
                value = parameter.fallback.value_or(value);
            else if (!goOn({parameter.convert(objects[kIndex], value), number, parameter.typeName}))
                return false;
            return ConvertEach<kIndex + 1>(objects, values, goOn, number + parameter.nativeCount);
        }
    }

    /// No exception crosses into the interpreter: one that gets this far becomes 0, False or None.
    static PyObject* Invoke(Values& values) noexcept
    {
        using Answer = decltype(std::apply(kNative, values));
        try {
            if constexpr (std::is_void_v<Answer>)
                std::apply(kNative, values);
            else
                return ToPython<kResult>(std::apply(kNative, values));
        } catch (...) {
            PyErr_Clear();
            if constexpr (!std::is_void_v<Answer>)
                return ToPython<kResult>(Answer{});
        }
        return NewNone();
    }

    const char* m_name;
    std::tuple<Parameter<Natives>...> m_parameters;
    std::array<const char*, kCount + 1> m_keywords;
    std::size_t m_required;
    std::string m_format;
};

/// The entry of a method table for a callable. The interpreter calls a plain function without any context, so the
/// callable is kept with its type: a native function can be declared only once with the same kinds of parameter.
template <bool kTakesKeywords, class Callable>
PyMethodDef MakeEntry(const char* name, Callable callable)
{
    static const Callable* s_callable = nullptr;
    delete std::exchange(s_callable, new Callable(std::move(callable)));

    if constexpr (kTakesKeywords) {
        const PyCFunctionWithKeywords call = [](PyObject*, PyObject* arguments, PyObject* keywords) {
            return (*s_callable)(arguments, keywords, true);
        };
        return {name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(call)), METH_VARARGS | METH_KEYWORDS};
    } else {
        return {name, [](PyObject*, PyObject* arguments) { return (*s_callable)(arguments, nullptr, false); },
                METH_VARARGS};
    }
}

/// A function that takes its arguments by position or by keyword.
template <auto kNative, Result kResult = Result::Borrowed, class... Natives>
PyMethodDef Function(const char* name, Parameter<Natives>... parameters)
{
    return MakeEntry<true>(name, BoundFunction<kNative, kResult, Natives...>(name, parameters...));
}

/// A function that takes its arguments by position only.
template <auto kNative, Result kResult = Result::Borrowed, class... Natives>
PyMethodDef Positional(const char* name, Parameter<Natives>... parameters)
{
    return MakeEntry<false>(name, BoundFunction<kNative, kResult, Natives...>(name, parameters...));
}

template <class Class, class Member>
Class* ClassOf(Member Class::*);

/// A method. One that has no parameter but its object takes no keywords.
template <auto kMember, Result kResult = Result::Borrowed, class... Natives>
PyMethodDef Method(const char* name, Parameter<Natives>... parameters)
{
    const auto self = Self<std::remove_pointer_t<decltype(ClassOf(kMember))>>();
    if constexpr (sizeof...(Natives) == 0)
        return Positional<kMember, kResult>(name, self);
    else
        return Function<kMember, kResult>(name, self, parameters...);
}

template <class T, class... Natives>
T* NewObject(Natives... arguments)
{
    return new T(arguments...);
}

template <class T, class... Natives>
PyMethodDef Constructor(const char* name, Parameter<Natives>... parameters)
{
    if constexpr (sizeof...(Natives) == 0)
        return Positional<&NewObject<T>, Result::Bare>(name);
    else
        return Function<&NewObject<T, Natives...>, Result::Bare>(name, parameters...);
}

template <class T>
void DeleteObject(Handle<T> handle)
{
    if (!handle.Get())
        return;
    handle.link->owns = false;
    if (Dispose(handle.Get()))
        handle.link->pointer = nullptr;
}

/// Takes the ownership from the pointer object and disposes of the native one. None is ignored.
template <class T>
PyMethodDef Destructor(const char* name)
{
    return Positional<&DeleteObject<T>>(name, HandleOf<T, false>());
}

template <class T>
unsigned ReleaseObject(Handle<T> handle)
{
    const unsigned remaining = handle.Get()->Release();
    if (remaining == 0)
        handle.link->pointer = nullptr;
    return remaining;
}

/// The Release method of a counted class. The last release empties the pointer object, so that nothing follows it
/// into freed memory.
template <class T>
PyMethodDef ReleaseMethod(const char* name)
{
    return Positional<&ReleaseObject<T>>(name, HandleOf<T, true>());
}

template <class T>
void RegisterProxyClassOf(PyObject* proxyClass)
{
    RegisterProxyClass(*g_typeOf<T>, proxyClass);
}

template <class T>
PyMethodDef ProxyRegistration(const char* name)
{
    PyMethodDef entry = Positional<&RegisterProxyClassOf<T>>("swigregister", Object("proxyClass"));
    entry.ml_name = name;
    return entry;
}

/// One of the native functions behind an overloaded name.
template <auto kNative, class... Natives>
struct Variant
{
    using Bound = BoundFunction<kNative, Result::Borrowed, Natives...>;

    Bound Bind(const char* name) const
    {
        return std::apply([&](const auto&... each) { return Bound(name, each...); }, parameters);
    }

    const char* prototype;
    std::tuple<Parameter<Natives>...> parameters;
};

template <auto kNative, class... Natives>
Variant<kNative, Natives...> Overload(const char* prototype, Parameter<Natives>... parameters)
{
    return {prototype, {parameters...}};
}

/// A positional function that calls the first of two variants which its arguments fit.
template <class First, class Second>
PyMethodDef Overloaded(const char* name, const First& first, const Second& second)
{
    const std::string message = std::string("Wrong number of arguments for overloaded function '") + name +
                                "'.\n  The possible native prototypes are:\n    " + first.prototype + "\n    " +
                                second.prototype + "\n";
    return MakeEntry<false>(
        name,
        [message, a = first.Bind(name), b = second.Bind(name)](PyObject* arguments, PyObject*, bool) -> PyObject* {
            if (a.Fits(arguments))
                return a(arguments, nullptr, false);
            if (b.Fits(arguments))
                return b(arguments, nullptr, false);
            PyErr_SetString(PyExc_NotImplementedError, message.c_str());
            return nullptr;
        });
}

/// The body of a module's entry point. `declareFunctions` answers the method table, without an end mark.
template <class DeclareFunctions>
void InitModule(const char* name, std::span<const TypeDeclaration> types, DeclareFunctions declareFunctions) noexcept
{
    // The interpreter's symbols are weak, so the loader has not noticed one with 16-bit unicode.
    if (!PyUnicodeUCS4_FromUnicode) {
        PyErr_Format(PyExc_ImportError, "%s needs a UCS-4 build of Python", name);
        return;
    }
    try {
        if (!JoinTypeTable(types))
            return;
        // Never freed: function objects point into it for as long as the process lives.
        static std::vector<PyMethodDef>* s_table = nullptr;
        s_table = new std::vector<PyMethodDef>(declareFunctions());
        s_table->emplace_back();
        Py_InitModule4(name, s_table->data(), nullptr, nullptr, PYTHON_API_VERSION);
    } catch (...) {
        PyErr_NoMemory();
    }
}

} // namespace binding

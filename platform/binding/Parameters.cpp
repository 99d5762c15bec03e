/*
 * Turns Python 2 arguments into native values for BoundFunction. The factories at the end pair a
 * keyword and a type name with a converter, which fills its output and answers a Conversion.
 * BoundFunction calls the native function when all are Done, and otherwise passes the first
 * failure to RaiseConversionError. Its Fits runs the same converters merely to choose an overload,
 * so a failed number is reported by its outcome and leaves no Python error pending.
 */
#include "platform/binding/Parameters.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cwchar>
#include <utility>

namespace binding {
namespace {

// Python's bool derives from int, so True and False pass here as 1 and 0. Floats do not.
bool IsInteger(PyObject* object)
{
    return PyInt_Check(object) || PyLong_Check(object);
}

/// The value of an int or a long that lies between the bounds.
std::optional<long long> IntegerWithin(PyObject* object, long long lowest, long long highest)
{
    if (!IsInteger(object))
        return std::nullopt;
    // Becomes nonzero when a long does not fit long long, as with 2**70. No Python exception is
    // raised for that, so the flag has to be tested.
    int overflow = 0;
    const long long value =
        PyInt_Check(object) ? PyInt_AS_LONG(object) : PyLong_AsLongLongAndOverflow(object, &overflow);
    return overflow == 0 && value >= lowest && value <= highest ? std::optional(value) : std::nullopt;
}

// A number beyond int is a WrongType, not an OutOfRange: 2147483648 ends in a TypeError.
Conversion ToInt(PyObject* object, int& value)
{
    const auto integer = IntegerWithin(object, INT_MIN, INT_MAX);
    value = static_cast<int>(integer.value_or(0));
    return integer ? Conversion::Done : Conversion::WrongType;
}

Conversion ToUnsigned(PyObject* object, unsigned& value)
{
    // Just a negative int is OutOfRange: -1 gives an OverflowError, while -1L and 4294967296 fall
    // through to WrongType.
    if (PyInt_Check(object) && IntegerWithin(object, INT_MIN, -1))
        return Conversion::OutOfRange;
    const auto integer = IntegerWithin(object, 0, UINT_MAX);
    value = static_cast<unsigned>(integer.value_or(0));
    return integer ? Conversion::Done : Conversion::WrongType;
}

Conversion ToByte(PyObject* object, unsigned char& value)
{
    unsigned wide = 0;
    const Conversion conversion = ToUnsigned(object, wide);
    value = static_cast<unsigned char>(wide);
    // Tests the wide value, since 300 would be cut to 44. For -1 wide is 0, and the OutOfRange of
    // ToUnsigned is passed on.
    return wide > UCHAR_MAX ? Conversion::OutOfRange : conversion;
}

Conversion ToBool(PyObject* object, bool& value)
{
    // Whatever is not a zero counts as true, including a long too large for long long.
    value = !IntegerWithin(object, 0, 0);
    return IsInteger(object) ? Conversion::Done : Conversion::WrongType;
}

Conversion ToDouble(PyObject* object, double& value)
{
    if (PyFloat_Check(object))
        value = PyFloat_AS_DOUBLE(object);
    else if (PyInt_Check(object))
        value = static_cast<double>(PyInt_AS_LONG(object));
    else if (PyLong_Check(object))
        value = PyLong_AsDouble(object);
    else
        return Conversion::WrongType;

    // PyLong_AsDouble raises OverflowError for a long such as 10**400. It is cleared so that
    // RaiseConversionError can set the error of the binding.
    const bool tooLarge = PyErr_Occurred();
    PyErr_Clear();
    return tooLarge ? Conversion::WrongType : Conversion::Done;
}

Conversion ToFloat(PyObject* object, float& value)
{
    double wide = 0.0;
    const Conversion conversion = ToDouble(object, wide);
    // 1e39 and infinity are refused and leave value unchanged; a NaN passes, because the
    // comparison is false for it.
    if (std::abs(wide) > FLT_MAX)
        return Conversion::OutOfRange;
    value = static_cast<float>(wide);
    return conversion;
}

Conversion ToObject(PyObject* object, PyObject*& value)
{
    value = object;
    return Conversion::Done;
}

Conversion ToText(PyObject* object, const wchar_t*& text)
{
    if (PyUnicode_Check(object)) {
        text = reinterpret_cast<const wchar_t*>(PyUnicode_AS_UNICODE(object));
        // Text with a null character inside becomes empty rather than cut short: for five
        // characters with a null as the third, wcslen gives 2, not 5.
        if (std::cmp_not_equal(std::wcslen(text), PyUnicode_GET_SIZE(object)))
            text = L"";
        return Conversion::Done;
    }
    // NotUnicode still lets Fits pick the overload, so the caller is told that unicode was
    // expected instead of getting the message about wrong arguments.
    const bool isText = PyString_Check(object) || object == Py_None || FindPointer(object, g_typeOf<wchar_t>);
    return isText ? Conversion::NotUnicode : Conversion::NotText;
}

Conversion ToCString(PyObject* object, const char*& text)
{
    char* pointer = nullptr;
    const Conversion conversion =
        PyString_Check(object) ? Conversion::Done : Pointer<char>(nullptr).convert(object, pointer);
    text = PyString_Check(object) ? PyString_AS_STRING(object) : pointer;
    return conversion;
}

template <bool kTerminated>
Conversion ToBytes(PyObject* object, std::string_view& bytes)
{
    const char* first = nullptr;
    const Conversion conversion = ToCString(object, first);
    // A Python string brings its own length, so null bytes inside it are kept.
    if (PyString_Check(object))
        bytes = std::string_view(first, PyString_GET_SIZE(object));
    else if (first)
        bytes = kTerminated ? std::string_view(first) : std::string_view(first, first + INT_MAX);
    return conversion;
}

Conversion ToAnyPointer(PyObject* object, void*& pointer)
{
    const PointerObject* link = FindPointer(object, nullptr);
    pointer = link ? link->pointer : nullptr;
    // None is accepted and gives a null pointer.
    return link || object == Py_None ? Conversion::Done : Conversion::WrongType;
}

} // namespace

std::string MakeArgumentFormat(const char* function, std::size_t required, std::size_t count)
{
    // For function f with one of three parameters required this gives "O|OO:f". Without optional
    // parameters there is no bar. Python names the function after the colon in its own errors.
    std::string format;
    for (std::size_t i = 0; i < count; ++i)
        format += i == required ? "|O" : "O";
    return format + ':' + function;
}

void RaiseConversionError(Conversion conversion, const char* function, int number, const char* typeName)
{
    // Text failures share one fixed message without function or argument number. The others read
    // like "in method 'f', argument 2 of type 'int'".
    if (conversion == Conversion::NotUnicode || conversion == Conversion::NotText) {
        PyErr_SetString(PyExc_TypeError, "Unicode string expected");
        return;
    }
    const bool isNull = conversion == Conversion::NullReference;
    PyObject* exception = isNull                                 ? PyExc_ValueError
                          : conversion == Conversion::OutOfRange ? PyExc_OverflowError
                                                                 : PyExc_TypeError;
    PyErr_Format(exception, "%sin method '%s', argument %d of type '%s'", isNull ? "invalid null reference " : "",
                 function, number, typeName);
}

Parameter<int> Int(const char* keyword, const char* typeName)
{
    return {keyword, typeName, ToInt};
}

Parameter<unsigned> Unsigned(const char* keyword, const char* typeName)
{
    return {keyword, typeName, ToUnsigned};
}

Parameter<unsigned char> Byte(const char* keyword)
{
    return {keyword, "unsigned char", ToByte};
}

Parameter<bool> Bool(const char* keyword)
{
    return {keyword, "bool", ToBool};
}

Parameter<double> Double(const char* keyword)
{
    return {keyword, "double", ToDouble};
}

Parameter<float> Float(const char* keyword)
{
    return {keyword, "float", ToFloat};
}

Parameter<PyObject*> Object(const char* keyword)
{
    return {keyword, "PyObject *", ToObject};
}

Parameter<const wchar_t*> Text(const char* keyword)
{
    return {keyword, "WCHAR const *", ToText};
}

Parameter<const char*> CString(const char* keyword)
{
    return {keyword, "char const *", ToCString};
}

Parameter<std::string_view> Bytes(const char* keyword)
{
    return {keyword, "char *", ToBytes<false>};
}

Parameter<std::string_view> BytesWithLength(const char* keyword)
{
    // One Python argument stands for two native ones, so as the first parameter it makes the next
    // count as argument 3 in error messages.
    return {keyword, "char *", ToBytes<true>, 2};
}

Parameter<void*> AnyPointer(const char* keyword)
{
    return {keyword, "void *", ToAnyPointer};
}

} // namespace binding

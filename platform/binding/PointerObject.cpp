#include "platform/binding/PointerObject.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <utility>

namespace binding {
namespace {

constexpr char kTypeName[] = "PySwigObject";

PointerObject& Self(PyObject* object)
{
    return *reinterpret_cast<PointerObject*>(object);
}

std::uintptr_t Address(PyObject* object)
{
    return reinterpret_cast<std::uintptr_t>(Self(object).pointer);
}

PyObject* Next(PyObject* object)
{
    return reinterpret_cast<PyObject*>(Self(object).next);
}

void DestroyNativeObject(PyObject* dying)
{
    const PointerObject& self = Self(dying);
    const PyRef destroy(NewReference(self.type->destroy.get()));
    if (!destroy) {
        std::printf("Memory leak of type '%s': no destructor found.\n", self.type->DisplayName());
        std::fflush(stdout);
        return;
    }

    // The object may be dying because an exception is unwinding its frame.
    PyObject* pending[3] = {};
    PyErr_Fetch(&pending[0], &pending[1], &pending[2]);
    PyRef result;
    if (PyCFunction_Check(destroy.get()) && (PyCFunction_GET_FLAGS(destroy.get()) & METH_O)) {
        dying->ob_refcnt = 1; // so that a passing reference does not end it a second time
        result.reset(PyCFunction_GET_FUNCTION(destroy.get())(PyCFunction_GET_SELF(destroy.get()), dying));
    } else if (const PyRef standIn{NewPointerObject(self.pointer, self.type, false)}) {
        result.reset(PyObject_CallFunctionObjArgs(destroy.get(), standIn.get(), nullptr));
    }
    result.reset();
    PyErr_Restore(pending[0], pending[1], pending[2]);
}

void Deallocate(PyObject* object)
{
    if (Self(object).owns && Self(object).pointer)
        DestroyNativeObject(object);
    Py_XDECREF(Next(object));
    Py_XDECREF(Self(object).typeTable);
    PyObject_Del(object);
}

PyObject* FormatAddress(const char* format, PyObject* object)
{
    char digits[32];
    std::snprintf(digits, sizeof digits, format, Address(object));
    return PyString_FromString(digits);
}

PyObject* Represent(PyObject* object)
{
    PyObject* text = PyString_FromString("");
    for (; object && text; object = Next(object)) {
        // Formatted here, since "%p" of a null pointer is no number in every C library.
        char address[32];
        std::snprintf(address, sizeof address, "0x%" PRIxPTR, reinterpret_cast<std::uintptr_t>(Self(object).pointer));
        PyString_ConcatAndDel(&text, PyString_FromFormat("<%s of type '%s' at %s>", kTypeName,
                                                         Self(object).type->DisplayName(), address));
    }
    return text;
}

int Compare(PyObject* a, PyObject* b)
{
    return (Address(a) > Address(b)) - (Address(a) < Address(b));
}

template <bool kOwns>
PyObject* SetOwnership(PyObject* object, PyObject*)
{
    Self(object).owns = kOwns;
    return NewNone();
}

PyObject* Own(PyObject* object, PyObject* arguments)
{
    PyObject* value = nullptr;
    if (!PyArg_ParseTuple(arguments, "|O:own", &value))
        return nullptr;
    const int owns = value ? PyObject_IsTrue(value) : Self(object).owns;
    return owns < 0 ? nullptr : PyBool_FromLong(std::exchange(Self(object).owns, owns != 0));
}

PyObject* Append(PyObject* object, PyObject* next)
{
    if (!AsPointerObject(next))
        return PyErr_Format(PyExc_TypeError, "append() takes a %s", kTypeName);
    for (PyObject* link = next; link; link = Next(link)) {
        if (link == object)
            return PyErr_Format(PyExc_ValueError, "append() would close the chain into a ring");
    }
    const PyRef earlier(Next(object));
    Self(object).next = &Self(NewReference(next));
    return NewNone();
}

PyObject* GetNext(PyObject* object, PyObject*)
{
    return NewReference(Next(object) ? Next(object) : Py_None);
}

PyTypeObject* PointerType()
{
    static PyMethodDef s_methods[] = {
        {"disown", SetOwnership<false>, METH_NOARGS},
        {"acquire", SetOwnership<true>, METH_NOARGS},
        {"own", Own, METH_VARARGS},
        {"append", Append, METH_O},
        {"next", GetNext, METH_NOARGS},
        {},
    };
    static PyNumberMethods s_numberMethods = {
        .nb_int = [](PyObject* object) { return PyInt_FromSize_t(Address(object)); },
        .nb_long = [](PyObject* object) { return PyLong_FromSize_t(Address(object)); },
        .nb_oct = [](PyObject* object) { return FormatAddress("%#" PRIoPTR, object); },
        .nb_hex = [](PyObject* object) { return FormatAddress("0x%" PRIxPTR, object); },
    };
    static PyTypeObject s_type = {
        .ob_refcnt = 1,
        .tp_name = kTypeName,
        .tp_basicsize = sizeof(PointerObject),
        .tp_dealloc = Deallocate,
        .tp_compare = Compare,
        .tp_repr = Represent,
        .tp_as_number = &s_numberMethods,
        .tp_flags = Py_TPFLAGS_DEFAULT,
        .tp_methods = s_methods,
    };
    return PyType_Ready(&s_type) == 0 ? &s_type : nullptr;
}

} // namespace

PyObject* NewPointerObject(void* pointer, const TypeRecord* type, bool owns)
{
    PyTypeObject* pythonType = PointerType();
    PyObject* object = pythonType ? _PyObject_New(pythonType) : nullptr;
    if (object)
        Self(object) = {*object, pointer, type, owns, nullptr, NewTypeTableReference()};
    return object;
}

PointerObject* AsPointerObject(PyObject* object)
{
    // The name alone could be that of another runtime's objects, or of a Python class.
    const PyTypeObject* type = Py_TYPE(object);
    const bool matches = std::strcmp(type->tp_name, kTypeName) == 0 && type->tp_basicsize == sizeof(PointerObject) &&
                         !(type->tp_flags & Py_TPFLAGS_HEAPTYPE);
    return matches ? &Self(object) : nullptr;
}

} // namespace binding

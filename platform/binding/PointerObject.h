// "PySwigObject", the Python object that carries a native pointer.
#pragma once

#include "platform/binding/TypeTable.h"

namespace binding {

struct PointerObject
{
    PyObject ob_base;
    void* pointer; ///< null once the module knows that the native object has gone
    const TypeRecord* type;
    bool owns;           ///< whether the native object is destroyed with this one
    PointerObject* next; ///< a reference, so that several pointers can hang in one chain
    PyObject* typeTable; ///< a reference, or null late in the interpreter's shutdown
};

/// Null, with an exception set, when memory is short.
PyObject* NewPointerObject(void* pointer, const TypeRecord* type, bool owns);

/// The object as a pointer object, of this module or of another on the same runtime; null when it is none.
PointerObject* AsPointerObject(PyObject* object);

} // namespace binding

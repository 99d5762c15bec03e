// Proxy classes: Python classes whose instances keep a pointer object in their attribute "this".
#pragma once

#include "platform/binding/PointerObject.h"

namespace binding {

/// From now on results of the type are instances of `proxyClass`, and its __swig_destroy__ ends owned objects.
void RegisterProxyClass(TypeRecord& type, PyObject* proxyClass);

/// Takes a pointer object over and answers an instance of its type's proxy class, or itself when there is none.
PyObject* WrapInProxy(PyObject* pointerObject);

/// The first link of the chain in `object` (a pointer object or a proxy) whose type `wanted` accepts; any type when
/// that is null. The link is borrowed. Null, with no exception set, when there is none.
PointerObject* FindPointer(PyObject* object, const TypeRecord* wanted);

} // namespace binding

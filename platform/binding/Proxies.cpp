#include "platform/binding/Proxies.h"

namespace binding {
namespace {

constexpr char kThis[] = "this";

PyRef OptionalAttribute(PyObject* object, const char* name)
{
    PyRef attribute(PyObject_GetAttrString(object, name));
    if (!attribute)
        PyErr_Clear();
    return attribute;
}

/// An instance for which no initialiser has run.
PyRef NewRawInstance(const TypeRecord& type)
{
    const PyRef proxyClass(NewReference(type.proxyClass.get()));
    const PyRef newInstance(NewReference(type.newInstance.get()));
    if (PyClass_Check(proxyClass.get()))
        return PyRef(PyInstance_NewRaw(proxyClass.get(), nullptr));
    return PyRef(newInstance ? PyObject_CallFunctionObjArgs(newInstance.get(), proxyClass.get(), nullptr) : nullptr);
}

/// Sets "this" past any __setattr__ of the class.
bool SetThis(PyObject* instance, PyObject* pointerObject)
{
    if (PyInstance_Check(instance))
        return PyDict_SetItemString(reinterpret_cast<PyInstanceObject*>(instance)->in_dict, kThis, pointerObject) == 0;
    const PyRef name(PyString_FromString(kThis));
    return name && PyObject_GenericSetAttr(instance, name.get(), pointerObject) == 0;
}

PyRef GetThis(PyObject* object)
{
    if (PyWeakref_CheckProxy(object))
        object = PyWeakref_GET_OBJECT(object);
    if (PyObject** dictionary = _PyObject_GetDictPtr(object))
        return PyRef(*dictionary ? NewReference(PyDict_GetItemString(*dictionary, kThis)) : nullptr);
    return OptionalAttribute(object, kThis);
}

} // namespace

void RegisterProxyClass(TypeRecord& type, PyObject* proxyClass)
{
    type.newInstance = PyClass_Check(proxyClass) ? nullptr : OptionalAttribute(proxyClass, "__new__");
    type.destroy = OptionalAttribute(proxyClass, "__swig_destroy__");
    type.proxyClass.reset(NewReference(proxyClass));
}

PyObject* WrapInProxy(PyObject* pointerObject)
{
    PyRef pointer(pointerObject);
    const TypeRecord& type = *AsPointerObject(pointerObject)->type;
    if (type.proxyClass) {
        if (PyRef instance = NewRawInstance(type); instance && SetThis(instance.get(), pointerObject))
            return instance.release();
        PyErr_Clear();
    }
    return pointer.release();
}

PointerObject* FindPointer(PyObject* object, const TypeRecord* wanted)
{
    PointerObject* link = AsPointerObject(object);
    if (!link) {
        // A pointer object that only the lookup made would be gone before it could be used.
        const PyRef attribute = GetThis(object);
        link = attribute && Py_REFCNT(attribute.get()) > 1 ? AsPointerObject(attribute.get()) : nullptr;
    }
    while (link && wanted && !wanted->Accepts(link->type))
        link = link->next;
    return link;
}

} // namespace binding

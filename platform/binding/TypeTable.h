// The pointer types that travel through Python. All modules built on this runtime share one record per type name.
#pragma once

#include "platform/binding/PythonApi.h"

#include <span>
#include <string>
#include <vector>

namespace binding {

struct TypeRecord
{
    /// The spelling that pointer objects show.
    const char* DisplayName() const { return spellings.c_str() + (spellings.rfind('|') + 1); }
    bool Accepts(const TypeRecord* other) const;

    std::string spellings;                      ///< alternatives, separated by '|'
    std::vector<const TypeRecord*> convertible; ///< other types whose pointers are taken unchanged

    // Set when Python registers a proxy class.
    PyRef proxyClass;
    PyRef newInstance; ///< the __new__ of a new-style class
    PyRef destroy;     ///< the class's __swig_destroy__, if it has one
};

/// The record of `T*`, once the module has joined the table.
template <class T>
inline TypeRecord* g_typeOf = nullptr;

struct TypeDeclaration
{
    TypeRecord** record;
    const char* name;
    const char* spellings;
    const char* base; ///< the name of a type that accepts this one's pointers, or null
};

template <class T>
constexpr TypeDeclaration DeclareType(const char* name, const char* spellings, const char* base = nullptr)
{
    return {&g_typeOf<T>, name, spellings, base};
}

/// Finds the table in the module "swig_runtime_data3", or puts it there, and enters the types. False, with an
/// exception set, when that fails.
bool JoinTypeTable(std::span<const TypeDeclaration> types);

/// A reference to the object that holds the table. The proxy classes stay registered until its last reference goes,
/// so an object that keeps one can still be destroyed late in the interpreter's shutdown.
PyObject* NewTypeTableReference();

} // namespace binding

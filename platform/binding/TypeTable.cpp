#include "platform/binding/TypeTable.h"

#include <algorithm>
#include <map>

namespace binding {
namespace {

constexpr char kModuleName[] = "swig_runtime_data3";
constexpr char kAttributeName[] = "type_pointer";
/// Stands for the layout of the table and its records: change it with them.
constexpr char kCapsuleName[] = "qzimage.binding.TypeTable.1";

/// Never freed: a module's functions may be called after the holder has gone.
struct TypeTable
{
    std::map<std::string, TypeRecord> records;
    PyObject* holder = nullptr; ///< borrowed; null once it has died
};

TypeTable* g_table = nullptr;

TypeTable* TableOf(PyObject* holder)
{
    return static_cast<TypeTable*>(PyCapsule_GetPointer(holder, kCapsuleName));
}

void ReleaseProxyClasses(PyObject* holder)
{
    TypeTable* table = TableOf(holder);
    table->holder = nullptr;
    for (auto& [name, record] : table->records) {
        record.destroy.reset();
        record.newInstance.reset();
        record.proxyClass.reset();
    }
}

TypeTable* FindOrCreateTable()
{
    const PyRef shared(PyImport_ImportModule(kModuleName));
    const PyRef found(shared ? PyObject_GetAttrString(shared.get(), kAttributeName) : nullptr);
    PyErr_Clear();
    if (found && PyCapsule_IsValid(found.get(), kCapsuleName))
        return TableOf(found.get());

    auto table = std::make_unique<TypeTable>();
    table->holder = PyCapsule_New(table.get(), kCapsuleName, ReleaseProxyClasses);
    if (!table->holder)
        return nullptr;
    // Where another runtime has taken the place, its table is left alone and ours stays private.
    if (!found) {
        PyObject* module = Py_InitModule4(kModuleName, nullptr, nullptr, nullptr, PYTHON_API_VERSION);
        if (!module || PyModule_AddObject(module, kAttributeName, table->holder) != 0)
            return nullptr;
    }
    return table.release();
}

} // namespace

bool TypeRecord::Accepts(const TypeRecord* other) const
{
    return other == this || std::ranges::count(convertible, other) != 0;
}

bool JoinTypeTable(std::span<const TypeDeclaration> types)
{
    g_table = FindOrCreateTable();
    if (!g_table)
        return false;
    for (const TypeDeclaration& type : types) {
        TypeRecord& record = g_table->records[type.name];
        if (record.spellings.empty())
            record.spellings = type.spellings;
        if (type.base && !g_table->records[type.base].Accepts(&record))
            g_table->records[type.base].convertible.push_back(&record);
        *type.record = &record;
    }
    return true;
}

PyObject* NewTypeTableReference()
{
    return NewReference(g_table->holder);
}

} // namespace binding

// The COM classes that this library serves itself, without an entry in the registry.
#pragma once

#include "platform/win32/Com.h"

namespace platform {

/// A static object of this type makes a class known to CoCreateInstance.
struct BuiltInClass
{
    BuiltInClass(REFCLSID classId, DllGetClassObjectFunction* getClassObject);
};

} // namespace platform

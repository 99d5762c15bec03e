// From the property items of a GDI+ image to Python dictionaries. All of it needs the interpreter lock.
#pragma once

#include "platform/binding/PythonApi.h"
#include "platform/gdiplus/Gdiplus.h"

// New dictionaries, keyed by tag name or by "unknown:<id>,<type>"; None when the image's last status was not Ok.

PyObject* BuildMetaDataDict(Gdiplus::Image& image);

/// At most the orientation, the embedded thumbnail and the three dates. The first two are left out when they look
/// like leftovers from before the picture was edited.
PyObject* BuildBasicMetaDataDict(Gdiplus::Image& image);

// A COM server whose objects do nothing but exist.
#pragma once

#include "platform/win32/Com.h"

inline constexpr CLSID CLSID_TinyServer = {0x0123ABCD, 0x00EF, 0x4567, {0x89, 0x0A, 1, 2, 3, 4, 5, 0xF6}};

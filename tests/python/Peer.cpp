// The module "peer": stands for the host's other binding modules, which share the type table with _QZImage.
#include "platform/binding/Functions.h"
#include "platform/gdiplus/Gdiplus.h"

#include <alloca.h>

#include <cstring>

using namespace binding;

namespace {

constexpr TypeDeclaration kTypes[] = {
    DeclareType<CLSID>("_p_CLSID", "CLSID *"),
    DeclareType<Gdiplus::Bitmap>("_p_Gdiplus__Bitmap", "Gdiplus::Bitmap *"),
    DeclareType<std::byte>("_p_byte", "byte *"),
    DeclareType<char>("_p_char", "char *|TCHAR *"),
    DeclareType<void*>("_p_p_void", "void **"),
    DeclareType<unsigned>("_p_unsigned_int", "unsigned int *|uint *"),
};

template <class T>
T* PointerAt(PyObject* address)
{
    return static_cast<T*>(PyLong_AsVoidPtr(address));
}

/// A function from an address to a pointer object of type `T*`.
template <class T>
PyMethodDef Cast(const char* name)
{
    return Positional<&PointerAt<T>>(name, Object("address"));
}

Gdiplus::Bitmap* NewBitmap()
{
    return new Gdiplus::Bitmap(8, 8, Gdiplus::PixelFormat32bppRGB);
}

int SaveAndDelete(Gdiplus::Bitmap* bitmap, const wchar_t* path, CLSID* encoder)
{
    return std::unique_ptr<Gdiplus::Bitmap>(bitmap)->Save(path, encoder, nullptr);
}

/// Fills `size` bytes of the stack below the caller's frame with a byte, for what a later call finds there.
[[gnu::noinline]] void FillStack(int value, int size)
{
    const auto bytes = static_cast<std::size_t>(size);
    auto* stack = static_cast<unsigned char*>(alloca(bytes));
    std::memset(stack, value, bytes);
    asm volatile("" : : "r"(stack) : "memory");
}

std::vector<PyMethodDef> DeclareFunctions()
{
    return {
        Cast<CLSID>("clsid_pointer"),
        Cast<std::byte>("byte_pointer"),
        Cast<char>("char_pointer"),
        Cast<void*>("void_pointer_pointer"),
        Cast<unsigned>("uint_pointer"),
        Positional<&NewBitmap>("new_bitmap"),
        Positional<&FillStack>("fill_stack", Int("value"), Int("size")),
        Positional<&SaveAndDelete>("save_and_delete", Self<Gdiplus::Bitmap>(), Text("path"), Pointer<CLSID>("encoder")),
    };
}

} // namespace

DLL_EXPORT void initpeer()
{
    InitModule("peer", kTypes, DeclareFunctions);
}

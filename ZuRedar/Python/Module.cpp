// The Python module "_QZImage": its pointer types and its method table.
#include "ZuRedar/Bitmap/ModuleFunctions.h"
#include "ZuRedar/Bitmap/Processors.h"
#include "ZuRedar/Bitmap/PyBitmap.h"
#include "ZuRedar/Bitmap/SaveImage.h"
#include "ZuRedar/Metadata/BitmapExif.h"
#include "platform/binding/Functions.h"

using namespace binding;

namespace {

using Table = std::vector<PyMethodDef>;

// One row for each C++ type that crosses into Python as a pointer. The first string identifies the
// type, the second is its readable spelling, with alternatives parted by "|". The optional third
// names the base class and has to match the first string of another row exactly: AlphaBlender and
// RokuCoverArtGenerator refer to "_p_BitmapProcesureBase", CImageBuffer to "_p_IImageBuffer". A
// typing error there is not caught by the C++ compiler, since it is only text.
constexpr TypeDeclaration kTypes[] = {
    DeclareType<AlphaBlender>("_p_AlphaBlender", "AlphaBlender *", "_p_BitmapProcesureBase"),
    DeclareType<BitmapProcesureBase>("_p_BitmapProcesureBase", "BitmapProcesureBase *"),
    DeclareType<CImageBuffer>("_p_CImageBuffer", "CImageBuffer *", "_p_IImageBuffer"),
    DeclareType<CLSID>("_p_CLSID", "CLSID *"),
    DeclareType<Gdiplus::Bitmap>("_p_Gdiplus__Bitmap", "Gdiplus::Bitmap *"),
    DeclareType<IImageBuffer>("_p_IImageBuffer", "IImageBuffer *"),
    DeclareType<PyBitmap>("_p_PyBitmap", "PyBitmap *"),
    DeclareType<RokuCoverArtGenerator>("_p_RokuCoverArtGenerator", "RokuCoverArtGenerator *", "_p_BitmapProcesureBase"),
    DeclareType<std::byte>("_p_byte", "byte *"),
    DeclareType<char>("_p_char", "char *|TCHAR *"),
    DeclareType<double>("_p_double", "double *|DOUBLE *"),
    DeclareType<float>("_p_float", "float *|FLOAT *"),
    DeclareType<int>("_p_int", "int *|INT_PTR *"),
    DeclareType<long>("_p_long", "long *|LRESULT *"),
    DeclareType<long long>("_p_long_long", "long long *|int64 *"),
    DeclareType<void*>("_p_p_void", "void **"),
    DeclareType<unsigned char>("_p_unsigned_char", "unsigned char *|uint8 *"),
    DeclareType<unsigned>("_p_unsigned_int", "unsigned int *|uint *"),
    DeclareType<unsigned long>("_p_unsigned_long", "unsigned long *|ULONG_PTR *"),
    DeclareType<unsigned long long>("_p_unsigned_long_long", "unsigned long long *|uint64 *"),
    DeclareType<unsigned short>("_p_unsigned_short", "unsigned short *|WORD *"),
    DeclareType<void>("_p_void", "void *"),
    DeclareType<wchar_t>("_p_wchar_t", "wchar_t *"),
};

/// One overload of a PyBitmap method, chosen by its signature.
template <class Signature>
constexpr auto Pick(Signature PyBitmap::*pfnMethod)
{
    // The caller spells out Signature, so the parameter has one exact type and the compiler can
    // pick the matching member from an overloaded name such as &PyBitmap::Load. It is constexpr
    // because the result is used as a template argument of Overload.
    return pfnMethod;
}

// The families are built apart, each in a frame that a thread of a small stack can hold while it imports the module.

Table BitmapLoadingFunctions()
{
    // Spelled out for the overloads only, where each one lists its complete arguments. The Method
    // entries below name just the arguments that follow the object.
    const auto self = Self<PyBitmap>();
    // Has no default here because its users differ: the overloads of Load give it false, the two
    // DCRaw loaders true.
    const auto bThumbnail = Bool("bThumbnail");
    // Likewise left open: Load parses the EXIF data unless told otherwise, LoadFromBuffer does so
    // only on request.
    const auto bParseExif = Bool("bParseExif");
    // The default can sit in the shared description, since the users of this argument agree on 0.
    const auto nDecoderType = Int("nDecoderType").Default(0);
    const auto bShrinkDecode = Bool("bShrinkDecode").Default(false);
    // The overloads of Load differ in their second argument, which is a bool in one and a text in
    // the other. A call with just a path fits the first one alone, because stereoLayout has no
    // default. Arguments with defaults stand behind those without, as in a C++ declaration, and a
    // new argument has to keep to that.
    return {
        Constructor<PyBitmap>("new_PyBitmap"),
        Destructor<PyBitmap>("delete_PyBitmap"),
        Method<&PyBitmap::Close>("PyBitmap_Close"),
        Method<&PyBitmap::Clone>("PyBitmap_Clone", Pointer<PyBitmap>("pImage")),
        Overloaded("PyBitmap_Load",
                   Overload<Pick<int(const wchar_t*, bool, bool, int)>(&PyBitmap::Load)>(
                       "Load(WCHAR const *,bool,bool,int)", self, Text("path"), bThumbnail.Default(false),
                       bParseExif.Default(true), nDecoderType),
                   Overload<Pick<int(const wchar_t*, const wchar_t*, bool, bool, int)>(&PyBitmap::Load)>(
                       "Load(WCHAR const *,WCHAR const *,bool,bool,int)", self, Text("path"), Text("stereoLayout"),
                       bThumbnail.Default(false), bParseExif.Default(true), nDecoderType)),
        Method<&PyBitmap::LoadFromBuffer>("PyBitmap_LoadFromBuffer", BytesWithLength("buffer"),
                                          bParseExif.Default(false), nDecoderType),
        Method<&PyBitmap::LoadFromRGBPixelBuffer>("PyBitmap_LoadFromRGBPixelBuffer", Int("nWidth"), Int("nHeight"),
                                                  Bytes("buffer")),
        Method<&PyBitmap::LoadFromARGBPixelBuffer>("PyBitmap_LoadFromARGBPixelBuffer", Int("nWidth"), Int("nHeight"),
                                                   Bytes("buffer")),
        Method<&PyBitmap::LoadImageByDCRaw>("PyBitmap_LoadImageByDCRaw", Text("wszFileName"), bThumbnail.Default(true),
                                            bShrinkDecode),
        Method<&PyBitmap::LoadImageByDCRaw2>("PyBitmap_LoadImageByDCRaw2", Text("wszFileName"),
                                             bThumbnail.Default(true), bShrinkDecode),
        Method<&PyBitmap::LoadFromURL>("PyBitmap_LoadFromURL", Text("szURL"), Bool("bDisableProxy"),
                                       Bool("bCloseHeader").Default(false)),
        Method<&PyBitmap::GetSize>("PyBitmap_GetSize"),
        Method<&PyBitmap::GetResolution>("PyBitmap_GetResolution"),
    };
}

// The PyBitmap entries for working on a loaded picture: decoding, metadata, thumbnails, saving and
// transforms, together with the registration of the proxy class.
Table BitmapPixelFunctions()
{
    // Needed for the two overloads of EncodeThumbs, which are told apart by the number of
    // arguments: one takes the object alone, the other a further "sizes".
    const auto self = Self<PyBitmap>();
    // The defaults are part of what scripts rely on. EncodeThumb called with 160 and 120 passes
    // 160, 120, 0, 0, false, true, false and 87 to C++, so a changed default changes the result of
    // such calls without a change in the script. GetImageBuffer is the one entry here marked
    // Result::Owned, as the plain functions that make image buffers are.
    return {
        Method<&PyBitmap::Decode>("PyBitmap_Decode", Int("nMaxWidth"), Int("nMaxHeight"),
                                  Int("bAutoTone", "BOOL").Default(FALSE)),
        Method<&PyBitmap::GetMetaData>("PyBitmap_GetMetaData"),
        Method<&PyBitmap::GetBasicMetaData>("PyBitmap_GetBasicMetaData"),
        Method<&PyBitmap::EncodeThumb>(
            "PyBitmap_EncodeThumb", Int("nMaxWidth"), Int("nMaxHeight"), Int("nOrgWidth").Default(0),
            Int("nOrgHeight").Default(0), Bool("cutBorlder").Default(false), Bool("bWriteExif").Default(true),
            Bool("bClearExifOri").Default(false), Unsigned("ulQuality", "ULONG").Default(87)),
        Overloaded("PyBitmap_EncodeThumbs",
                   Overload<Pick<PyObject*()>(&PyBitmap::EncodeThumbs)>("EncodeThumbs()", self),
                   Overload<Pick<PyObject*(PyObject*)>(&PyBitmap::EncodeThumbs)>("EncodeThumbs(PyObject *)", self,
                                                                                 Object("sizes"))),
        Method<&PyBitmap::GetStereoType>("PyBitmap_GetStereoType"),
        Method<&PyBitmap::Save>("PyBitmap_Save", Text("wszFilename"), CString("ext").Default("jpg")),
        Method<&PyBitmap::Rotate>("PyBitmap_Rotate", Int("orientation")),
        Method<&PyBitmap::RotateExif>("PyBitmap_RotateExif", Int("nExifOrientation")),
        Method<&PyBitmap::Resize>("PyBitmap_Resize", Int("w"), Int("h")),
        Method<&PyBitmap::Crop>("PyBitmap_Crop", Int("nWidth"), Int("nHeight")),
        Method<&PyBitmap::PerformGaussianBlur>("PyBitmap_PerformGaussianBlur", Double("fDegree")),
        Method<&PyBitmap::BlendMaskImage>("PyBitmap_BlendMaskImage", Text("szMaskImage")),
        Method<&PyBitmap::GetImageBuffer, Result::Owned>("PyBitmap_GetImageBuffer", Bool("bGetExif").Default(true)),
        ProxyRegistration<PyBitmap>("PyBitmap_swigregister"),
    };
}

// Gives the two derived processors the same constructor arguments, so a Processor used here must
// be constructible from the bytes, their length and an orientation. The name has to be a literal
// or live as long as the module, because a PyMethodDef stores the pointer and not the text.
template <class Processor>
PyMethodDef ProcessorConstructor(const char* szName)
{
    // The length is an argument of its own that the script passes along, unlike the
    // BytesWithLength of LoadFromBuffer, where one Python argument describes both.
    return Constructor<Processor>(szName, Bytes("srcBuffer"), Int("srcBuffer_len"), Int("nExifOrientation"));
}

Table ProcessorFunctions()
{
    // SaveResultBitmap is entered once, for the base. The derived processors have no entry of
    // their own for it and depend on the base named in their rows of kTypes. Their constructors
    // take a picture, while that of the base takes nothing.
    return {
        Method<&BitmapProcesureBase::SaveResultBitmap>("BitmapProcesureBase_SaveResultBitmap", Text("desPath")),
        Constructor<BitmapProcesureBase>("new_BitmapProcesureBase"),
        Destructor<BitmapProcesureBase>("delete_BitmapProcesureBase"),
        ProxyRegistration<BitmapProcesureBase>("BitmapProcesureBase_swigregister"),

        ProcessorConstructor<AlphaBlender>("new_AlphaBlender"),
        Method<&AlphaBlender::BlendingAlphaMask>("AlphaBlender_BlendingAlphaMask", Bytes("maskBuffer"),
                                                 Int("maskBuffer_len"), Int("cropType").Default(0),
                                                 Float("targetRatio").Default(1.0F)),
        Destructor<AlphaBlender>("delete_AlphaBlender"),
        ProxyRegistration<AlphaBlender>("AlphaBlender_swigregister"),

        ProcessorConstructor<RokuCoverArtGenerator>("new_RokuCoverArtGenerator"),
        Method<&RokuCoverArtGenerator::Generate>("RokuCoverArtGenerator_Generate", Int("targetWidth"),
                                                 Int("targetHeight")),
        Destructor<RokuCoverArtGenerator>("delete_RokuCoverArtGenerator"),
        ProxyRegistration<RokuCoverArtGenerator>("RokuCoverArtGenerator_swigregister"),
    };
}

// The functions that belong to no class. Those that load or create an image buffer share the
// ownership mark below.
Table PlainFunctions()
{
    // Has to be constexpr, since it is passed as a template argument. It marks results that Python
    // is to own; a new function that returns a fresh buffer for the script to release belongs to
    // the same group.
    constexpr Result kOwned = Result::Owned;
    // Shared by the scaled loaders so that their argument names cannot drift apart.
    const auto nNewWidth = Int("nNewWidth");
    const auto nNewHeight = Int("nNewHeight");
    // Order matters where neighbours have the same type: CreateColoredImageBuffer takes alpha
    // first, then red, green and blue, so opaque red is 255, 255, 0, 0. Memory from aligned_malloc
    // has to go back through aligned_free, not through another deallocator. SetBitmapExif has a
    // default for its last argument only.
    return {
        Function<&LoadImageBufferFromString, kOwned>("LoadImageBufferFromString", BytesWithLength("buffer")),
        Function<&LoadImageBufferFromStringScaled, kOwned>("LoadImageBufferFromStringScaled", BytesWithLength("buffer"),
                                                           nNewWidth, nNewHeight),
        Function<&LoadImageBufferScaled, kOwned>("LoadImageBufferScaled", Text("szFileName"), nNewWidth, nNewHeight),
        Function<&LoadImageBufferScaledGDIFirst, kOwned>("LoadImageBufferScaledGDIFirst", Text("szFileName"), nNewWidth,
                                                         nNewHeight),
        Function<&CreateColoredImageBuffer, kOwned>("CreateColoredImageBuffer", Int("nWidth"), Int("nHeight"),
                                                    Byte("a"), Byte("r"), Byte("g"), Byte("b")),
        Function<&GetVistaShieldIcon, kOwned>("GetVistaShieldIcon", Int("nIconType")),
        Function<&QueryImageBufferSize>("QueryImageBufferSize", Pointer<IImageBuffer>("pImageBuffer")),
        Function<&LoadFileDataAsString>("LoadFileDataAsString", Text("wszFilename")),
        Function<&LoadImageFromByteString>("LoadImageFromByteString", Pointer<std::byte>("buffer"), Int("width"),
                                           Int("height"), CString("mode")),
        Function<&SaveImageWithExifFromBuffer>("SaveImageWithExifFromBuffer", Text("saveName"), Object("exifInfo"),
                                               Pointer<IImageBuffer>("pImageBuffer")),
        Function<&SaveImageWithExifFromFile>("SaveImageWithExifFromFile", Text("srcPath"), Text("destPath"),
                                             Object("exifInfo")),
        Function<&SetBitmapExif>("SetBitmapExif", Pointer<Gdiplus::Bitmap>("Bitmap"), Object("exifInfo"),
                                 Bool("bSetWidthHeightExif"), Int("nWidth"), Int("nHeight"),
                                 Bool("bClearExifOri").Default(false)),
        Function<&GetEncoderClsid>("GetEncoderClsid", Text("format"), Pointer<CLSID>("pClsid")),
        Function<&aligned_malloc>("aligned_malloc", Int("size"), Int("align")),
        Function<&aligned_free>("aligned_free", AnyPointer("ptr")),
    };
}

// Lock takes its three outputs by reference, while the argument descriptions of LockMethod deliver
// pointers; this adapter dereferences them. None of the pointers may be null. As a template it
// calls Lock on the static type that the entry was made for, IImageBuffer or CImageBuffer.
template <class Buffer>
bool LockBuffer(Buffer* pBuffer, void** ppBits, UINT* pnWidth, UINT* pnHeight)
{
    return pBuffer->Lock(*ppBits, *pnWidth, *pnHeight);
}

// Wraps the free function LockBuffer as if it were a method, which is why Self is listed here by
// hand. The names of the two sizes are parameters because the interface calls them "width" and
// "height" and the class "nWidth" and "nHeight".
template <class Buffer>
PyMethodDef LockMethod(const char* szName, const char* szWidth, const char* szHeight)
{
    return Function<&LockBuffer<Buffer>>(szName, Self<Buffer>(), Reference<void*>("pBits", "void *&"),
                                         Reference<UINT>(szWidth, "uint &"), Reference<UINT>(szHeight, "uint &"));
}

Table BufferFunctions()
{
    // Interface and class each get a full set of entries, so a method added to one has to be added
    // to the other by hand. Lock and Unlock belong together, as do AddRef and Release.
    // CreateImageBuffer and Allocate fill in 4 bytes per pixel: a call with 640 and 480 passes
    // 640, 480 and 4.
    return {
        Method<&IImageBuffer::AddRef>("IImageBuffer_AddRef"),
        ReleaseMethod<IImageBuffer>("IImageBuffer_Release"),
        LockMethod<IImageBuffer>("IImageBuffer_Lock", "width", "height"),
        Method<&IImageBuffer::Unlock>("IImageBuffer_Unlock"),
        Method<&IImageBuffer::GetWidth>("IImageBuffer_GetWidth"),
        Method<&IImageBuffer::GetHeight>("IImageBuffer_GetHeight"),
        Method<&IImageBuffer::GetBytesPerPixel>("IImageBuffer_GetBytesPerPixel"),
        Destructor<IImageBuffer>("delete_IImageBuffer"),
        ProxyRegistration<IImageBuffer>("IImageBuffer_swigregister"),

        Constructor<CImageBuffer>("new_CImageBuffer"),
        Destructor<CImageBuffer>("delete_CImageBuffer"),
        Method<&CImageBuffer::AddRef>("CImageBuffer_AddRef"),
        ReleaseMethod<CImageBuffer>("CImageBuffer_Release"),
        Method<&CImageBuffer::Allocate>("CImageBuffer_Allocate", Unsigned("nWidth", "uint"),
                                        Unsigned("nHeight", "uint"), Unsigned("bytesPerPixel", "uint").Default(4)),
        LockMethod<CImageBuffer>("CImageBuffer_Lock", "nWidth", "nHeight"),
        Method<&CImageBuffer::Unlock>("CImageBuffer_Unlock"),
        Method<&CImageBuffer::GetWidth>("CImageBuffer_GetWidth"),
        Method<&CImageBuffer::GetHeight>("CImageBuffer_GetHeight"),
        Method<&CImageBuffer::GetBytesPerPixel>("CImageBuffer_GetBytesPerPixel"),
        ProxyRegistration<CImageBuffer>("CImageBuffer_swigregister"),

        Function<&CreateImageBuffer>("CreateImageBuffer", Unsigned("nWidth"), Unsigned("nHeight"),
                                     Unsigned("bytesPerPixel").Default(4)),
    };
}

// Joins the five families into one table, in the order in which they are listed. A family that is
// missing from the list compiles without complaint, but its functions do not exist in Python.
Table DeclareFunctions()
{
    Table table;
    // The braced list is evaluated from left to right, so each builder has returned before the
    // next one runs and their frames do not add up on the stack. The list keeps the five tables
    // alive until the loop ends. Copying the entries is cheap, as they hold pointers to names and
    // functions.
    for (const Table& family :
         {BitmapLoadingFunctions(), BitmapPixelFunctions(), ProcessorFunctions(), PlainFunctions(), BufferFunctions()})
        table.insert(table.end(), family.begin(), family.end());
    return table;
}

} // namespace

// Python 2 finds a module's entry point by name, "init" followed by the module's name. For
// "_QZImage" that gives init_QZImage, so the function, the string below and the name of the binary
// have to change together.
DLL_EXPORT void init_QZImage()
{
    // DeclareFunctions is passed as a function and not called here, so building the table is left
    // to InitModule.
    InitModule("_QZImage", kTypes, DeclareFunctions);
}

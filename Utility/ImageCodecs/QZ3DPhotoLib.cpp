#include "Utility/ImageCodecs/QZ3DPhotoLib.h"

#include "Utility/Log.h"

namespace QZImageLib {
namespace {
constexpr char kTraceSource[] = "QZ3DPhotoImageCodec";
}

void QZ3DPhotoLib::BindExports(HMODULE hModule)
{
    fnCreateQZ3DPhoto = platform::GetExport<CreateQZ3DPhotoFunction>(hModule, "CreateQZ3DPhoto");
}

HRESULT QZ3DPhotoLib::Create(IQZ3DPhoto** ppQZ3DPhoto)
{
    RETURN_IF_FAILED(LoadLib());
    if (!fnCreateQZ3DPhoto)
        return E_POINTER;
    RETURN_IF_FAILED(fnCreateQZ3DPhoto(ppQZ3DPhoto));
    return S_OK;
}

HRESULT QZ3DPhotoLib::ReleaseObject(IQZ3DPhoto* pQZ3DPhoto)
{
    if (!pQZ3DPhoto)
        return E_POINTER;
    if (!IsLoaded())
        return E_UNEXPECTED;
    pQZ3DPhoto->Release();
    return S_OK;
}

} // namespace QZImageLib

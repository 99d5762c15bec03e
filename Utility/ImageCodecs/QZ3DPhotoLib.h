// The library object of the stereo photo library.
#pragma once

#include "Utility/SharedLibrary.h"
#include "sdk/QZ3DPhoto.h"

namespace QZImageLib {

/// The library's code goes with this object, so every photo object must be released before it.
class QZ3DPhotoLib final : public SharedLibrary
{
public:
    explicit QZ3DPhotoLib(const wchar_t* wszFolder) : SharedLibrary(wszFolder, L"QZ3DPhoto.dll") {}

    HRESULT Create(IQZ3DPhoto** ppQZ3DPhoto);
    HRESULT ReleaseObject(IQZ3DPhoto* pQZ3DPhoto);

private:
    void BindExports(HMODULE hModule) override;

    CreateQZ3DPhotoFunction* fnCreateQZ3DPhoto = nullptr;
};

} // namespace QZImageLib

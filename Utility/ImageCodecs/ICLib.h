// The library object of the image codec server, and the meaning of the server's codes.
#pragma once

#include "Utility/COMLoader.h"
#include "sdk/ImageCodec.h"

namespace QZImageLib {

class QZICLib
{
public:
    /// `modulePath` is the folder of a private copy of the server; null or empty stands for the registered one.
    explicit QZICLib(const wchar_t* modulePath = nullptr) : m_modulePath(modulePath ? modulePath : L"") {}

    /// Starts an apartment on the calling thread, and loads the private copy; S_FALSE when that is loaded already.
    HRESULT LoadLib();
    /// A new server object, to be handed back through ReleaseInterface.
    HRESULT Create(IImageCodec** ppImageCodec);
    HRESULT ReleaseInterface(IImageCodec* pImageCodec);

private:
    std::wstring m_modulePath;
    std::shared_ptr<couninit_t> m_spCoinit;
    std::shared_ptr<CCOMLoader> m_spQZICLib;
};

/// Loads the server from a folder or, when that is null or empty, from beside the host executable.
HRESULT LoadQZICLib(const wchar_t* modulePath, std::shared_ptr<CCOMLoader>* spOut);

} // namespace QZImageLib

// Both make an HRESULT of the server's positive failure codes, and pass everything else on.
HRESULT CodecResultToHResult(CodecResult nCode);
HRESULT DecodeResultToHResult(CodecResult nCode);

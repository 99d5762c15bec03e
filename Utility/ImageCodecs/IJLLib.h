// The library object of the JPEG library, and the holder of one of its records.
#pragma once

#include "Utility/SharedLibrary.h"
#include "sdk/Ijl.h"

HRESULT IJLErrorToHResult(IJLERR eError);

namespace QZImageLib {

/// Each operation answers E_UNEXPECTED when its entry point is missing. Only Create loads the DLL.
class QZIJLLib final : public SharedLibrary
{
public:
    explicit QZIJLLib(const wchar_t* wszFolder) : SharedLibrary(wszFolder, L"ijl20.dll") {}

    HRESULT Create(JPEG_CORE_PROPERTIES* pProperties);
    HRESULT Free(JPEG_CORE_PROPERTIES* pProperties);
    HRESULT Read(JPEG_CORE_PROPERTIES* pProperties, IJLIOTYPE eType);
    HRESULT Write(JPEG_CORE_PROPERTIES* pProperties, IJLIOTYPE eType);

private:
    void BindExports(HMODULE hModule) override;

    IJLRecordFunction* ijlInit = nullptr;
    IJLRecordFunction* ijlFree = nullptr;
    IJLTransferFunction* ijlRead = nullptr;
    IJLTransferFunction* ijlWrite = nullptr;
};

} // namespace QZImageLib

/// A record that is initialised through the library, and freed through it at the end of the scope.
/// What a failed initialisation of the record is traced as.
inline constexpr char kIJLCreateExpression[] = "spJILLib->Create(&jcprops)";

class IJLProperties
{
public:
    using LibPtr = std::shared_ptr<QZImageLib::QZIJLLib>;

    IJLProperties() = default;
    IJLProperties(const IJLProperties&) = delete;
    IJLProperties& operator=(const IJLProperties&) = delete;
    ~IJLProperties();

    /// E_UNEXPECTED without a library; a failure of the library is traced here.
    HRESULT Init(const LibPtr& spJILLib);

    /// Has the library initialise the record, tracing nothing, for a caller that traces under its own name.
    HRESULT Create(const LibPtr& spJILLib);

    /// Points the record at 24-bit pixels.
    void SetPixels(BYTE* pBits, int nWidth, int nHeight, UINT nStride);

    JPEG_CORE_PROPERTIES jcprops{};

private:
    LibPtr m_spIJLLib; ///< set exactly when the record needs freeing
};

#include "Utility/ImageCodecs/WICLib.h"

#include "Utility/Log.h"

namespace QZImageLib {
namespace {
constexpr char kTraceSource[] = "QZWICImageCodec";
}

HRESULT QZWICLib::LoadLib()
{
    if (m_spCoinit)
        return S_FALSE;
    m_spCoinit = StartApartment();
    return m_spCoinit ? TRACED_AS(m_spCoinit->Failure(), "m_spCoinit->_hr") : E_UNEXPECTED;
}

HRESULT QZWICLib::CreateImagingFactory(IWICImagingFactory** ppIWICImagingFactory)
{
    RETURN_IF_FAILED(LoadLib());
    return TRACED_AS(
        CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                         reinterpret_cast<void**>(ppIWICImagingFactory)),
        "::CoCreateInstance( CLSID_WICImagingFactory, NULL, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(ppIWICImagingFactory) )");
}

} // namespace QZImageLib

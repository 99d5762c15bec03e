// The library object of the Imaging Component: it keeps the COM apartment that the component needs.
#pragma once

#include "Utility/Holders.h"
#include "platform/wic/Wic.h"

namespace QZImageLib {

class QZWICLib
{
public:
    /// S_FALSE when the apartment is held already.
    HRESULT LoadLib();
    HRESULT CreateImagingFactory(IWICImagingFactory** ppIWICImagingFactory);

private:
    std::shared_ptr<couninit_t> m_spCoinit;
};

} // namespace QZImageLib

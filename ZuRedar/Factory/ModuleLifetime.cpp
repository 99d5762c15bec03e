// What happens when the module is loaded and unloaded. Everything else is made on first use.
#include "Utility/COMLoader.h"
#include "Utility/ImageCodecs/GdiplusLib.h"
#include "Utility/Reg.h"
#include "ZuRedar/Factory/ImageFactory.h"
#include "ZuRedar/Metadata/TagTables.h"

namespace {

class ModuleLifetime
{
public:
    ModuleLifetime()
    {
        CReg::SetSettingPath(nullptr);
        m_nGdiplusToken = StartGdiplus();
    }

    ModuleLifetime(const ModuleLifetime&) = delete;

    /// Objects that Python still holds are not touched.
    ~ModuleLifetime()
    {
        Gdiplus::GdiplusShutdown(std::exchange(m_nGdiplusToken, 0));
        ReleaseExifTagTables();
        ReleaseImageFactory();
        CReg::CloseKeys();
        CCOMLoader::ReleaseKeptModules();
    }

private:
    ULONG_PTR m_nGdiplusToken = 0;
};

ModuleLifetime g_lifetime;

} // namespace

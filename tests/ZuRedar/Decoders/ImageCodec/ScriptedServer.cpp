// A codec server that answers from a script, and has no IImageTransform.
#include "platform/win32/ComObject.h"
#include "tests/ZuRedar/Decoders/ImageCodec/Script.h"

#include <algorithm>
#include <numeric>

namespace {

// Belongs to the test and is read anew at each call, so a test can change the answers between two
// calls. It must be set before the first call that reads it, as nothing here checks for null.
Script* g_script;

class List final : public platform::ComObject<IImageMetadataList>
{
    int GetStatus() override { return g_script->listStatus; }
    const MetadataItems* GetItems() override { return &m_items; }

    // Pointer and count are taken when the list is made. Adding items to the script afterwards may
    // move them, so a list is good only until the script's items change.
    MetadataItems m_items{.pItems = g_script->items.data(), .nCount = static_cast<int>(g_script->items.size())};
};

class Server final : public platform::ComObject<IImageCodec, IImageCodecEx>
{
    CodecFormat GetImageFormat(const wchar_t*) override { return g_script->format; }
    CodecResult GetFormatInfo(CodecFormat, int, DWORD*) override { return E_NOTIMPL; }
    CodecResult EncodeToFile(ImageData*, EncodeParam*, const wchar_t*, int, int) override { return g_script->code; }

    CodecResult Decode(const wchar_t*, DecodeParam* param, ImageData*) override
    {
        // Recorded before the code is answered, so a test can see the request even of a decode
        // that is scripted to fail.
        g_script->decodeParam = *param;
        return g_script->code;
    }

    CodecResult Encode(ImageData* source, EncodeParam*, ImageData* output) override
    {
        // Only the address is kept, for comparison; the pixels are not read. No output is written
        // either, just its size.
        g_script->encodedPixels = source->pBuffer;
        output->llSize = g_script->encodedSize;
        return g_script->code;
    }

    CodecResult GetMetadataList(const wchar_t*, int catalogs, CodecFormat, IImageMetadataList** list) override
    {
        g_script->catalogs = catalogs;
        platform::CreateComObject<List>(list);
        return g_script->code;
    }

    CodecResult DecodeThumbnail(const wchar_t*, CodecFormat, ImageData* image, ThumbnailRequest* request) override
    {
        g_script->thumbnailIndex = request->nIndex;
        image->stImageBaseInfo = g_script->thumbnailInfo;
        // Without a buffer only the thumbnail's description is answered. With one, the caller's
        // llSize says how many bytes to fill, and the count starts again at 0 after 255.
        if (auto* bytes = static_cast<BYTE*>(image->pBuffer))
            std::iota(bytes, bytes + image->llSize, 0);
        return g_script->code;
    }

    CodecResult GetThumbnailPropertyList(const wchar_t*, CodecFormat, CTHUMBNAIL_PROPERTY_LIST* list) override
    {
        // The count is set on every call and the entries only when there is room for them, so a
        // caller can ask for the count first and then pass an array of that length.
        list->nCount = static_cast<int>(g_script->thumbnails.size());
        if (list->pListInfo)
            std::ranges::copy(g_script->thumbnails, list->pListInfo);
        return g_script->code;
    }
};

} // namespace

DEFINE_COM_SERVER(CLSID_ImageCodec, Server)

DLL_EXPORT void SetScript(Script* script)
{
    g_script = script;
}

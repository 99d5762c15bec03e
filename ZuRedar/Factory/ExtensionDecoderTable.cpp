/*
 * Picks the ordered list of decoder kinds with which a picture is tried. A file's extension is
 * compared with the rules from top to bottom, while bytes in memory have no name and get a fixed
 * list. The answers are spans over constant arrays that live as long as the module, so a caller
 * need not copy them. Nothing here opens the picture; whether a kind can read it shows only when
 * the factory tries it.
 */
#include "ZuRedar/Factory/ExtensionDecoderTable.h"

#include "platform/win32/CodePages.h"
#include "platform/win32/Paths.h"

namespace ExtensionDecoderTable {
namespace {

constexpr const wchar_t* kStereoSet[] = {L".mpo", L".jps"};
constexpr const wchar_t* kRawSet[] = {L".arw", L".cr2", L".crw", L".dcr", L".dng", L".erf", L".kdc", L".mef", L".mrw",
                                      L".nef", L".orf", L".pef", L".raf", L".raw", L".rw2", L".sr2", L".srf", L".x3f"};
// The two stereo extensions stand here as well, so that a stereo file whose own rule is passed
// over still finds a list.
constexpr const wchar_t* kJpegSet[] = {L".jpg", L".jpeg", L".mpo", L".jps"};
constexpr const wchar_t* kPhiSet[] = {L".phi"};

constexpr QZIMG_DECODER kWic = QZIMG_DECODER_WIC;
constexpr QZIMG_DECODER kStereo = QZIMG_DECODER_3DPHOTO;
constexpr QZIMG_DECODER kGdiplus = QZIMG_DECODER_GDIPLUS;
constexpr QZIMG_DECODER kServer = QZIMG_DECODER_IMAGECODEC;
constexpr QZIMG_DECODER kIjl = QZIMG_DECODER_IJL;

constexpr QZIMG_DECODER kStereoFirstList[] = {kStereo, kIjl, kWic, kGdiplus};
constexpr QZIMG_DECODER kRawList[] = {kServer, kWic, kGdiplus, kStereo};
constexpr QZIMG_DECODER kJpegList[] = {kServer, kIjl, kWic, kGdiplus};
constexpr QZIMG_DECODER kPhiList[] = {kServer, kWic, kGdiplus};
constexpr QZIMG_DECODER kMetadataList[] = {kGdiplus};
constexpr QZIMG_DECODER kPlainList[] = {kWic, kGdiplus};
constexpr QZIMG_DECODER kBytesList[] = {kIjl, kGdiplus, kWic};

struct Rule
{
    std::span<const wchar_t* const> extensions;
    Kinds kinds;
    bool bOnlyFor3D = false;
};

/// The first rule that matches wins.
constexpr Rule kRules[] = {
    {kStereoSet, kStereoFirstList, true},
    {kRawSet, kRawList},
    {kJpegSet, kJpegList},
    {kPhiSet, kPhiList},
};

} // namespace

Kinds ForFile(const wchar_t* wszPath, bool bParseExif, bool b2DImage)
{
    const wchar_t* wszExtension = PathFindExtensionW(wszPath);
    const auto matches = [&](const wchar_t* wszMember) { return _wcsicmp(wszMember, wszExtension) == 0; };
    for (const Rule& rule : kRules) {
        // With b2DImage set, "a.MPO" skips the stereo rule and matches the JPEG rule, so the
        // stereo decoder is not tried at all.
        if (!(rule.bOnlyFor3D && b2DImage) && std::ranges::any_of(rule.extensions, matches))
            return rule.kinds;
    }
    // Reached only when no rule matched, so bParseExif has no influence on the lists above: ".png"
    // gets GDI+ alone with it, and WIC before GDI+ without it.
    return bParseExif ? Kinds(kMetadataList) : Kinds(kPlainList);
}

Kinds ForBytes(bool bParseExif)
{
    return bParseExif ? Kinds(kMetadataList) : Kinds(kBytesList);
}

} // namespace ExtensionDecoderTable

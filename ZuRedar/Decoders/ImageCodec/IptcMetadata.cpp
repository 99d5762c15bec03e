/*
 * Turns one IPTC item into one text field of IptcInfo, found through a table that pairs tags with
 * members and length limits. FillIPTCMetadata looks the tag up and hands the item to
 * FillIPTCField, which copies wide text as it is and sends narrow text through ConvertNarrowText.
 * That conversion tries UTF-8 first and the ANSI code page second. The coded character set is kept
 * only as a flag and has no say in that choice.
 */
#include "ZuRedar/Decoders/ImageCodec/IptcMetadata.h"

#include "Utility/Log.h"
#include "ZuRedar/Decoders/ImageCodec/ItemText.h"
#include "platform/win32/System.h"

namespace {

// The pointer to member lets one function fill each of the fields. nMaxLength counts wide
// characters after conversion, not bytes of the item.
struct IptcField
{
    WideText IptcInfo::*pMember;
    const char* szName;
    int nTag;
    int nMaxLength;
};

#define NAME_AND_TAG(tag) #tag, tag
constexpr IptcField kFields[] = {
    {&IptcInfo::City, NAME_AND_TAG(TAGID_IPTC_City), 32},
    {&IptcInfo::CountryName, NAME_AND_TAG(TAGID_IPTC_CountryPrimaryLocationName), 64},
    {&IptcInfo::Byline, NAME_AND_TAG(TAGID_IPTC_Byline), 32},
    {&IptcInfo::BylineTitle, NAME_AND_TAG(TAGID_IPTC_BylineTitle), 32},
    {&IptcInfo::OriginalTransmissionReference, NAME_AND_TAG(TAGID_IPTC_OriginalTransmissionReference), 32},
    {&IptcInfo::ObjectName, NAME_AND_TAG(TAGID_IPTC_ObjectName), 64},
    {&IptcInfo::Caption, NAME_AND_TAG(TAGID_IPTC_Caption), 2000},
    {&IptcInfo::ProvinceState, NAME_AND_TAG(TAGID_IPTC_ProvinceState), 32},
    {&IptcInfo::Sublocation, NAME_AND_TAG(TAGID_IPTC_Sublocation), 32},
    {&IptcInfo::Keywords, NAME_AND_TAG(TAGID_IPTC_Keywords), 64},
    {&IptcInfo::Headline, NAME_AND_TAG(TAGID_IPTC_Headline), 256},
    {&IptcInfo::WriterEditor, NAME_AND_TAG(TAGID_IPTC_WriterEditor), 32},
    {&IptcInfo::Category, NAME_AND_TAG(TAGID_IPTC_Category), 3},
    {&IptcInfo::SupplementalCategory, NAME_AND_TAG(TAGID_IPTC_SupplementalCategory), 32},
    {&IptcInfo::CountryCode, NAME_AND_TAG(TAGID_IPTC_CountryPrimaryLocationCode), 4},
    {&IptcInfo::SpecialInstructions, NAME_AND_TAG(TAGID_IPTC_SpecialInstructions), 256},
    {&IptcInfo::Credit, NAME_AND_TAG(TAGID_IPTC_Credit), 32},
    {&IptcInfo::Source, NAME_AND_TAG(TAGID_IPTC_Source), 32},
    {&IptcInfo::CopyrightNotice, NAME_AND_TAG(TAGID_IPTC_CopyrightNotice), 128},
    {&IptcInfo::DateCreated, NAME_AND_TAG(TAGID_IPTC_DateCreated), 8},
};
#undef NAME_AND_TAG

enum OSVersion : int
{
    OS_OTHER = 1,
    OS_XP_SP3 = 3,
    OS_VISTA = 4,
    OS_7_OR_LATER = 5,
};

OSVersion getOSVersion()
{
    LogA(5, "[QZImageCodecDecoder] QZImageCodecDecoder::getOSVersion");
    // GetVersionExW needs the structure's size filled in before the call; if it fails, the result
    // stays OS_OTHER.
    OSVERSIONINFOEXW info{sizeof info};
    OSVersion eVersion = OS_OTHER;
    if (GetVersionExW(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT) {
        if (info.dwMajorVersion >= 6)
            eVersion = info.dwMinorVersion == 0 ? OS_VISTA : OS_7_OR_LATER;
        else if (info.dwMajorVersion == 5 && info.dwMinorVersion == 1 && info.wServicePackMajor == 3)
            eVersion = OS_XP_SP3;
    }
    LogA(3, "[QZImageCodecDecoder] QZImageCodecDecoder::getOSVersion: %d", eVersion);
    return eVersion;
}

WideText ConvertNarrowText(const MetadataItem& item, const char* szTagName)
{
    const std::string strText = ItemText<char>(item);
    WideText text = Widen(CP_UTF8, strText);
    // Both lambdas dereference text as it is when they run, so they may be called only while it
    // holds a value.
    const auto lengthWithTerminator = [&] { return static_cast<int>(text->size() + 1); };
    const auto log = [&](const char* szChoice, UINT nCodePage) {
        LogA(
            5,
            "[QZImageCodecDecoder][MetaData][m_fnFillIPTCField][%s][%d] %s : %s, encoding length:%d, raw data length:%d",
            szChoice, nCodePage, szTagName, strText.c_str(), lengthWithTerminator(), item.nSize);
    };

    const bool bIsXp = text && getOSVersion() == OS_XP_SP3;
    // On XP SP3 the UTF-8 result is kept only at one exact item size: 5 converted characters count
    // as 6 with the terminator, so nSize must be 14. 2LL keeps the doubling from overflowing an
    // int.
    if (text && (!bIsXp || item.nSize == 2LL * lengthWithTerminator() + 2)) {
        log(bIsXp ? "WinXP Use CP_UTF8" : "Use CP_UTF8", CP_UTF8);
        return text;
    }
    text = Widen(CP_ACP, strText);
    if (text)
        log("Use CP_ACP", CP_ACP);
    else
        LogA(
            5,
            "[QZImageCodecDecoder][MetaData][m_fnFillIPTCField][ERR]Cannot find character set by MultiByteToWideChar !");
    return text;
}

// False only when narrow text converts in neither code page, and the field then keeps its value.
// An empty wide item changes nothing either but returns true, while an empty narrow item stores an
// empty text.
bool FillIPTCField(const MetadataItem& item, const char* szTagName, WideText& field, int nMaxLength)
{
    if (item.nType == METADATA_TEXT) {
        const WideText text = ConvertNarrowText(item, szTagName);
        if (!text)
            return false;
        // Cutting after the conversion cannot split a UTF-8 sequence; with a limit of 3, "Sports"
        // becomes "Spo".
        field = text->substr(0, nMaxLength);
    } else if (item.nType == METADATA_WIDE_TEXT && item.nSize > 0) {
        field = ItemText<wchar_t>(item, nMaxLength);
        LogW(5, L"[QZImageCodecDecoder][MetaData][m_fnFillIPTCField][WCHAR] %S: %s", szTagName, field->c_str());
    }
    return true;
}

} // namespace

void FillIPTCMetadata(const MetadataItem& item, IptcInfo& iptc)
{
    LogA(5, "[QZImageCodecDecoder] QZImageCodecDecoder::FillIPTCMetadata");
    if (const IptcField* pField = std::ranges::find(kFields, item.nTag, &IptcField::nTag);
        pField != std::end(kFields)) {
        // A failure is traced and not passed on, so the caller goes on to the next item.
        if (!FillIPTCField(item, pField->szName, iptc.*pField->pMember, pField->nMaxLength))
            TraceA("[QZImageCodecDecoder][MetaData][ERROR] Fail to fill %s", pField->szName);
    } else if (item.nTag == TAGID_IPTC_CodedCharacterSet) {
        // Once an item with data has set the flag, a later empty one does not clear it.
        iptc.HasCodedCharacterSet |= item.nSize > 0;
    } else if (item.nTag != TAGID_IPTC_RecordVersion) {
        LogA(5, "[QZImageCodecDecoder][MetaData][Default] %d", item.nTag);
    }
}

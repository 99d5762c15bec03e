#include "ZuRedar/Decoders/ImageCodec/IptcMetadata.h"

#include "Utility/Log.h"
#include "ZuRedar/Decoders/ImageCodec/ItemText.h"
#include "platform/win32/System.h"

namespace {

struct IptcField
{
    int nTag;
    const char* szName;
    WideText IptcInfo::*pMember;
    int nMaxLength;
};

#define TAG_AND_NAME(tag) tag, #tag
constexpr IptcField kFields[] = {
    {TAG_AND_NAME(TAGID_IPTC_City), &IptcInfo::City, 32},
    {TAG_AND_NAME(TAGID_IPTC_CountryPrimaryLocationName), &IptcInfo::CountryName, 64},
    {TAG_AND_NAME(TAGID_IPTC_Byline), &IptcInfo::Byline, 32},
    {TAG_AND_NAME(TAGID_IPTC_BylineTitle), &IptcInfo::BylineTitle, 32},
    {TAG_AND_NAME(TAGID_IPTC_OriginalTransmissionReference), &IptcInfo::OriginalTransmissionReference, 32},
    {TAG_AND_NAME(TAGID_IPTC_ObjectName), &IptcInfo::ObjectName, 64},
    {TAG_AND_NAME(TAGID_IPTC_Caption), &IptcInfo::Caption, 2000},
    {TAG_AND_NAME(TAGID_IPTC_ProvinceState), &IptcInfo::ProvinceState, 32},
    {TAG_AND_NAME(TAGID_IPTC_Sublocation), &IptcInfo::Sublocation, 32},
    {TAG_AND_NAME(TAGID_IPTC_Keywords), &IptcInfo::Keywords, 64},
    {TAG_AND_NAME(TAGID_IPTC_Headline), &IptcInfo::Headline, 256},
    {TAG_AND_NAME(TAGID_IPTC_WriterEditor), &IptcInfo::WriterEditor, 32},
    {TAG_AND_NAME(TAGID_IPTC_Category), &IptcInfo::Category, 3},
    {TAG_AND_NAME(TAGID_IPTC_SupplementalCategory), &IptcInfo::SupplementalCategory, 32},
    {TAG_AND_NAME(TAGID_IPTC_CountryPrimaryLocationCode), &IptcInfo::CountryCode, 4},
    {TAG_AND_NAME(TAGID_IPTC_SpecialInstructions), &IptcInfo::SpecialInstructions, 256},
    {TAG_AND_NAME(TAGID_IPTC_Credit), &IptcInfo::Credit, 32},
    {TAG_AND_NAME(TAGID_IPTC_Source), &IptcInfo::Source, 32},
    {TAG_AND_NAME(TAGID_IPTC_CopyrightNotice), &IptcInfo::CopyrightNotice, 128},
    {TAG_AND_NAME(TAGID_IPTC_DateCreated), &IptcInfo::DateCreated, 8},
};
#undef TAG_AND_NAME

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
    const auto lengthWithTerminator = [&] { return static_cast<int>(text->size() + 1); };
    const auto log = [&](const char* szChoice, UINT nCodePage) {
        LogA(
            5,
            "[QZImageCodecDecoder][MetaData][m_fnFillIPTCField][%s][%d] %s : %s, encoding length:%d, raw data length:%d",
            szChoice, nCodePage, szTagName, strText.c_str(), lengthWithTerminator(), item.nSize);
    };

    const bool bIsXp = text && getOSVersion() == OS_XP_SP3;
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

bool FillIPTCField(const MetadataItem& item, const char* szTagName, WideText& field, int nMaxLength)
{
    if (item.nType == METADATA_TEXT) {
        const WideText text = ConvertNarrowText(item, szTagName);
        if (!text)
            return false;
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
        if (!FillIPTCField(item, pField->szName, iptc.*pField->pMember, pField->nMaxLength))
            TraceA("[QZImageCodecDecoder][MetaData][ERROR] Fail to fill %s", pField->szName);
    } else if (item.nTag == TAGID_IPTC_CodedCharacterSet) {
        iptc.HasCodedCharacterSet |= item.nSize > 0;
    } else if (item.nTag != TAGID_IPTC_RecordVersion) {
        LogA(5, "[QZImageCodecDecoder][MetaData][Default] %d", item.nTag);
    }
}

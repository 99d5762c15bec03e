// What the scripted codec server answers, and what it was asked.
#pragma once

#include "sdk/ImageCodec.h"

#include <vector>

struct Script
{
    CodecFormat format = CODEC_FORMAT_JPEG;
    CodecResult code = S_OK; ///< of every operation that has one
    int listStatus = METADATA_LIST_USABLE;
    std::vector<MetadataItem> items;
    std::vector<ThumbnailProperty> thumbnails;
    ImageBaseInfo thumbnailInfo; ///< its bytes are 0, 1, 2 and so on
    INT64 encodedSize = 0;

    int catalogs = 0;
    DecodeParam decodeParam;
    UINT thumbnailIndex = 0;
    const void* encodedPixels = nullptr;
};

using SetScriptFunction = void(Script* script);

// Sorting IPTC items into the container, with the choice between UTF-8 and the ANSI code page.
#pragma once

#include "ZuRedar/Decoders/ImageCodec/MetaDataInfo.h"

/// The item has data.
void FillIPTCMetadata(const MetadataItem& item, IptcInfo& iptc);

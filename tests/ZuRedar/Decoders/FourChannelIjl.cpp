// A JPEG library that leaves four-channel files to its caller, as ours does not.
#include "sdk/Ijl.h"

DLL_EXPORT IJLERR ijlInit(JPEG_CORE_PROPERTIES*)
{
    return IJL_OK;
}

DLL_EXPORT IJLERR ijlRead(JPEG_CORE_PROPERTIES* record, IJLIOTYPE)
{
    *record = {.JPGWidth = 4, .JPGHeight = 4, .JPGChannels = 4};
    return IJL_ROI_OK;
}

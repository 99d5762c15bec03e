// The retouch engine, an in-process COM server: its interface, and the records that pass through it.
// Reserved fields belong to tasks that the engine does not have; they keep the others in their places.
#pragma once

#include "platform/win32/Com.h"

inline constexpr CLSID CLSID_ImageRetouch = {
    0x58529D7C, 0x751A, 0x47A9, {0x98, 0x2D, 0x15, 0x60, 0x34, 0x2E, 0xCB, 0x14}};
inline constexpr IID IID_IImageRetouch = {0x240A29CB, 0xFD74, 0x4D9E, {0x85, 0xA0, 0x39, 0x32, 0x8A, 0xCC, 0xCE, 0x15}};

enum RetouchFormat : int
{
    RETOUCH_FORMAT_BGR24 = 0,
    RETOUCH_FORMAT_BGRA32 = 2,
};

enum RetouchTaskType : int
{
    RETOUCH_TASK_NONE = 0,
    RETOUCH_TASK_OUTPUT = 19,
    RETOUCH_TASK_DETECT_AUTO_TONE = 20,
    RETOUCH_TASK_TONE = 65,
};

/// The caller's pixels, which the engine reads but does not copy.
struct RetouchBufferInfo
{
    BYTE* pBits = nullptr; ///< the top row
    int nWidth = 0;
    int nHeight = 0;
    int nStride = 0;
    int nBitDepth = 0; ///< 8
    int nMaxValue = 0; ///< 255
    RetouchFormat eFormat = RETOUCH_FORMAT_BGRA32;
    int nFormatFlags = 0;
    BYTE reserved[188] = {};
};

struct RetouchImageSetting
{
    float fRatio = 1.0F;
    BYTE reserved[32] = {};
};

struct RetouchRoi
{
    int nLeft = 0;
    int nTop = 0;
    int nWidth = 0;
    int nHeight = 0;
    int reserved = 0;
};

/// All zero changes nothing. The integers run from -100 to 100, and a positive one brightens, unless noted.
struct RetouchTone
{
    double Exposure = 0; ///< in stops, -5 to 5
    int Recovery = 0;    ///< darkens the highlights
    int FillLight = 0;   ///< the shadows
    int Whites = 0;      ///< moves the white end
    int Blacks = 0;      ///< moves the black end
    int Brightness = 0;  ///< the middle tones
    int Contrast = 0;    ///< spreads the middle tones
};

/// Where an output task writes.
struct RetouchOutputInfo
{
    BYTE* pBits = nullptr;
    BYTE reserved[8] = {};
    int nWidth = 0;
    int nHeight = 0;
    int nStride = 0;
    RetouchFormat eFormat = RETOUCH_FORMAT_BGRA32;
    int nFormatFlags = 0;
};

struct RetouchFaceSetting
{
    virtual ~RetouchFaceSetting() = default;

    int reserved[2] = {};
};

struct EyeEnlargeSetting : RetouchFaceSetting
{};

struct FaceThinningSetting : RetouchFaceSetting
{};

struct EyeBagRemovalSetting : RetouchFaceSetting
{};

/// One record for every kind of task. A reserved field is named after its offset.
struct RetouchTaskInfo
{
    RetouchTaskType eTaskType = RETOUCH_TASK_NONE;
    int nBitDepth = 8;
    int reserved8[510] = {5000, 0, 0, 0, 1};
    RetouchTone tone; ///< filled by Detect_AutoTone; read by a tone task
    int reserved2080[15] = {};
    int reserved2140[2] = {1};
    float reserved2148 = 1.0F;
    int reserved2152[1418] = {1};
    double reserved7824[1990] = {25.0, 50.0};
    float reserved23744[385] = {0, 8.0F};
    int reserved25284[126] = {100, 0, 1};
    int reserved25788[814] = {1};
    int reserved29044[84] = {65535, 1};
    int reserved29380[581] = {-1, -1};
    EyeEnlargeSetting eyeEnlarge;
    FaceThinningSetting faceThinning;
    EyeBagRemovalSetting eyeBagRemoval;
    BYTE reservedBeforeOutput[12] = {};
    RetouchOutputInfo output; ///< read by an output task
    BYTE reservedAtEnd[72] = {};
};

// clang-format off
#define RETOUCH_UNUSED(slot) virtual HRESULT Unused##slot() { return E_NOTIMPL; }
#define RETOUCH_UNUSED_TEN(tens)                                                                                       \
    RETOUCH_UNUSED(tens##0) RETOUCH_UNUSED(tens##1) RETOUCH_UNUSED(tens##2) RETOUCH_UNUSED(tens##3)                    \
    RETOUCH_UNUSED(tens##4) RETOUCH_UNUSED(tens##5) RETOUCH_UNUSED(tens##6) RETOUCH_UNUSED(tens##7)                    \
    RETOUCH_UNUSED(tens##8) RETOUCH_UNUSED(tens##9)

/// The caller chooses the identifiers. The unused slots belong to operations that the engine does not have.
struct IImageRetouch : IUnknown
{
    static constexpr IID kIid = IID_IImageRetouch;

    RETOUCH_UNUSED(3) RETOUCH_UNUSED(4) RETOUCH_UNUSED(5) RETOUCH_UNUSED(6) RETOUCH_UNUSED(7) RETOUCH_UNUSED(8)
    RETOUCH_UNUSED(9) RETOUCH_UNUSED_TEN(1) RETOUCH_UNUSED_TEN(2) RETOUCH_UNUSED_TEN(3) RETOUCH_UNUSED(40)
    RETOUCH_UNUSED(41) RETOUCH_UNUSED(42)

    virtual HRESULT SetImage(LONG lImageID, RetouchBufferInfo* srcBuffer, RetouchImageSetting imgSetting) = 0;
    /// The picture at a scale. Its pixels must stay until the buffer is unregistered or the image removed.
    virtual HRESULT RegisterImageRatio(LONG lImageID, LONG lBufferID, float ratio,
                                       const RetouchBufferInfo& srcBuffer) = 0;
    virtual HRESULT UnregisterImageRatio(LONG lImageID, LONG lBufferID) = 0;
    virtual HRESULT RemoveImage(LONG lImageID) = 0;

    RETOUCH_UNUSED(47) RETOUCH_UNUSED(48) RETOUCH_UNUSED(49)

    virtual HRESULT Detect_AutoTone(LONG lImageID, LONG lBufferID, RetouchTaskInfo& trDetectTaskInfo) = 0;

    RETOUCH_UNUSED(51) RETOUCH_UNUSED(52) RETOUCH_UNUSED(53) RETOUCH_UNUSED(54) RETOUCH_UNUSED(55) RETOUCH_UNUSED(56)
    RETOUCH_UNUSED(57) RETOUCH_UNUSED(58) RETOUCH_UNUSED(59) RETOUCH_UNUSED(60) RETOUCH_UNUSED(61)

    /// Succeeds when the queue is ready to run, which takes an output task.
    virtual HRESULT Image_StartRunAllTask(LONG lImageID, LONG lBufferID) = 0;
    /// Runs the queued tasks in order, within `roi`, and empties the queue. The source pixels do not change.
    virtual HRESULT Image_RunAllTask(LONG lImageID, LONG lBufferID, RetouchRoi roi) = 0;

    RETOUCH_UNUSED(64)

    /// Queues a tone task, or an output task whose pixels have the buffer's size and format.
    virtual HRESULT Image_PushTask(LONG lImageID, LONG lBufferID, RetouchTaskInfo& task) = 0;
};
// clang-format on

#undef RETOUCH_UNUSED_TEN
#undef RETOUCH_UNUSED

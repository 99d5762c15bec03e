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
    int Whites = 0;      ///< the levels below white that become white
    int Blacks = 0;      ///< the levels above black that become black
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

/// Slots `kFirst` to `kLast` of an interface, after those of `Base`: operations that the engine does not have.
template <class Base, int kFirst, int kLast>
struct RetouchUnusedSlots : RetouchUnusedSlots<Base, kFirst, kLast - 1>
{
    using RetouchUnusedSlots<Base, kFirst, kLast - 1>::Unused;
    virtual HRESULT Unused(const char (*)[kLast]) { return E_NOTIMPL; }
};

template <class Base, int kSlot>
struct RetouchUnusedSlots<Base, kSlot, kSlot> : Base
{
    virtual HRESULT Unused(const char (*)[kSlot]) { return E_NOTIMPL; }
};

/// Slots 43 to 46. The caller chooses the identifiers.
struct IRetouchImages : RetouchUnusedSlots<IUnknown, 3, 42>
{
    virtual HRESULT SetImage(LONG lImageID, RetouchBufferInfo* srcBuffer, RetouchImageSetting imgSetting) = 0;
    /// The picture at a scale. Its pixels must stay until the buffer is unregistered or the image removed.
    virtual HRESULT RegisterImageRatio(LONG lImageID, LONG lBufferID, float ratio,
                                       const RetouchBufferInfo& srcBuffer) = 0;
    virtual HRESULT UnregisterImageRatio(LONG lImageID, LONG lBufferID) = 0;
    virtual HRESULT RemoveImage(LONG lImageID) = 0;
};

/// Slot 50.
struct IRetouchDetection : RetouchUnusedSlots<IRetouchImages, 47, 49>
{
    virtual HRESULT Detect_AutoTone(LONG lImageID, LONG lBufferID, RetouchTaskInfo& trDetectTaskInfo) = 0;
};

/// Slots 62 and 63.
struct IRetouchRunning : RetouchUnusedSlots<IRetouchDetection, 51, 61>
{
    /// Whether the queue is ready to run, which takes an output task.
    virtual HRESULT Image_StartRunAllTask(LONG lImageID, LONG lBufferID) = 0;
    /// Runs the queued tasks in order, within `roi`, and empties the queue. The source pixels do not change.
    virtual HRESULT Image_RunAllTask(LONG lImageID, LONG lBufferID, RetouchRoi roi) = 0;
};

/// Slot 65, and all the above.
struct IImageRetouch : RetouchUnusedSlots<IRetouchRunning, 64, 64>
{
    static constexpr IID kIid = IID_IImageRetouch;

    /// Queues a tone task, or an output task whose pixels have the buffer's size and format.
    virtual HRESULT Image_PushTask(LONG lImageID, LONG lBufferID, RetouchTaskInfo& task) = 0;
};

// PyBitmap: its life, and the queries that need no decoding.
#include "ZuRedar/Bitmap/PyBitmap.h"

#include "platform/binding/PythonApi.h"

PyBitmap::PyBitmap() : m_apartment(CoInitialize(nullptr))
{
    // A result of 1 is S_FALSE: COM was already initialised on this thread, which is no failure.
    LogW(5, L"[PyBitmap] CoInitialize result: 0x%08X", m_apartment._hr);
}

PyBitmap::~PyBitmap()
{
    LogW(5, L"[PyBitmap] ~PyBitmap");
    Close();
    // The COM objects have to go before COM is shut down. That happens after this body, when
    // m_apartment, the first member, is destroyed last.
    m_pImageRetouch.Reset();
    LogW(5, L"[PyBitmap] CoUninitialize");
}

void PyBitmap::Close()
{
    m_spBitmap.reset();
    m_spoDecoder.reset();
}

int PyBitmap::Clone(PyBitmap* pImage)
{
    LogW(3, L"[PyBitmap] PyBitmap::Clone");
    if (!pImage || !pImage->m_spBitmap) {
        LogW(3, L"[PyBitmap][Error] Clone source empty!");
        return 0;
    }
    const BitmapLock source = LockArgb(pImage->m_spBitmap, Gdiplus::ImageLockModeRead);
    if (!source.IsLocked()) {
        LogW(3, L"[PyBitmap][Error] Fail to lock source buffer.");
        return 0;
    }
    const BitmapPtr spCopy = MakeArgbBitmap(ToSize(source.Width, source.Height));
    const BitmapLock copy = LockArgb(spCopy, Gdiplus::ImageLockModeWrite);
    if (!copy.IsLocked()) {
        LogW(3, L"[PyBitmap][Error] Fail to lock destination buffer.");
        return 0;
    }
    for (UINT y = 0; y < copy.Height; ++y)
        std::copy_n(source.Row(y), copy.Stride, copy.Row(y));
    // The member is replaced only here, so every failure above leaves this object's earlier bitmap
    // in place.
    m_spBitmap = spCopy;
    return 1;
}

// The sources are asked in order: the decoded bitmap, the size of the last Crop or Resize, then
// the decoder. The stored size outlives Close, so after Resize(100, 50) and Close the answer is
// still (100, 50). With none of them it is (0, 0).
PyObject* PyBitmap::GetSize()
{
    UINT nWidth = 0;
    UINT nHeight = 0;
    if (m_spBitmap)
        return Py_BuildValue("ii", m_spBitmap->GetWidth(), m_spBitmap->GetHeight());
    if (m_nWidth != 0 && m_nHeight != 0)
        return Py_BuildValue("ii", m_nWidth, m_nHeight);
    if (HasDecoder())
        m_spoDecoder->GetSize(&nWidth, &nHeight);
    else
        TraceW(L"[Error][PyBitmap] GetSize failed due to decoder not load correctly.");
    return Py_BuildValue("ii", nWidth, nHeight);
}

PyObject* PyBitmap::GetResolution()
{
    UINT nWidth = 0;
    UINT nHeight = 0;
    // Only the decoder knows the resolution. An object that merely received a bitmap through Clone
    // answers (0, 0).
    if (HasDecoder())
        m_spoDecoder->GetResolution(&nWidth, &nHeight);
    else
        TraceW(L"[Error][PyBitmap] GetResolution failed for %s", m_strFile.c_str());
    return Py_BuildValue("ii", nWidth, nHeight);
}

// Without a decoder the type counts as QZIMG_STEREO_NONE, so the answer is "non-stereo" and not an
// error.
PyObject* PyBitmap::GetStereoType()
{
    // The eye order in these texts is fixed, whichever the picture was opened with.
    switch (HasDecoder() ? m_spoDecoder->Get3DType() : QZIMG_STEREO_NONE) {
    case QZIMG_STEREO_MPO:
        return PyString_FromString("mpo");
    case QZIMG_STEREO_SIDE_BY_SIDE:
        return PyString_FromString("side-by-side-rl");
    case QZIMG_STEREO_TOP_DOWN:
        return PyString_FromString("top-down-lr");
    default:
        return PyString_FromString("non-stereo");
    }
}

PyObject* PyBitmap::GetMetaData()
{
    if (HasDecoder())
        return m_spoDecoder->GetMetaData();
    // This query can change the object: without a decoder it also drops a bitmap that Clone put
    // here.
    Close();
    TraceW(L"[Error][PyBitmap] GetMetaData failed due to decoder does not exist.");
    return binding::NewNone();
}

PyObject* PyBitmap::GetBasicMetaData()
{
    if (HasDecoder())
        return m_spoDecoder->GetBasicMetaData();
    // As in GetMetaData, a missing decoder costs the object its bitmap too.
    Close();
    TraceW(L"[Error][PyBitmap] GetBasicMetaData failed due to decoder does not exist.");
    return binding::NewNone();
}

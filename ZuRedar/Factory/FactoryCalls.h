// How the Python side reaches the process-wide factory. Each call answers E_OUTOFMEMORY when there is none.
#pragma once

#include "ZuRedar/Factory/ImageFactory.h"

HRESULT FactoryCreateFileDecoder(const wchar_t* wszPath, BOOL bParseExif, DecoderPtr* pOut);
HRESULT FactoryCreateFileDecoderEx(const wchar_t* wszPath, QZIMG_STEREO eStereoType, BOOL bLeftFirst, BOOL bParseExif,
                                   DecoderPtr* pOut);
/// The metadata is always parsed.
HRESULT FactoryCreateFileDecoderOfType(QZIMG_DECODER eKind, const wchar_t* wszPath, DecoderPtr* pOut);

HRESULT FactoryCreateBufferDecoder(const BYTE* pData, UINT nSize, BOOL bParseExif, DecoderPtr* pOut);
HRESULT FactoryCreateBufferDecoderOfType(QZIMG_DECODER eKind, const BYTE* pData, UINT nSize, DecoderPtr* pOut);

HRESULT FactoryCreateURLDecoder(const wchar_t* wszUrl, BOOL bDisableProxy, DecoderPtr* pOut, BOOL bCloseHeader);

HRESULT FactoryCreatePixelBufferDecoder(QZIMG_PIXF eFormat, const void* pPixels, UINT nWidth, UINT nHeight,
                                        DecoderPtr* pOut);

HRESULT FactoryCreateImageEncoder(QZIMG_ENGINE eEngine, QZIMG_ENCTYPE eEncType,
                                  const std::shared_ptr<QZImageLib::IQZImageBuffer>& spSource, EncoderPtr* pOut);

/// Without a factory the result is empty and `*phr` is not written.
std::shared_ptr<IQZImageBuffer> FactoryCreateImageBuffer(QZIMG_PIXF eFormat, UINT nWidth, UINT nHeight,
                                                         UINT nExtraBytes, HRESULT* phr);

/// A file's decoder, opened without metadata, and the size that it reports; empty when either fails.
DecoderPtr OpenAndMeasure(const wchar_t* wszPath, Size& size);

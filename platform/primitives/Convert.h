// Copying pixels between layouts, and premultiplying them.
#pragma once

#include "platform/primitives/Pixels.h"

namespace primitives {

/// Copies `source` into `destination`, which has the same size. Between equal layouts every byte is copied;
/// otherwise the colours are, and a fourth byte of the destination becomes 255.
void Convert(ConstPixelView source, PixelView destination) noexcept;

/// Copies bytes 0 to 2 of every pixel; a fourth byte of the destination stays as it was.
void CopyColours(ConstPixelView source, PixelView destination) noexcept;

/// Replaces each colour c of 4-byte pixels by floor(c * alpha / 255).
void Premultiply(PixelView pixels) noexcept;

} // namespace primitives

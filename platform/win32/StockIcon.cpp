#include "platform/win32/StockIcon.h"

#include "platform/win32/Errors.h"

#include <array>
#include <cmath>
#include <optional>

namespace {

constexpr int kIconSide = 32;
constexpr int kSamplesPerSide = 4;

using Colour = std::array<int, 3>; // blue, green, red

/// Whether a point lies on a shield that spans -1 to 1 downwards: a peaked top, straight sides, a pointed foot.
bool OnShield(double x, double y)
{
    const double across = std::abs(x) / 0.84;
    const double top = -1.0 + 0.26 * std::sqrt(across);
    const double halfWidth = y < 0.0 ? 1.0 : 1.0 - std::pow(y, 2.4);
    return y >= top && across <= halfWidth;
}

/// A steel rim around a green field, lit from the left, that carries a white chevron.
std::optional<Colour> ShieldColour(double x, double y)
{
    constexpr double kRim = 0.95;
    constexpr double kField = 0.78;
    if (!OnShield(x / kRim, y / kRim))
        return std::nullopt;
    if (!OnShield(x / kField, y / kField))
        return Colour{120, 108, 96};
    if (std::abs(y + 0.18 - 0.7 * std::abs(x)) < 0.15)
        return Colour{250, 250, 250};
    return x < 0.0 ? Colour{120, 170, 48} : Colour{96, 138, 32};
}

void AppendShieldPixel(std::vector<BYTE>& pixels, int column, int row)
{
    const auto coordinate = [](int pixel, int sample) {
        return (pixel + (sample + 0.5) / kSamplesPerSide) * 2.0 / kIconSide - 1.0;
    };
    constexpr int kSamples = kSamplesPerSide * kSamplesPerSide;

    Colour sum{};
    int covered = 0;
    for (int i = 0; i < kSamples; ++i) {
        const auto colour = ShieldColour(coordinate(column, i % kSamplesPerSide), coordinate(row, i / kSamplesPerSide));
        if (!colour)
            continue;
        ++covered;
        for (std::size_t channel = 0; channel < sum.size(); ++channel)
            sum[channel] += (*colour)[channel];
    }
    for (const int channel : sum)
        pixels.push_back(static_cast<BYTE>(covered ? channel / covered : 0));
    pixels.push_back(static_cast<BYTE>(covered * 255 / kSamples));
}

} // namespace

HRESULT SHGetStockIconInfo(int id, UINT flags, SHSTOCKICONINFO* info)
{
    if (!info || info->cbSize != sizeof *info || id != SIID_SHIELD || !(flags & SHGSI_ICON))
        return E_INVALIDARG;
    return CatchAsHResult([&] {
        platform::Icon icon{kIconSide, {}};
        for (int i = 0; i < kIconSide * kIconSide; ++i)
            AppendShieldPixel(icon.pixels, i % kIconSide, i / kIconSide);
        info->hIcon = new platform::Icon(std::move(icon));
        return S_OK;
    });
}

BOOL DestroyIcon(HICON icon)
{
    const bool existed = icon != nullptr;
    delete icon;
    return existed;
}

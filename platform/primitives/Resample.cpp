// The destination is made in strips of columns, a row at a time: the source rows of its window are summed into a
// line of floats, and then the line's columns. Nothing is rounded in between, and work memory is bounded by the strip.
#include "platform/primitives/Resample.h"

#include "platform/primitives/Convert.h"
#include "platform/primitives/ResampleAxis.h"
#include "platform/primitives/kernels/Kernels.h"

#include <algorithm>
#include <memory>
#include <new>

namespace primitives {
namespace {

using kernels::kLanes;

/// The most pixels that a strip is wide, in the destination and (its last window aside) in the source.
constexpr int kStripWidth = 4096;
/// A longer window is summed in pieces, which bounds the tables and what single precision loses.
constexpr int kMaxTaps = 4096;
/// Holds the window of any filter that enlarges.
constexpr int kRingLines = 8;

constexpr int WholeVectors(int pixels)
{
    return (pixels + kLanes - 1) / kLanes * kLanes;
}

template <class Step>
void InPieces(Interval whole, int length, Step step)
{
    for (Interval piece = {whole.begin, whole.begin}; piece.end < whole.end;) {
        piece = {piece.end, piece.end + std::min(length, whole.end - piece.end)};
        step(piece);
    }
}

/// What follows from the sizes alone.
struct Plan
{
    Plan(Size source, Size stretched, int visibleWidth, Filter filter)
        : columns(source.width, stretched.width, filter),
          rows(source.height, stretched.height, filter),
          columnTaps(std::min(columns.MaxWindow(), kMaxTaps)),
          rowTaps(std::min(rows.MaxWindow(), kMaxTaps)),
          stripWidth(static_cast<int>(
              std::clamp<double>(kStripWidth / columns.Scale(), 1, std::min(visibleWidth, kStripWidth))))
    {
        if (SplitsColumns())
            stripWidth = 1;
        // The line has room for the windows of a strip, and for the last being padded to the longest.
        const int reach = static_cast<int>((stripWidth - 1) * columns.Scale()) + 2;
        lineFloats = 4 * WholeVectors(reach + columnTaps + 1);
        sumFloats = 4 * WholeVectors(stripWidth);
    }

    bool SplitsColumns() const { return columns.MaxWindow() > kMaxTaps; }
    bool SplitsWindows() const { return SplitsColumns() || rows.MaxWindow() > kMaxTaps; }
    bool EnlargesRows() const { return rows.Scale() < 1; }

    ResampleAxis columns;
    ResampleAxis rows;
    int columnTaps;
    int rowTaps;
    int stripWidth;
    int lineFloats;
    int sumFloats;
};

/// The parts of the work memory. Without memory it only adds up their sizes.
class Work
{
    static constexpr std::size_t kAlignment = 64;

    template <class Element>
    Element* Take(int count)
    {
        const std::uintptr_t address = (m_memory + m_used + kAlignment - 1) / kAlignment * kAlignment;
        m_used = address + count * sizeof(Element) - m_memory;
        return reinterpret_cast<Element*>(address);
    }

    std::uintptr_t m_memory;
    std::size_t m_used = 0;

public:
    Work(const Plan& plan, BYTE* memory)
        : m_memory(reinterpret_cast<std::uintptr_t>(memory)),
          rowWeights(Take<float>(plan.rowTaps)),
          columnStarts(Take<int>(WholeVectors(plan.stripWidth))),
          columnWeights(Take<float>(WholeVectors(plan.stripWidth) * plan.columnTaps)),
          line(Take<float>(plan.lineFloats)),
          sums(Take<float>(plan.sumFloats)),
          ring(Take<float>(plan.EnlargesRows() ? kRingLines * plan.sumFloats : 0)),
          totals(Take<double>(plan.SplitsWindows() ? plan.sumFloats : 0))
    {}

    static int SizeFor(const Plan& plan) { return static_cast<int>(Work(plan, nullptr).m_used + kAlignment); }

    float* rowWeights;
    int* columnStarts;
    float* columnWeights;
    float* line;
    float* sums;
    float* ring;    ///< source rows that are stretched across already
    double* totals; ///< of the pieces of split windows
};

class Resampler
{
public:
    Resampler(const Plan& plan, BYTE* work, ConstPixelView source, FourthByte fourthByte)
        : m_plan(plan),
          m_work(plan, work),
          m_source(source),
          m_packing(kernels::PackingOf(source.layout, fourthByte == FourthByte::Kept)),
          m_byAlpha(fourthByte == FourthByte::Weighting && source.layout != Layout::Bgr24)
    {
        std::fill_n(m_work.line, plan.lineFloats, 0.0F); // padding has no weight, but must be a number
    }

    /// Fills `destination` with the stretched picture from (left, top) on.
    void Run(PixelView destination, int left, int top)
    {
        InPieces({left, left + destination.width}, m_plan.stripWidth, [&](Interval strip) {
            BeginStrip(strip);
            const PixelView part = destination.Crop({strip.begin - left, 0, strip.Count(), destination.height});
            for (int y = 0; y < part.height; ++y) {
                if (m_plan.EnlargesRows())
                    SumFromRing(top + y);
                else
                    Sum(m_plan.rows, top + y, m_work.sums);
                m_kernels.storeSums(m_work.sums, m_byAlpha, part.Row(y), m_packing, part.width);
            }
        });
    }

private:
    void BeginStrip(Interval strip)
    {
        m_strip = strip;
        m_ringEnd = 0;
        std::fill_n(m_work.columnStarts, WholeVectors(strip.Count()), 0);
        std::fill_n(m_work.columnWeights, WholeVectors(strip.Count()) * m_plan.columnTaps, 0.0F);
        if (m_plan.SplitsColumns())
            return;

        m_span = {m_plan.columns.Window(strip.begin).begin, m_plan.columns.Window(strip.end - 1).end};
        m_longestWindow = 0;
        for (int x = 0; x < strip.Count(); ++x) {
            const Interval window = m_plan.columns.Window(strip.begin + x);
            m_plan.columns.Weigh(strip.begin + x, window, m_work.columnWeights + x * m_plan.columnTaps);
            m_work.columnStarts[x] = (window.begin - m_span.begin) * BytesPerPixel(m_source.layout);
            m_longestWindow = std::max(m_longestWindow, window.Count());
        }
    }

    /// When enlarging, many rows share a source row, so that is stretched across first, and only once.
    void SumFromRing(int y)
    {
        const ResampleAxis unchanged(m_source.height, m_source.height, Filter::Area);
        const Interval window = m_plan.rows.Window(y);
        const float* lines[kRingLines];
        for (int row = window.begin; row < window.end; ++row) {
            float* slot = m_work.ring + row % kRingLines * m_plan.sumFloats;
            if (row >= m_ringEnd)
                Sum(unchanged, row, slot);
            lines[row - window.begin] = slot;
        }
        m_ringEnd = window.end;
        m_plan.rows.Weigh(y, window, m_work.rowWeights);
        m_kernels.sumLines(lines, m_work.rowWeights, window.Count(), m_strip.Count(), m_work.sums);
    }

    /// The strip's sums for row `y` of the given axis.
    void Sum(const ResampleAxis& rows, int y, float* sums)
    {
        if (m_plan.SplitsWindows())
            return SumInPieces(rows, y, sums);
        const Interval window = rows.Window(y);
        rows.Weigh(y, window, m_work.rowWeights);
        SumWeighed(window, sums);
    }

    void SumInPieces(const ResampleAxis& rows, int y, float* sums)
    {
        const int count = 4 * m_strip.Count();
        std::fill_n(m_work.totals, count, 0.0);
        double shares = 0;
        const auto add = [&](Interval rowPiece, double share) {
            SumWeighed(rowPiece, sums);
            for (int i = 0; i < count; ++i)
                m_work.totals[i] += sums[i] * share;
            shares += share;
        };
        InPieces(rows.Window(y), kMaxTaps, [&](Interval rowPiece) {
            const double rowShare = rows.Weigh(y, rowPiece, m_work.rowWeights);
            if (!m_plan.SplitsColumns())
                return add(rowPiece, rowShare);
            InPieces(m_plan.columns.Window(m_strip.begin), kMaxTaps, [&](Interval columnPiece) {
                m_span = columnPiece;
                m_longestWindow = columnPiece.Count();
                add(rowPiece, rowShare * m_plan.columns.Weigh(m_strip.begin, columnPiece, m_work.columnWeights));
            });
        });
        for (int i = 0; i < count; ++i)
            sums[i] = static_cast<float>(m_work.totals[i] / shares);
    }

    /// Applies the weights that are in the work memory.
    void SumWeighed(Interval rows, float* sums) const
    {
        const ConstPixelView part = m_source.Crop({m_span.begin, rows.begin, m_span.Count(), rows.Count()});
        const kernels::RowTaps rowTaps = {part.data, part.stride, m_work.rowWeights, part.height};
        const kernels::ColumnTaps columnTaps = {m_work.columnStarts, m_work.columnWeights, m_plan.columnTaps,
                                                m_longestWindow, BytesPerPixel(part.layout)};
        m_kernels.sumRows(rowTaps, static_cast<int>(part.RowBytes()), m_byAlpha, m_work.line);
        m_kernels.sumColumns(m_work.line, columnTaps, m_strip.Count(), sums);
    }

    const kernels::Kernels& m_kernels = kernels::Active();
    const Plan& m_plan;
    const Work m_work;
    const ConstPixelView m_source;
    const kernels::Packing m_packing;
    const bool m_byAlpha;

    Interval m_strip; ///< columns of the stretched picture
    Interval m_span;  ///< the source columns under the column weights
    int m_longestWindow = 0;
    int m_ringEnd = 0; ///< the source row after the last one in the ring
};

void Copy(ConstPixelView source, PixelView destination, FourthByte fourthByte)
{
    source.layout = destination.layout;
    if (fourthByte == FourthByte::Kept)
        CopyColours(source, destination);
    else
        Convert(source, destination);
}

} // namespace

bool Resample(ConstPixelView source, PixelView destination, const Rect& placement, Filter filter,
              FourthByte fourthByte) noexcept
{
    const Rect area = destination.Clip(placement);
    if (area.width < 1 || area.height < 1 || source.width < 1 || source.height < 1)
        return true;

    const PixelView visible = destination.Crop(area);
    const int left = area.x - placement.x;
    const int top = area.y - placement.y;
    const Size stretched = {placement.width, placement.height};
    if (stretched == source.GetSize()) {
        Copy(source.Crop({left, top, visible.width, visible.height}), visible, fourthByte);
        return true;
    }

    const Plan plan(source.GetSize(), stretched, visible.width, filter);
    const std::unique_ptr<BYTE[]> work(new (std::nothrow) BYTE[Work::SizeFor(plan)]);
    if (!work)
        return false;
    Resampler(plan, work.get(), source, fourthByte).Run(visible, left, top);
    return true;
}

int ResampleWorkSize(Size source, Size destination, Filter filter) noexcept
{
    return Work::SizeFor(Plan(source, destination, destination.width, filter));
}

void ResampleWith(BYTE* work, ConstPixelView source, PixelView destination, Filter filter,
                  FourthByte fourthByte) noexcept
{
    if (source.GetSize() == destination.GetSize())
        return Copy(source, destination, fourthByte);
    const Plan plan(source.GetSize(), destination.GetSize(), destination.width, filter);
    Resampler(plan, work, source, fourthByte).Run(destination, 0, 0);
}

} // namespace primitives

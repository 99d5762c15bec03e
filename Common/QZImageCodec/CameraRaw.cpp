#include "Common/QZImageCodec/CameraRaw.h"

#include "Common/QZImageCodec/LargeStack.h"
#include "Common/QZImageCodec/RawStream.h"
#include "platform/formats/Decoder.h"
#include "platform/primitives/Convert.h"
#include "platform/primitives/Resample.h"
#include "platform/win32/ForkSafeMutex.h"

#include <alloca.h>
#include <sys/mman.h>

#include <bitset>
#include <climits>
#include <cstring>
#include <shared_mutex>

// Declared here because not every compiler brings the header of the runtime that LibRaw is linked with.
extern "C" int omp_get_max_threads();
extern "C" void omp_set_num_threads(int count);

namespace codec {
namespace {

using namespace formats;
using namespace primitives;

/// Held shared while LibRaw works, and whole by a fork. LibRaw's OpenMP regions take locks of the OpenMP runtime that
/// are the whole process's, the demosaic's critical section among them, and a forked child must not find those held.
constinit platform::ForkSafeSharedMutex g_working{platform::ForkOrder::AcrossLibraryCalls};

/// LibRaw develops in four 16-bit samples a pixel.
constexpr UINT64 kWorkBytesPerPixel = 8;
constexpr unsigned kMaxSensorMegabytes = 1024;
/// Far beyond the best lossy RAW compression.
constexpr UINT64 kMaxPixelsPerByte = 64;

/// Keeps OpenMP on the calling thread for a scope. The setting is the thread's own, and may matter to the host.
class SingleThreaded
{
public:
    SingleThreaded() { omp_set_num_threads(1); }
    SingleThreaded(const SingleThreaded&) = delete;
    ~SingleThreaded() { omp_set_num_threads(m_hostCount); }

private:
    int m_hostCount = omp_get_max_threads();
};

/// Address space held back for a stretch of work that cannot answer its own failure to find memory.
class Headroom
{
public:
    Headroom() = default;
    Headroom(const Headroom&) = delete;
    ~Headroom() { Give(); }

    /// Holds `bytes`, or answers false when the process cannot have them.
    bool Hold(std::size_t bytes)
    {
        Give();
        m_bytes = bytes;
        return HoldAgain();
    }

    /// Holds again what was held last.
    bool HoldAgain()
    {
        if (m_block || m_bytes == 0)
            return true;
        // Mapped as ordinary memory, so that it also counts against a commit limit; it is never touched.
        void* block = mmap(nullptr, m_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        m_block = block == MAP_FAILED ? nullptr : block;
        return m_block != nullptr;
    }

    /// Hands the address space back to the process.
    void Give()
    {
        if (m_block)
            munmap(m_block, m_bytes);
        m_block = nullptr;
    }

private:
    void* m_block = nullptr;
    std::size_t m_bytes = 0;
};

/// Whether AHD, LibRaw's demosaic for Bayer sensors, can develop a sensor of this filter pattern. LibRaw's `FC` reads
/// the pattern as the colours of 8 rows of 2 pixels, 2 bits each, and a sensor of three colours has its second green
/// marked 3 there, which the demosaic takes for 1 again. AHD reads what it has not written of a pattern other than a
/// 2 x 2 cell of a red, a blue and two greens on a diagonal, repeated; a damaged header can give any pattern.
bool AhdDevelops(const libraw_iparams_t& sensor)
{
    constexpr unsigned kRggb = 0x94949494, kBggr = 0x16161616, kGrbg = 0x61616161, kGbrg = 0x49494949;
    const unsigned filters = sensor.filters;
    const unsigned seen = sensor.colors == 3 ? filters & ~((filters & 0x55555555U) << 1) : filters;
    return seen == kRggb || seen == kBggr || seen == kGrbg || seen == kGbrg;
}

/// What LibRaw has written of the locals in which it keeps a colour filter pattern while it reads a directory. At
/// each pattern field it reads up to 16 colour codes and counts the colours among them, and at each plane-colour
/// field up to 4 plane colours; after either it enters the plane colours that it counted in a table from colour to
/// plane, and makes the filters of the table's entries for the 16 codes, taken over and over, for the directory and
/// for the file. It starts a directory with 16 codes that it has not written, the plane colours 0 to 3 and an empty
/// table, so that a plane-colour field without a pattern before it in its directory, or a code that names no plane
/// colour, has it make the filters of what its stack held. Each such field makes them anew, and LibRaw keeps those of
/// one directory, or the file's last, once the file is read; this marks what each field made, and allocates nothing.
///
/// Stack cleared before LibRaw runs would not make those filters the same at every call: the calls before it in the
/// same run, and paths that only a process's first run takes, write that stack, and what they leave differs.
class PatternLocals
{
public:
    /// Where a field of a directory is read.
    struct Place
    {
        int number = 0;         ///< the directory's, from 0, as LibRaw tells it; kUntold in a Panasonic file
        std::uintptr_t frame{}; ///< of the callback, below the frame of LibRaw's reader of the directory
        unsigned begun = 0;     ///< LibRaw's count of the directories that it has begun
    };
    static constexpr int kUntold = -1;

    /// At each field. LibRaw numbers the directories from 0 in the order in which it begins them; it reads a
    /// Hasselblad directory, and those inside it, under the next numbers, and once that has ended begins the next
    /// directory under the first of them again. A field of a directory that was begun before, or whose reader's frame
    /// is not below the one that read the Hasselblad field, comes after that end, when no directory of those numbers
    /// that has a field yet is open: the numbers are each one's own again.
    void Enter(const Place& place)
    {
        const bool open = m_renumbered < kDirectories;
        const bool numbered = place.number != kUntold;
        if (open && ((numbered && place.number < m_renumbered) || place.frame >= m_hasselblad)) {
            for (auto ended = static_cast<std::size_t>(m_renumbered); ended < kDirectories; ++ended)
                m_numbered[ended] = {};
            m_renumbered = INT_MAX;
            ++m_era;
        }
    }

    /// At the Hasselblad field that LibRaw reads, in its one file.
    void Renumber(const Place& place)
    {
        m_renumbered = static_cast<int>(place.begun);
        m_hasselblad = place.frame;
        ++m_era;
    }

    /// At a pattern field of these codes, which LibRaw reads as such.
    void Pattern(const Place& place, std::span<const BYTE> codes)
    {
        Follow(place, [&](Locals& locals) {
            std::ranges::copy(codes, locals.pattern.begin());
            locals.codes = static_cast<BYTE>(codes.size());
            // The colours, of the codes up to 31, until four are seen; three or four of them may be named as such.
            unsigned colours = 0, seen = 0;
            for (std::size_t i = 0; i < codes.size() && colours < 4; ++i) {
                if (codes[i] > 31)
                    continue;
                colours += (seen & 1U << codes[i]) == 0 ? 1 : 0;
                seen |= 1U << codes[i];
            }
            constexpr unsigned kCyanMagentaYellow = 070, kWithGreen = 072;
            if (seen == kCyanMagentaYellow)
                std::ranges::copy(std::array<BYTE, 3>{3, 4, 5}, locals.planeColours.begin());
            if (seen == kWithGreen)
                locals.planeColours = {5, 3, 4, 1};
            return locals.MakeFilters(colours);
        });
    }

    /// At a plane-colour field of `count` colours, of which those read; the others stay as they were.
    void PlaneColours(const Place& place, std::span<const BYTE> read, unsigned count)
    {
        Follow(place, [&](Locals& locals) {
            std::ranges::copy(read, locals.planeColours.begin());
            return locals.MakeFilters(count);
        });
    }

    /// At a field that makes the filters those of a 6 x 6 pattern, for the directory and for the file.
    void SixBySix(const Place& place) { Mark(place, false); }

    /// Whether the file's last filters, of whichever directory, are made of what LibRaw has not written.
    bool LastUnwritten() const { return m_lastUnwritten; }

    /// Whether the filters of the directory of this number, as its last field left them, may be made of what LibRaw
    /// has not written. That of a field in a directory that LibRaw does not number may be any directory's.
    bool Unwritten(int number) const { return m_untoldUnwritten || m_unwritten.at(static_cast<std::size_t>(number)); }

private:
    static constexpr std::size_t kPatternCodes = 16;
    /// LibRaw begins no more directories than this in a file.
    static constexpr int kDirectories = LIBRAW_IFD_MAXCOUNT;
    /// What a damaged file may make of directories that cannot be told apart, before it is given up.
    static constexpr std::size_t kMostStates = 8;
    /// Places of directories' readers; a file has more only after a Hasselblad directory.
    static constexpr std::size_t kMostPlaces = 2 * kDirectories;

    struct Locals
    {
        std::array<BYTE, kPatternCodes> pattern{};
        BYTE codes = 0; ///< written of the pattern; 0 before a pattern field, when 16 are read
        std::array<BYTE, 4> planeColours{0, 1, 2, 3};
        std::bitset<256> planes; ///< the colours that the table has an entry for

        /// Enters the first `colours` plane colours, and answers whether the filters are made of written entries.
        bool MakeFilters(unsigned colours)
        {
            for (unsigned plane = 0; plane < std::min(colours, 4U); ++plane)
                planes.set(planeColours[plane]);
            const auto written = std::span(pattern).first(codes);
            return codes > 0 && std::ranges::all_of(written, [&](BYTE code) { return planes.test(code); });
        }

        bool operator==(const Locals&) const = default;
    };

    /// The states that a directory's locals may be in.
    struct States
    {
        std::array<Locals, kMostStates + 1> all;
        std::size_t count = 0;

        std::span<const Locals> View() const { return std::span(all).first(count); }

        /// Adds a state unless it is there, and refuses the file when there are too many.
        void Add(const Locals& locals)
        {
            if (std::ranges::find(View(), locals) != View().end())
                return;
            if (count == kMostStates)
                throw LIBRAW_EXCEPTION_IO_CORRUPT;
            all.at(count++) = locals;
        }
    };

    /// The states that the directory whose reader's frame lay at a place was left in by its last field.
    struct Placed
    {
        std::uintptr_t frame{};
        unsigned begun = 0;
        unsigned era = 0;
        States states;
    };

    /// Marks whether the filters that a field of a directory made are of what LibRaw has not written.
    void Mark(const Place& place, bool unwritten)
    {
        if (place.number == kUntold)
            m_untoldUnwritten = m_untoldUnwritten || unwritten;
        else
            m_unwritten.at(static_cast<std::size_t>(place.number)) = unwritten;
        m_lastUnwritten = unwritten;
    }

    /// Has each state that the directory's locals may be in go through a field, and marks what the field made of
    /// what LibRaw has not written if one of them would.
    template <class Field>
    void Follow(const Place& place, Field field)
    {
        const std::span<Placed> places = std::span(m_placed).first(m_placedCount);
        const auto placed = std::ranges::find(places, place.frame, &Placed::frame);
        const bool wasPlaced = placed != places.end();
        States& before = m_scratch;
        before = {};
        if (place.number != kUntold && place.number < m_renumbered) {
            // A directory whose number is its own is in the state that its last field left.
            const States& last = m_numbered.at(place.number);
            before.Add(last.count == 0 ? Locals{} : last.View().back());
        } else if (place.number != kUntold) {
            // One whose number another may have had is in a state that one of that number was left in, or new.
            before = m_numbered.at(place.number);
            before.Add(Locals{});
        } else {
            // One that is not told is where a directory whose reader's frame lay at the same place was left; that
            // was the same directory if LibRaw began none in between, and numbers are not given again meanwhile.
            if (wasPlaced)
                before = placed->states;
            const bool same =
                wasPlaced && placed->begun == place.begun && placed->era == m_era && m_renumbered >= kDirectories;
            if (!same)
                before.Add(Locals{});
        }

        States after;
        bool unwritten = false;
        for (Locals locals : before.View()) {
            unwritten = !field(locals) || unwritten;
            after.Add(locals);
        }
        Mark(place, unwritten);
        if (place.number != kUntold)
            m_numbered.at(place.number) = after;
        if (!wasPlaced && m_placedCount == kMostPlaces)
            throw LIBRAW_EXCEPTION_IO_CORRUPT;
        Placed& now = wasPlaced ? *placed : m_placed.at(m_placedCount++);
        now = {place.frame, place.begun, m_era, after};
    }

    std::array<bool, kDirectories> m_unwritten{};
    bool m_untoldUnwritten = false;
    bool m_lastUnwritten = false;
    std::array<States, kDirectories> m_numbered;
    std::array<Placed, kMostPlaces> m_placed;
    std::size_t m_placedCount = 0;
    States m_scratch; ///< of a field, here for its size
    int m_renumbered = INT_MAX;
    std::uintptr_t m_hasselblad{};
    unsigned m_era = 0;
};

/// LibRaw with its OpenMP regions kept from ending the process. An exception cannot leave such a region, so a
/// failed allocation inside one ends the process however the caller is prepared for it. The loops that LibRaw lets a
/// subclass replace run here without a region, which costs nothing with OpenMP on one thread. The other regions are
/// handed the address space that they will allocate, which was held back before LibRaw began.
class GuardedRaw final : public LibRaw
{
public:
    GuardedRaw() { set_progress_handler(OnProgress, this); }

    /// Reads the sensor data through `stream`, as `unpack` does, and answers its code.
    int Unpack(RawStream& stream)
    {
        // The Panasonic decoder fills its bit buffer, which this object keeps, from the file 16 KB at a time, and of a
        // damaged file reads bits of the two bytes after those too.
        std::ranges::fill(tls->pana_data.buf, uchar{0});
        return stream.UnpackIn(*this);
    }

    /// Develops what `unpack` read, as `dcraw_process` does, and answers its code.
    int Process()
    {
        // AHD for the sensors that it is made for, X-Trans's own demosaic, and VNG, which takes any pattern, for the
        // rest, as LibRaw chooses for sensors of four colours.
        const libraw_iparams_t& sensor = imgdata.rawdata.iparams;
        const bool bayer = AhdDevelops(sensor);
        constexpr int kVng = 1;
        imgdata.params.user_qual = bayer || sensor.filters == LIBRAW_XTRANS ? -1 : kVng;
        const bool ahd = bayer && !imgdata.params.half_size;

        // Of these demosaics only AHD runs in a region; there it allocates a tile of 512 x 512 pixels, 26 bytes each,
        // for each thread.
        constexpr std::size_t kAhdTileBytes = 26 * 512 * 512;
        // Covers what OpenMP allocates for a team, the padding by which the heap grows, and LibRaw's guard bytes.
        constexpr std::size_t kRegionBytes = 1 << 20;
        const auto threads = static_cast<std::size_t>(std::max(omp_get_max_threads(), 1));
        if (!m_headroom.Hold(kRegionBytes + (ahd ? threads * kAhdTileBytes : 0)))
            return LIBRAW_UNSUFFICIENT_MEMORY;
        const int code = dcraw_process();
        m_headroom.Give();
        return code;
    }

protected:
    // Nothing but OpenMP allocates in these.
    void copy_bayer(unsigned short black[4], unsigned short* maximum) override
    {
        RunRegion([&] { LibRaw::copy_bayer(black, maximum); });
    }
    void copy_fuji_uncropped(unsigned short black[4], unsigned short* maximum) override
    {
        RunRegion([&] { LibRaw::copy_fuji_uncropped(black, maximum); });
    }

    // The decoders allocate and read in theirs.
    void fuji_decode_loop(const fuji_compressed_params* common, int count, RawOffset* offsets, unsigned* sizes) override
    {
        for (int block = 0; block < count; ++block)
            fuji_decode_strip(common, block, offsets[block], sizes[block]);
    }
    void crxLoadDecodeLoop(void* image, int planes) override
    {
        std::vector<int> codes(static_cast<std::size_t>(std::max(planes, 0)));
        for (int plane = 0; plane < planes; ++plane)
            codes[plane] = crxDecodePlane(image, static_cast<uint32_t>(plane));
        for (const int code : codes)
            if (code != 0)
                derror();
    }
    void crxLoadFinalizeLoopE3(void* image, int height) override
    {
        for (int line = 0; line < height; ++line)
            crxConvertPlaneLineDf(image, line);
    }

private:
    /// Runs a region with the headroom handed to it, and holds the headroom again for the next one.
    template <class Region>
    void RunRegion(Region region)
    {
        m_headroom.Give();
        region();
        if (!m_headroom.HoldAgain())
            throw LIBRAW_EXCEPTION_ALLOC;
    }

    /// Also called from inside the demosaic's region, where it must neither throw nor answer other than 0.
    static int OnProgress(void* self, LibRaw_progress stage, int iteration, int)
    {
        // The end of the last step before the demosaic; no region that allocates follows it.
        if (stage == LIBRAW_PROGRESS_PRE_INTERPOLATE && iteration > 0)
            static_cast<GuardedRaw*>(self)->m_headroom.Give();
        return 0;
    }

    Headroom m_headroom;

public:
    /// Kept beside LibRaw's data, so that following them allocates nothing.
    PatternLocals patterns;

    /// Whether the filters that LibRaw took for the sensor of the file that it has opened may be made of what it has
    /// not written. Those of a DNG are the last of the directory that it develops, or of the first directory when
    /// that one has none and both are of a colour filter, unless its sensor has no filter or two frames; those of
    /// another file are the last that it made, unless a camera's own are set over them.
    bool PatternUnwritten() const
    {
        const unpacker_data_t& unpacker = libraw_internal_data.unpacker_data;
        if (imgdata.idata.dng_version == 0 || unpacker.tiff_samples == 2)
            return patterns.LastUnwritten();
        // It develops the first frame that it lists, as it is not asked for another.
        const unsigned developed = unpacker.dng_frames[0] >> 8 & 0xFF;
        if (developed >= LIBRAW_IFD_MAXCOUNT)
            return true;
        constexpr int kLinearRaw = 34892, kColourFilter = 32803;
        const tiff_ifd_t& raw = tiff_ifd[developed];
        if (raw.phint == kLinearRaw)
            return false;
        const bool first = developed > 0 && raw.phint == kColourFilter && tiff_ifd[0].phint == kColourFilter &&
                           raw.t_filters == 0 && tiff_ifd[0].t_filters != 0;
        return patterns.Unwritten(first ? 0 : static_cast<int>(developed));
    }
};

/// Makes a call of LibRaw's, whose own exceptions do not always end as an error code.
template <class Call>
void Run(Call call)
{
    const int code = CatchAs<int>(LIBRAW_DATA_ERROR, call);
    Require(code != LIBRAW_UNSUFFICIENT_MEMORY && code != LIBRAW_TOO_BIG, Status::OutOfMemory);
    Require(code != LIBRAW_FILE_UNSUPPORTED, Status::UnknownFormat);
    Require(code == LIBRAW_SUCCESS);
}

/// Widens rows that begin with one byte a pixel to three.
void SpreadGrey(PixelView pixels)
{
    for (int y = 0; y < pixels.height; ++y) {
        BYTE* row = pixels.Row(y);
        for (int x = pixels.width - 1; x >= 0; --x)
            std::fill_n(row + x * 3, 3, BYTE{row[x]});
    }
}

/// An opened file, good for one of its two operations.
class RawFile
{
public:
    RawFile(const Input& file, RawScale scale) : m_stream(file)
    {
        m_raw->set_dataerror_handler([](void*, const char*, int) {}, nullptr);
        m_raw->set_memerror_handler([](void*, const char*, const char*) {}, nullptr);
        m_raw->set_exifparser_handler(InspectField, this);
        libraw_output_params_t& settings = m_raw->imgdata.params;
        settings.use_camera_wb = 1;
        settings.half_size = scale == RawScale::Half;
        settings.user_flip = 0;
        settings.max_raw_memory_mb = kMaxSensorMegabytes;
        Run([&] { return m_stream.OpenIn(*m_raw); });
        Require(!m_raw->PatternUnwritten());

        const libraw_image_sizes_t& sizes = m_raw->imgdata.sizes;
        const UINT64 count = UINT64{std::max(sizes.raw_width, sizes.width)} * std::max(sizes.raw_height, sizes.height);
        Require(platform::BlockSize(count, kWorkBytesPerPixel).has_value(), Status::OutOfMemory);
        RequirePlausible(count, kMaxPixelsPerByte, file);
    }

    RawHeader Describe()
    {
        constexpr int kOrientationByFlip[] = {1, 2, 4, 3, 5, 8, 6, 7};
        const libraw_data_t& data = m_raw->imgdata;
        const int flip = data.sizes.flip;
        const int degrees = (flip % 360 + 360) % 360; // some makers' files give an angle instead
        RawHeader header;
        header.orientation = degrees == 90 ? 6 : degrees == 180 ? 3 : degrees == 270 ? 8 : kOrientationByFlip[flip & 7];
        header.channels = data.idata.colors == 1 ? 1 : 3;
        header.previewOffset = m_raw->get_internal_data_pointer()->internal_data.toffset;
        header.previewSize = data.thumbnail.tlength;
        header.fields = std::move(m_fields);
        Run([&] { return m_raw->adjust_sizes_info_only(); });
        header.size = CheckedSize(data.sizes.iwidth, data.sizes.iheight);
        return header;
    }

    Picture Develop()
    {
        const SingleThreaded singleThreaded;
        Run([&] { return m_raw->Unpack(m_stream); });
        Run([&] { return m_raw->Process(); });

        Size size;
        int channels = 0;
        int bits = 0;
        m_raw->get_mem_image_format(&size.width, &size.height, &channels, &bits);
        Require((channels == 1 || channels == 3) && bits == 8);
        Picture picture = Picture::Allocate(size, Layout::Bgr24);
        Require(static_cast<bool>(picture), Status::OutOfMemory);
        Run([&] { return m_raw->copy_mem_image(picture.View().data, static_cast<int>(picture.View().stride), TRUE); });
        if (channels == 1)
            SpreadGrey(picture.View());
        return picture;
    }

private:
    /// Called before LibRaw reads a field, with the stream at its value. The high bits of `id` tell the directory.
    static void InspectField(void* self, int id, int type, int count, unsigned, void*, RawOffset)
    {
        RawFile& file = *static_cast<RawFile*>(self);
        const auto tag = static_cast<WORD>(id);

        // At a pattern field and a plane-colour field, LibRaw asks whether the file's filters are those of a 6 x 6
        // pattern before it reads the field, which makes them anew. Where the last were made of what it has not
        // written, it is given filters that are not, for that question.
        constexpr WORD kTagPattern = 0x828E, kTagKodakPattern = 0xFD09, kTagPlaneColours = 0xC616;
        libraw_iparams_t& names = file.m_raw->imgdata.idata;
        if ((tag == kTagPattern || tag == kTagPlaneColours) && file.m_raw->patterns.LastUnwritten())
            names.filters = UINT_MAX;

        // LibRaw 0.20 overruns its memory on a 6 x 6 filter pattern that the file has not announced as one.
        const bool announced = tag == kTagPattern && names.filters == LIBRAW_XTRANS;
        const bool pattern = (tag == kTagPattern || tag == kTagKodakPattern) && !announced;
        if (pattern && count == 6 * 6)
            throw LIBRAW_EXCEPTION_IO_CORRUPT;
        // Of another it reads up to 16 bytes, and makes the filters of what it did not read too: of its stack.
        constexpr UINT64 kMaxPatternBytes = 16;
        const UINT64 patternBytes = std::min<UINT64>(static_cast<DWORD>(count), kMaxPatternBytes);
        if (pattern && file.m_stream.tell() + static_cast<RawOffset>(patternBytes) > file.m_stream.size())
            throw LIBRAW_EXCEPTION_IO_CORRUPT;
        file.FollowPattern(id, tag, count, reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)));

        // It reads a camera's model as a line of up to 63 characters, whatever the field's type and count, and ends
        // the process when it adds to a long one in its buffer of 64, as it does to a Hasselblad's. Make and model
        // may come in either order.
        constexpr WORD kTagMake = 0x010F, kTagModel = 0x0110, kTagUniqueModel = 0xC614, kTagLocalizedModel = 0xC615;
        constexpr std::size_t kLongestModel = 59;
        if (tag == kTagModel || tag == kTagUniqueModel || tag == kTagLocalizedModel) {
            const std::string model = file.Line();
            if (model.size() > kLongestModel && (NamesHasselblad(Text(names.make)) || NamesHasselblad(model)))
                throw LIBRAW_EXCEPTION_IO_CORRUPT;
        }
        if (tag == kTagMake && NamesHasselblad(file.Line()) && Text(names.model).size() > kLongestModel)
            throw LIBRAW_EXCEPTION_IO_CORRUPT;

        const TiffEntry field{tag, static_cast<WORD>(type), static_cast<UINT64>(file.m_stream.tell()),
                              UINT64{static_cast<DWORD>(count)} * ElementSize(type)};
        if (field.size > kTiffInlineSize && field.offset + field.size <= static_cast<UINT64>(file.m_stream.size()))
            file.m_fields.push_back(field);
    }

    /// Follows what LibRaw's reader of a directory writes of its pattern, and refuses a field that would have it make
    /// the filters of what it has not written. `frame` is that of the callback.
    void FollowPattern(int id, WORD tag, int count, std::uintptr_t frame)
    {
        // That reader tells the directory's number, from 1, in the high bits, except in a Panasonic file.
        constexpr int kPanasonicDirectory = 0x30000, kDirectoryShift = 20;
        const bool panasonic = (id & ~0xFFFF) == kPanasonicDirectory;
        if (id >> kDirectoryShift == 0 && !panasonic)
            return;
        const libraw_internal_data_t& inside = *m_raw->get_internal_data_pointer();
        const PatternLocals::Place place{panasonic ? PatternLocals::kUntold : (id >> kDirectoryShift) - 1, frame,
                                         inside.identify_data.tiff_nifds};
        m_raw->patterns.Enter(place);

        constexpr WORD kTagPattern = 0x828E, kTagKodakPattern = 0xFD09, kTagPlaneColours = 0xC616;
        constexpr WORD kTagDimensions = 0x828D, kTagHasselblad = 0xC51B;
        const auto values = static_cast<DWORD>(count);
        const bool xtrans = m_raw->imgdata.idata.filters == LIBRAW_XTRANS;
        if ((tag == kTagKodakPattern || (tag == kTagPattern && !xtrans)) && values > 0) {
            std::array<BYTE, 16> codes{};
            const auto wanted = std::span(codes).first(std::min<DWORD>(values, codes.size()));
            const std::span<const BYTE> read = Peek(wanted);
            if (read.size() != wanted.size())
                throw LIBRAW_EXCEPTION_IO_CORRUPT;
            m_raw->patterns.Pattern(place, read);
        } else if (tag == kTagPlaneColours && !xtrans) {
            std::array<BYTE, 4> colours{};
            const DWORD planes = std::min<DWORD>(values, colours.size());
            m_raw->patterns.PlaneColours(place, Peek(std::span(colours).first(planes)), planes);
        } else if (tag == kTagDimensions) {
            // Two numbers in the file's byte order, whatever the field's type and count; a short read leaves 0xFF.
            std::array<BYTE, 4> bytes{0xFF, 0xFF, 0xFF, 0xFF};
            Peek(bytes);
            const bool intel = inside.unpacker_data.order == 0x4949;
            const auto number = [&](std::size_t at) {
                return intel ? bytes[at] | bytes[at + 1] << 8 : bytes[at] << 8 | bytes[at + 1];
            };
            if (number(0) == 6 && number(2) == 6)
                m_raw->patterns.SixBySix(place);
        } else if (tag == kTagHasselblad && inside.unpacker_data.hasselblad_parser_flag == 0) {
            m_raw->patterns.Renumber(place);
        }
    }

    /// Fills `bytes` from the stream's position as LibRaw reads them, and answers those that it read; the position
    /// stays.
    std::span<const BYTE> Peek(std::span<BYTE> bytes)
    {
        const RawOffset start = m_stream.tell();
        const int read = m_stream.read(bytes.data(), 1, bytes.size());
        m_stream.seek(start, SEEK_SET);
        return bytes.first(static_cast<std::size_t>(std::clamp(read, 0, static_cast<int>(bytes.size()))));
    }

    /// The line at the stream's position, its end included, of up to 63 characters, as LibRaw reads it; the position
    /// stays.
    std::string Line()
    {
        const RawOffset start = m_stream.tell();
        std::array<char, 63> text{};
        const int read = m_stream.read(text.data(), 1, text.size());
        m_stream.seek(start, SEEK_SET);
        const auto end = text.begin() + std::max(read, 0);
        const auto newline = std::find(text.begin(), end, '\n');
        return {text.begin(), std::find(text.begin(), newline == end ? end : newline + 1, '\0')};
    }

    /// A text of LibRaw's, which may fill its buffer.
    template <std::size_t Size>
    static std::string_view Text(const char (&buffer)[Size])
    {
        return {buffer, strnlen(buffer, Size)};
    }

    static bool NamesHasselblad(std::string_view name)
    {
        std::string lower(name);
        std::ranges::transform(lower, lower.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
        return lower.find("hasselblad") != std::string::npos;
    }

    RawStream m_stream;
    std::vector<TiffEntry> m_fields;
    std::unique_ptr<GuardedRaw> m_raw = std::make_unique<GuardedRaw>(); ///< hundreds of kilobytes
};

/// Clears the stack below the caller's frame, where LibRaw's reader of a directory runs. That reader reads locals that
/// it has not written, as a colour matrix of four colours of which the file gives three; cleared, they hold the same
/// at each call, whatever ran on that stack before. It runs within 31 KB below when nested in all of the ten
/// directories that LibRaw reads, and some 10 KB deeper under the 31 levels of boxes that it allows a CR3 file;
/// clearing 256 KB cost a small DNG's `Load` a fifteenth of its time.
[[gnu::noinline]] void ClearStackBelow()
{
    constexpr std::size_t kBytes = 64 << 10;
    explicit_bzero(alloca(kBytes), kBytes);
}

} // namespace

// LibRaw keeps 12 KB of stack in the frame that identifies a file, 16 KB more for a Canon file, and 1.7 KB for each
// directory that it finds in another, so it runs where there is room for that. It runs under `g_working`.

RawHeader ReadRawHeader(const Input& file, RawScale scale)
{
    RawHeader header;
    const std::shared_lock working(g_working);
    OnLargeStack([&] {
        ClearStackBelow();
        header = RawFile(file, scale).Describe();
    });
    return header;
}

void DevelopRaw(const Input& file, RawScale scale, PixelView destination)
{
    Picture picture;
    {
        const std::shared_lock working(g_working);
        OnLargeStack([&] {
            ClearStackBelow();
            picture = RawFile(file, scale).Develop();
        });
    }

    // For turned sensors and oblong pixels, LibRaw's forecast can be a little off.
    if (picture.View().GetSize() != destination.GetSize()) {
        Picture fitted = Picture::Allocate(destination.GetSize(), Layout::Bgr24);
        Require(fitted && Resample(picture.View(), fitted.View(), Filter::Cubic, FourthByte::Resampled),
                Status::OutOfMemory);
        picture = std::move(fitted);
    }
    Convert(picture.View(), destination);
}

} // namespace codec

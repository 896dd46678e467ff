// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/formats/Zip.h"

#include "core/records/StoreError.h"
#include "core/util/Utf8.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace brivane {
namespace {

constexpr std::uint64_t kNoZip64 = 1ull << 32;  // sizes and offsets must stay below this
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::uint16_t kVersionNeeded = 20;
constexpr std::uint16_t kVersionMadeBy = 0x0314;  // Unix, 2.0
constexpr std::uint16_t kFlagUtf8 = 0x0800;
// External attributes carry st_mode in their upper 16 bits, where members() reads the file type
// back: a regular file with mode 0600.
constexpr std::uint32_t kRegularFile0600 = 0x81800000;
constexpr std::uint16_t kUnixHost = 3;
constexpr std::uint32_t kFileTypeMask = 0170000;
constexpr std::uint32_t kSymbolicLink = 0120000;
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;

// Messages the user sees. members() uses kNotZip when no end record is found, and kDamaged for any
// inconsistent header, size or checksum.
const char* const kNotZip = "The file isn't a valid workspace file.";
const char* const kDamaged = "The workspace file is damaged.";
const char* const kUnsupported = "The workspace file uses an unsupported compression.";
const char* const kTooLarge = "The workspace file would be too large to write.";

// zlib counts in uInt; feed it slices no larger than that.
constexpr std::size_t kZlibChunk = UINT_MAX;

// put16 and put32 append little-endian, lowest byte first, as every ZIP field is stored;
// put16(0x0314) appends 0x14 then 0x03.
void put16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

void put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Callers check the range first; these never look past `bytes`.
std::uint16_t get16(std::string_view bytes, std::uint64_t at) {
    auto b = [&](std::uint64_t i) { return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[i])); };
    return static_cast<std::uint16_t>(b(at) | (b(at + 1) << 8));
}

std::uint32_t get32(std::string_view bytes, std::uint64_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::uint64_t>(i)]);
    return v;
}

// Written as at <= size and length <= size - at, so the check never computes at + length, which
// could wrap around.
bool fits(std::string_view bytes, std::uint64_t at, std::uint64_t length) {
    return at <= bytes.size() && length <= bytes.size() - at;
}

constexpr std::uint32_t kLocalSignature = 0x04034B50;
constexpr std::uint32_t kCentralSignature = 0x02014B50;
constexpr std::uint32_t kEndSignature = 0x06054B50;

// Guards every 32-bit size and offset field: reaching 4 GiB throws kTooLarge instead of writing a
// cut-off value.
void checkBelowZip64(std::uint64_t value) {
    if (value >= kNoZip64) throw StoreError(kTooLarge);
}

}  // namespace

// Standard CRC-32 started from 0. crc32_z takes a size_t length, so the input needs no slicing.
std::uint32_t Zip::crc32(std::string_view bytes) {
    return static_cast<std::uint32_t>(
        ::crc32_z(0L, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

// Raw DEFLATE (window bits -15: no zlib header or trailer), as ZIP entries carry it. Empty input
// or a zlib failure gives nothing, which archive() treats as "store uncompressed".
std::optional<std::string> Zip::deflate(std::string_view bytes) {
    if (bytes.empty()) return std::nullopt;
    z_stream zs{};
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return std::nullopt;
    }
    std::string out;
    // Starts with deflateBound's worst case, capped at one zlib slice, so a single buffer usually
    // suffices.
    out.resize(std::min<std::size_t>(deflateBound(&zs, static_cast<uLong>(bytes.size())), kZlibChunk));
    std::size_t inDone = 0;
    int ret = Z_OK;
    while (ret == Z_OK) {
        // Input is refilled only once zlib has consumed all of it, in slices of at most UINT_MAX
        // bytes.
        if (zs.avail_in == 0 && inDone < bytes.size()) {
            std::size_t chunk = std::min(bytes.size() - inDone, kZlibChunk);
            zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + inDone));
            zs.avail_in = static_cast<uInt>(chunk);
            inDone += chunk;
        }
        if (zs.avail_out == 0) {
            std::size_t used = static_cast<std::size_t>(zs.total_out);
            // When output has filled the whole buffer, the buffer doubles (growing by at most one
            // slice). avail_out then covers the room past what is already written.
            if (used == out.size()) out.resize(out.size() + std::min<std::size_t>(out.size(), kZlibChunk));
            zs.next_out = reinterpret_cast<Bytef*>(out.data() + used);
            zs.avail_out = static_cast<uInt>(std::min(out.size() - used, kZlibChunk));
        }
        // Z_FINISH is passed once the last slice has been handed over. The loop ends on
        // Z_STREAM_END or on any error.
        ret = ::deflate(&zs, inDone == bytes.size() ? Z_FINISH : Z_NO_FLUSH);
        if (ret == Z_BUF_ERROR) ret = Z_OK;  // only means "give me room", handled above
    }
    std::size_t produced = static_cast<std::size_t>(zs.total_out);
    deflateEnd(&zs);
    // total_out is read before deflateEnd releases the stream; out is then cut to the bytes
    // produced.
    if (ret != Z_STREAM_END) return std::nullopt;
    out.resize(produced);
    return out;
}

// A claimed size of zero gives an empty string without reading the input.
std::optional<std::string> Zip::inflate(std::string_view bytes, std::size_t size) {
    if (size == 0) return std::string();
    z_stream zs{};
    if (inflateInit2(&zs, -15) != Z_OK) return std::nullopt;
    // The claimed size is the archive's word: memory grows only as output actually comes, in
    // steps that double, and one byte past `size` is enough to see a stream that runs longer.
    constexpr std::size_t kFirstStep = 64 * 1024;
    std::string out;
    std::size_t inDone = 0;
    bool ended = false;
    for (;;) {
        if (zs.avail_in == 0 && inDone < bytes.size()) {
            std::size_t chunk = std::min(bytes.size() - inDone, kZlibChunk);
            zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + inDone));
            zs.avail_in = static_cast<uInt>(chunk);
            inDone += chunk;
        }
        if (zs.avail_out == 0) {
            const std::size_t used = static_cast<std::size_t>(zs.total_out);
            if (used > size) break;
            // The buffer grows to 64 KiB first, then doubles, never past size + 1. For size 100 it
            // is 101 bytes: a stream yielding a 101st byte fills it, the next pass sees used >
            // size and stops without Z_STREAM_END, and nothing is returned.
            const std::size_t grown = std::min(std::max(kFirstStep, 2 * out.size()), size + 1);
            out.resize(grown);
            const std::size_t room = std::min(out.size() - used, kZlibChunk);
            zs.next_out = reinterpret_cast<Bytef*>(out.data() + used);
            zs.avail_out = static_cast<uInt>(room);
        }
        int ret = ::inflate(&zs, Z_NO_FLUSH);
        if (ret == Z_STREAM_END) {
            ended = true;
            break;
        }
        if (ret != Z_OK) break;  // corrupt, or input ran out before the end of the stream
    }
    // Success needs both the end of the stream and exactly `size` bytes, so a stream ending early
    // (say 90 of 100) fails too.
    const bool exact = ended && zs.total_out == size;
    inflateEnd(&zs);
    if (!exact) return std::nullopt;
    out.resize(size);
    return out;
}

// Converts in the local time zone. Years before 1980, the first a DOS date holds, are raised to
// 1980.
std::pair<std::uint16_t, std::uint16_t> Zip::dosDateTime(std::time_t when) {
    std::tm tm{};
    localtime_r(&when, &tm);
    int year = tm.tm_year + 1900;
    if (year < 1980) year = 1980;
    if (year > 2107) {
        // The field has seven bits of years; past that, the last moment it can hold.
        year = 2107;
        tm.tm_mon = 11;
        tm.tm_mday = 31;
        tm.tm_hour = 23;
        tm.tm_min = 59;
        tm.tm_sec = 58;
    }
    int seconds = std::min(tm.tm_sec, 59);  // a leap second still fits the two-second grid
    // Hours sit in bits 11-15, minutes in 5-10, halved seconds in 0-4: 14:30:45 gives 14*2048 +
    // 30*32 + 22 = 29654.
    auto time = static_cast<std::uint16_t>(tm.tm_hour * 2048 + tm.tm_min * 32 + seconds / 2);
    // Day sits in bits 0-4, month 1-12 in bits 5-8, years since 1980 in bits 9-15; 1980 + 127 =
    // 2107 is the last year.
    auto date = static_cast<std::uint16_t>(tm.tm_mday + (tm.tm_mon + 1) * 32 + (year - 1980) * 512);
    return {time, date};
}

// Stamps every entry with the current local time.
std::string Zip::archive(const std::vector<Entry>& entries) { return archive(entries, dosDateTime(std::time(nullptr))); }

// Writes each local header and payload, then the central directory pointing back at the recorded
// offsets, then the end record. More than 65535 entries, or a name longer than 65535 bytes,
// throws, since those fields are 16 bits.
std::string Zip::archive(const std::vector<Entry>& entries, std::pair<std::uint16_t, std::uint16_t> dosTime) {
    if (entries.size() > 0xFFFF) throw StoreError("The workspace file would have too many entries.");
    const auto [time, date] = dosTime;

    struct Written {
        std::uint16_t method;
        std::uint32_t crc;
        std::uint32_t storedSize;
        std::uint32_t size;
        std::uint32_t offset;
    };
    std::vector<Written> written;
    written.reserve(entries.size());
    std::string out;

    for (const Entry& entry : entries) {
        if (entry.name.size() > 0xFFFF) throw StoreError("A name in the workspace file is too long.");
        // Both the entry's size and its offset must fit 32 bits before anything for it is written.
        checkBelowZip64(entry.data.size());
        checkBelowZip64(out.size());

        std::optional<std::string> packed;
        if (entry.compress) {
            packed = deflate(entry.data);
            // Compressed data is kept only when strictly smaller than the original; otherwise, or
            // when deflate gave nothing, the entry is stored.
            if (packed && packed->size() >= entry.data.size()) packed.reset();
        }
        const std::string& payload = packed ? *packed : entry.data;
        // The CRC is of the uncompressed data, which is what members() checks after inflating.
        Written w{packed ? kDeflated : kStored, crc32(entry.data), static_cast<std::uint32_t>(payload.size()),
                  static_cast<std::uint32_t>(entry.data.size()), static_cast<std::uint32_t>(out.size())};
        written.push_back(w);

        put32(out, kLocalSignature);
        put16(out, kVersionNeeded);
        put16(out, kFlagUtf8);
        put16(out, w.method);
        put16(out, time);
        put16(out, date);
        put32(out, w.crc);
        put32(out, w.storedSize);
        put32(out, w.size);
        put16(out, static_cast<std::uint16_t>(entry.name.size()));
        put16(out, 0);
        out += entry.name;
        out += payload;
    }

    std::uint64_t centralOffset = out.size();
    checkBelowZip64(centralOffset);
    // Each central entry repeats its local fields and adds attributes and its local header's
    // offset, in the same order as `entries`.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Written& w = written[i];
        put32(out, kCentralSignature);
        put16(out, kVersionMadeBy);
        put16(out, kVersionNeeded);
        put16(out, kFlagUtf8);
        put16(out, w.method);
        put16(out, time);
        put16(out, date);
        put32(out, w.crc);
        put32(out, w.storedSize);
        put32(out, w.size);
        put16(out, static_cast<std::uint16_t>(entries[i].name.size()));
        put16(out, 0);  // extra
        put16(out, 0);  // comment
        put16(out, 0);  // disk
        put16(out, 0);  // internal attributes
        put32(out, kRegularFile0600);
        put32(out, w.offset);
        out += entries[i].name;
    }
    std::uint64_t centralSize = out.size() - centralOffset;
    checkBelowZip64(centralSize);

    // End record: both disk numbers 0, the entry count on this disk and in total, the directory's
    // size and offset, and an empty comment.
    put32(out, kEndSignature);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint16_t>(entries.size()));
    put16(out, static_cast<std::uint16_t>(entries.size()));
    put32(out, static_cast<std::uint32_t>(centralSize));
    put32(out, static_cast<std::uint32_t>(centralOffset));
    put16(out, 0);
    return out;
}

// Built on members(); assigning into the map makes a later duplicate name replace an earlier one.
std::map<std::string, std::string> Zip::extract(std::string_view bytes) {
    std::map<std::string, std::string> result;
    for (Member& member : members(bytes)) result[std::move(member.name)] = std::move(member.data);
    return result;
}

std::vector<Zip::Member> Zip::members(std::string_view bytes) {
    const std::uint64_t n = bytes.size();
    if (n < kEndRecordSize) throw StoreError(kNotZip);

    // The end record sits before a comment of at most 65535 bytes.
    std::uint64_t lowest = n > kEndRecordSize + 0xFFFF ? n - kEndRecordSize - 0xFFFF : 0;
    std::optional<std::uint64_t> end;
    // Scans backwards from the last place a 22-byte record can start, so the signature nearest the
    // end wins. For 100 bytes, the search runs from 78 down to 0.
    for (std::uint64_t at = n - kEndRecordSize + 1; at-- > lowest;) {
        if (get32(bytes, at) == kEndSignature) {
            end = at;
            break;
        }
    }
    if (!end) throw StoreError(kNotZip);

    // The entry count and central directory offset come from the end record; each header they lead
    // to is range-checked before it is read.
    std::uint16_t count = get16(bytes, *end + 10);
    std::uint64_t at = get32(bytes, *end + 16);
    std::vector<Member> result;
    std::uint64_t total = 0;

    for (std::uint16_t index = 0; index < count; ++index) {
        if (!fits(bytes, at, kCentralHeaderSize) || get32(bytes, at) != kCentralSignature) {
            throw StoreError(kDamaged);
        }
        // These fields are at fixed offsets inside the 46-byte central header that fits()
        // confirmed above.
        const std::uint16_t madeBy = get16(bytes, at + 4);
        std::uint16_t method = get16(bytes, at + 10);
        std::uint32_t crc = get32(bytes, at + 16);
        std::uint64_t storedSize = get32(bytes, at + 20);
        std::uint64_t size = get32(bytes, at + 24);
        std::uint64_t nameLength = get16(bytes, at + 28);
        std::uint64_t extraLength = get16(bytes, at + 30);
        std::uint64_t commentLength = get16(bytes, at + 32);
        const std::uint32_t external = get32(bytes, at + 38);
        std::uint64_t localOffset = get32(bytes, at + 42);
        if (!fits(bytes, at + kCentralHeaderSize, nameLength)) throw StoreError(kDamaged);
        // Names come from untrusted archives: kept as valid UTF-8.
        std::string name = sanitizeUtf8(bytes.substr(at + kCentralHeaderSize, nameLength));

        if (!fits(bytes, localOffset, kLocalHeaderSize) || get32(bytes, localOffset) != kLocalSignature) {
            throw StoreError(kDamaged);
        }
        // The payload follows the local header's own name and extra lengths, which may differ from
        // the central ones, so they are read at offsets 26 and 28 there.
        std::uint64_t payloadStart =
            localOffset + kLocalHeaderSize + get16(bytes, localOffset + 26) + get16(bytes, localOffset + 28);
        if (!fits(bytes, payloadStart, storedSize)) throw StoreError(kDamaged);
        std::string_view payload = bytes.substr(payloadStart, storedSize);

        if (method != kStored && method != kDeflated) throw StoreError(kUnsupported);
        // Sizes are the archive's claim; check them before anything is allocated.
        if (size > kMaxUncompressed || total + size > kMaxUncompressed) throw StoreError(kDamaged);
        total += size;

        std::string content;
        if (method == kStored) {
            if (storedSize != size) throw StoreError(kDamaged);
            content.assign(payload);
        } else if (method == kDeflated) {
            // inflate() only accepts a stream that produces exactly the claimed size.
            auto inflated = inflate(payload, static_cast<std::size_t>(size));
            if (!inflated) throw StoreError(kDamaged);
            content = std::move(*inflated);
        } else {
            throw StoreError(kUnsupported);
        }
        // The checksum covers the uncompressed bytes for both methods.
        if (crc32(content) != crc) throw StoreError(kDamaged);
        // Only a Unix archiver's attributes carry a file type (the upper half: st_mode).
        const bool link = (madeBy >> 8) == kUnixHost && ((external >> 16) & kFileTypeMask) == kSymbolicLink;
        result.push_back({std::move(name), std::move(content), link});

        // The next central header follows this one's name, extra field and comment.
        at += kCentralHeaderSize + nameLength + extraLength + commentLength;
    }
    return result;
}

}  // namespace brivane

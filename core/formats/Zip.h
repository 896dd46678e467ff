// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A small in-memory ZIP writer and reader (stored and DEFLATE entries, no ZIP64), enough for the
// workspace package and the web client modules. Everything read from an archive is untrusted.
#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brivane {

class Zip {
public:
    struct Entry {
        std::string name;   // path inside the archive, UTF-8
        std::string data;   // uncompressed bytes
        bool compress = false;  // DEFLATE may be used
    };

    // Largest uncompressed size accepted for one entry and for a whole archive.
    static constexpr std::uint64_t kMaxUncompressed = 256ull * 1024 * 1024;

    // One entry as read, in the archive's order.
    struct Member {
        std::string name;
        std::string data;
        bool link = false;  // a symbolic link recorded by a Unix archiver
    };

    static std::string archive(const std::vector<Entry>& entries);
    // The same bytes for the same entries: every entry carries the given DOS time and date.
    static std::string archive(const std::vector<Entry>& entries, std::pair<std::uint16_t, std::uint16_t> dosTime);
    // Entry name → bytes; a later entry with the same name wins. Throws StoreError.
    static std::map<std::string, std::string> extract(std::string_view bytes);
    // Every entry in the central directory's order, duplicates included. Throws StoreError.
    static std::vector<Member> members(std::string_view bytes);

    static std::uint32_t crc32(std::string_view bytes);
    static std::optional<std::string> deflate(std::string_view bytes);
    // Exactly `size` bytes, or none when the stream does not end there.
    static std::optional<std::string> inflate(std::string_view bytes, std::size_t size);
    // DOS (time, date) of a moment in the local time zone.
    static std::pair<std::uint16_t, std::uint16_t> dosDateTime(std::time_t when);
};

}  // namespace brivane

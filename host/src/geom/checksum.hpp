// The checksum of a body's stored bytes (not installed).
#pragma once

#include <cstdint>
#include <string_view>

namespace host::geom::detail {

// zlib's CRC-32 of the bytes (the same polynomial and framing).
std::uint32_t crc32(std::string_view bytes);

}  // namespace host::geom::detail

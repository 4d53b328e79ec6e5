#pragma once

#include <cstddef>
#include <cstdint>

// CRC-32 of IEEE 802.3 (reflected polynomial EDB88320, register inverted before and after), as
// zlib computes it. Crc is the value of the data before Buffer (0 to start); a missing buffer
// gives 0.
std::uint32_t CRC32(std::uint32_t Crc, const void* Buffer, std::size_t Length);

#include "infrastructure/cipher/crc.h"

#include <climits>
#include <zlib.h>

std::uint32_t CRC32(std::uint32_t Crc, const void* Buffer, std::size_t Length)
{
    if (!Buffer)
        return 0;
    auto bytes = static_cast<const Bytef*>(Buffer);
    uLong value = Crc;
    // zlib takes lengths of at most UINT_MAX at a time.
    while (Length > 0) {
        const uInt piece = Length > UINT_MAX ? UINT_MAX : uInt(Length);
        value = crc32(value, bytes, piece);
        bytes += piece;
        Length -= piece;
    }
    return std::uint32_t(value);
}

/*
 * Reads the tag and length bytes in front of a BER element and checks that its content fits the
 * data at hand.
 */
#include "ber_element.h"

bool ReadElement(const std::string &data, size_t at, size_t end, size_t &header, size_t &length)
{
    if (at + 2 > end)
        return false;
    const unsigned char first = static_cast<unsigned char>(data[at + 1]);
    header = 2;
    length = first;
    if (first & 0x80) {
        const size_t bytes = first & 0x7f;
        if (bytes == 0 || bytes > 4 || at + 2 + bytes > end)
            return false;
        length = 0;
        for (size_t i = 0; i < bytes; ++i)
            length = (length << 8) | static_cast<unsigned char>(data[at + 2 + i]);
        header += bytes;
    }
    // The checks above keep at + header within `end`, so this cannot wrap. Bytes 30 81 80 give
    // header 3 and length 128.
    return length <= end - at - header;
}

size_t CompleteMessage(const std::string &data)
{
    size_t header, length;
    return ReadElement(data, 0, data.size(), header, length) ? header + length : 0;
}

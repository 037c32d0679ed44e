#ifndef GLSLPAD_TESTPNG_H
#define GLSLPAD_TESTPNG_H

// A PNG written byte by byte: small on disk, huge once decoded, so that a test can tell whether a
// reader decoded it.

#include <QByteArray>

#include <array>
#include <sys/resource.h>

namespace testsupport {

inline quint32 crc32Of(const QByteArray& bytes)
{
    static const auto table = [] {
        std::array<quint32, 256> entries{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes)
        crc = table[(crc ^ quint8(byte)) & 0xff] ^ (crc >> 8);
    return crc ^ 0xffffffffu;
}

inline QByteArray bigEndian(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(value >> (24 - 8 * i));
    return bytes;
}

// Deflate's bit order: fields from the lowest bit up, Huffman codes from their highest bit.
class BitWriter
{
public:
    void field(quint32 value, int bits)
    {
        for (int i = 0; i < bits; ++i)
            bit((value >> i) & 1);
    }
    void code(quint32 value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i)
            bit((value >> i) & 1);
    }
    QByteArray finish()
    {
        if (used > 0)
            bytes.append(char(current));
        return bytes;
    }

private:
    void bit(quint32 value)
    {
        current |= value << used;
        if (++used == 8) {
            bytes.append(char(current));
            current = 0;
            used = 0;
        }
    }
    QByteArray bytes;
    quint32 current = 0;
    int used = 0;
};

// A zlib stream of `count` zero bytes: one literal, then copies of 258 bytes at distance 1, in
// deflate's fixed codes.
inline QByteArray zlibZeros(qint64 count)
{
    BitWriter bits;
    bits.field(1, 1); // the last block
    bits.field(1, 2); // fixed codes
    const auto literalZero = [&bits] { bits.code(0x30, 8); };
    literalZero();
    for (qint64 left = count - 1; left > 0;) {
        if (left >= 258) {
            bits.code(0xc5, 8); // length 258
            bits.code(0, 5);    // distance 1
            left -= 258;
        } else {
            literalZero();
            --left;
        }
    }
    bits.code(0, 7); // end of block
    const quint32 adler = (quint32(count % 65521) << 16) | 1u;
    return QByteArray("\x78\x01", 2) + bits.finish() + bigEndian(adler);
}

inline QByteArray pngChunk(const QByteArray& type, const QByteArray& data)
{
    return bigEndian(quint32(data.size())) + type + data + bigEndian(crc32Of(type + data));
}

// A black 8-bit grey PNG of the given size, a few megabytes on disk at 20000 x 20000.
inline QByteArray blackPng(int width, int height)
{
    const QByteArray header = bigEndian(quint32(width)) + bigEndian(quint32(height))
        + QByteArray("\x08\x00\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header)
        + pngChunk("IDAT", zlibZeros(qint64(height) * (width + 1))) + pngChunk("IEND", QByteArray());
}

inline qint64 peakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace testsupport

#endif

// Stand-in photo decoder: turns one of our 1024-byte photos into the 102 x 126 bitmap beside it.
#include "WltCodec.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if defined(_WIN32)
#define WLTRS_EXPORT extern "C" __declspec(dllexport)
#else
#define WLTRS_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

// Result codes the program tells apart.
constexpr int Decoded = 1;
constexpr int CannotWrite = -1;  // the bitmap could not be written: reported as a decoding error
constexpr int BadSuffix = -2;
constexpr int CannotOpen = -3;
constexpr int BadFormat = -4;
constexpr int BadLink = -6;  // link kind other than 1 (serial) or 2 (USB)

bool hasWltSuffix(const std::string& path)
{
    if (path.size() < 5)
        return false;
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return tail == ".wlt";
}

void put16(std::vector<unsigned char>* v, std::size_t at, unsigned value)
{
    (*v)[at] = static_cast<unsigned char>(value);
    (*v)[at + 1] = static_cast<unsigned char>(value >> 8);
}

void put32(std::vector<unsigned char>* v, std::size_t at, unsigned long value)
{
    for (int i = 0; i < 4; ++i)
        (*v)[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// 24-bit bottom-up Windows bitmap, rows padded to four bytes.
std::vector<unsigned char> bitmapFile(const std::vector<unsigned char>& rgb)
{
    const int w = WltCodec::Width, h = WltCodec::Height;
    const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) & ~std::size_t(3);
    const std::size_t headers = 14 + 40;
    std::vector<unsigned char> f(headers + stride * h, 0);
    f[0] = 'B';
    f[1] = 'M';
    put32(&f, 2, static_cast<unsigned long>(f.size()));
    put32(&f, 10, static_cast<unsigned long>(headers));
    put32(&f, 14, 40);
    put32(&f, 18, static_cast<unsigned long>(w));
    put32(&f, 22, static_cast<unsigned long>(h));
    put16(&f, 26, 1);   // planes
    put16(&f, 28, 24);  // bits per pixel
    put32(&f, 34, static_cast<unsigned long>(stride * h));
    put32(&f, 38, 3780);  // 96 dpi
    put32(&f, 42, 3780);
    for (int y = 0; y < h; ++y) {
        unsigned char* row = f.data() + headers + stride * static_cast<std::size_t>(h - 1 - y);
        for (int x = 0; x < w; ++x) {
            const unsigned char* px = rgb.data() + (static_cast<std::size_t>(y) * w + x) * 3;
            row[x * 3] = px[2];
            row[x * 3 + 1] = px[1];
            row[x * 3 + 2] = px[0];
        }
    }
    return f;
}

}  // namespace

WLTRS_EXPORT int GetBmp(const char* wltPath, int linkKind)
{
    if (!wltPath)
        return CannotOpen;
    const std::string path(wltPath);
    if (!hasWltSuffix(path))
        return BadSuffix;
    if (linkKind != 1 && linkKind != 2)
        return BadLink;

    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in)
        return CannotOpen;
    // One byte more than a photo, so that a longer file is seen as one.
    std::vector<unsigned char> wlt(WltCodec::Size + 1);
    const std::size_t got = std::fread(wlt.data(), 1, wlt.size(), in);
    std::fclose(in);

    std::vector<unsigned char> rgb;
    if (!WltCodec::decode(wlt.data(), got, &rgb))
        return BadFormat;

    const std::vector<unsigned char> bmp = bitmapFile(rgb);
    const std::string bmpPath = path.substr(0, path.size() - 4) + ".bmp";
    std::FILE* out = std::fopen(bmpPath.c_str(), "wb");
    if (!out)
        return CannotWrite;
    const bool written = std::fwrite(bmp.data(), 1, bmp.size(), out) == bmp.size();
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed) {
        std::remove(bmpPath.c_str());  // no half bitmap for the program to pick up
        return CannotWrite;
    }
    return Decoded;
}

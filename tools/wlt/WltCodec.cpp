/*
 * Compresses a Width x Height RGB photo into the fixed-size record laid out below, and decodes it
 * back. encode converts to YCbCr, pads the luma plane, averages chroma over 2 x 2 pixels and takes
 * 8 x 8 DCTs of each plane. It then bisects the quantiser scale for the finest one whose bit
 * stream fits after the 8-byte header, and writes the magic, version, scale and CRC. decode checks
 * the header and CRC, reads the three planes in the same order with BitReader, inverse-transforms
 * every block and upsamples chroma bilinearly back to RGB. Both sides share zigzag, the DCT basis
 * and quantStep, so a change to one side must be made on the other too.
 */
#include "WltCodec.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

// Layout of the 1024 bytes:
//   0-1  magic "QW", 2 version, 3 quantiser scale (1-255)
//   4-7  CRC-32 (little-endian) of every other byte of the photo
//   8-   bit stream, zero padded: 8 x 8 DCT blocks of Y (104 x 128, edges replicated), then of Cb and
//        Cr (halved to 51 x 63, padded to 56 x 64). Per block: DC difference to the previous block of
//        the same plane (signed Exp-Golomb), the number of non-zero AC coefficients, then for each
//        the zero run before it and its level, in zigzag order.
// The encoder picks the finest scale whose stream fits.

namespace WltCodec {
namespace {

constexpr unsigned char Magic0 = 'Q';
constexpr unsigned char Magic1 = 'W';
constexpr unsigned char Version = 1;
constexpr std::size_t HeaderSize = 8;
// The bits left for the stream after the header: with the 1024 bytes above, 1016 x 8 = 8128.
constexpr std::size_t PayloadBits = (Size - HeaderSize) * 8;

// 13 x 16 = 208 luma blocks, and 7 x 8 = 56 blocks for each chroma plane, 320 blocks in all.
constexpr int LumaW = 104, LumaH = 128;    // Width/Height rounded up to whole blocks
constexpr int ChromaW = 56, ChromaH = 64;  // half size, rounded up to whole blocks
// Rounded up, so an odd last column or row still gets its own chroma sample.
constexpr int ChromaUsedW = (Width + 1) / 2, ChromaUsedH = (Height + 1) / 2;
// Exp-Golomb codes longer than this are rejected by the reader: no sane coefficient needs them.
constexpr int MaxGolombZeros = 20;

// Samples stored row by row; at() does no bounds checking, so callers keep x < w and y < h.
struct Plane {
    int w = 0, h = 0;
    std::vector<float> v;
    float at(int x, int y) const { return v[static_cast<std::size_t>(y) * w + x]; }
    float& at(int x, int y) { return v[static_cast<std::size_t>(y) * w + x]; }
};

using Block = std::array<float, 64>;

// Walks the 15 anti-diagonals u + v = s in alternating directions and skips cells outside the
// block; entry i is the raster index v * 8 + u of the i-th coefficient, so the order begins 0, 8,
// 1, 2, 9, 16.
const std::array<int, 64>& zigzag()
{
    static const std::array<int, 64> order = [] {
        std::array<int, 64> z{};
        int i = 0;
        for (int s = 0; s < 15; ++s) {
            for (int k = 0; k <= s; ++k) {
                const int u = (s % 2 == 0) ? s - k : k;  // alternate the direction of each diagonal
                const int v = s - u;
                if (u < 8 && v < 8)
                    z[i++] = v * 8 + u;
            }
        }
        return z;
    }();
    return order;
}

// The scale factors sqrt(1/8) and 1/2 make the basis orthonormal, so its transpose is its inverse
// and transform needs no extra scaling.
const std::array<float, 64>& dctBasis()  // [k * 8 + n]: c(k) cos((2n + 1) k pi / 16)
{
    static const std::array<float, 64> basis = [] {
        std::array<float, 64> b{};
        const double pi = std::acos(-1.0);
        for (int k = 0; k < 8; ++k)
            for (int n = 0; n < 8; ++n)
                b[k * 8 + n] =
                    static_cast<float>((k == 0 ? std::sqrt(0.125) : 0.5) * std::cos((2 * n + 1) * k * pi / 16.0));
        return b;
    }();
    return basis;
}

// out = M in M^T, separably: M is the DCT basis for the forward transform, its transpose for the inverse.
void transform(const Block& in, Block* out, bool inverse)
{
    const auto& b = dctBasis();
    // For the inverse, swapping the indices reads the transposed basis, giving M^T in M.
    const auto m = [&](int r, int c) { return inverse ? b[c * 8 + r] : b[r * 8 + c]; };
    // The first pass gives in M^T row by row, and the second multiplies by M from the left.
    Block tmp{};
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col) {
            float s = 0;
            for (int k = 0; k < 8; ++k)
                s += m(col, k) * in[row * 8 + k];
            tmp[row * 8 + col] = s;
        }
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col) {
            float s = 0;
            for (int k = 0; k < 8; ++k)
                s += m(row, k) * tmp[k * 8 + col];
            (*out)[row * 8 + col] = s;
        }
}

// Quantiser step of coefficient (u, v); coarser for high frequencies and for colour.
float quantStep(int scale, bool chroma, int u, int v)
{
    // Example: scale 8 gives a luma base of 2, so the DC step is 2 and the step at u + v = 14 is 2
    // x 8 = 16; chroma at the same scale uses a base of 3. At scale 3 and below the luma DC step
    // is clamped up to 1.
    const float base = static_cast<float>(scale) * 0.25f * (chroma ? 1.5f : 1.0f);
    return std::max(1.0f, base * (1.0f + 0.5f * static_cast<float>(u + v)));
}

// Bitwise reflected CRC-32 with polynomial 0xEDB88320. The start value lets calls be chained, and
// photoCrc inverts the result at the end. 0u - (crc & 1) is all ones when the low bit is set and
// zero otherwise.
uint32_t crc32(const unsigned char* data, std::size_t size, uint32_t crc = 0xFFFFFFFFu)
{
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc;
}

uint32_t photoCrc(const unsigned char* wlt)
{
    // Bytes 4-7 are skipped because they hold the CRC itself: bytes 0-3 and the payload are
    // chained into one checksum.
    uint32_t c = crc32(wlt, 4);
    c = crc32(wlt + HeaderSize, Size - HeaderSize, c);
    return ~c;
}

// Writes bits most significant first within each byte. Bits past the capacity are counted but not
// stored, so one attempt can run to the end without writing out of range and then report overflow.
class BitWriter {
public:
    explicit BitWriter(std::size_t capacityBits) : m_bytes((capacityBits + 7) / 8, 0), m_capacity(capacityBits) {}
    // Exactly filling the capacity still counts as fitting.
    bool overflow() const { return m_pos > m_capacity; }
    const std::vector<unsigned char>& bytes() const { return m_bytes; }

    void bit(unsigned b)
    {
        if (m_pos < m_capacity && b)
            m_bytes[m_pos / 8] |= static_cast<unsigned char>(0x80u >> (m_pos % 8));
        ++m_pos;
    }
    void ue(uint32_t value)  // Exp-Golomb
    {
        // x = value + 1 is written as len zeros followed by its len + 1 bits. Example: value 3
        // gives x = 4 = 100 and the code 00100, while value 0 gives just 1.
        const uint64_t x = static_cast<uint64_t>(value) + 1;
        int len = 0;
        while ((x >> (len + 1)) != 0)
            ++len;
        for (int i = 0; i < len; ++i)
            bit(0);
        for (int i = len; i >= 0; --i)
            bit(static_cast<unsigned>((x >> i) & 1u));
    }
    void se(int32_t value)
    {
        // Maps 0, 1, -1, 2, -2 to 0, 1, 2, 3, 4, so small values of either sign get short codes.
        ue(value > 0 ? 2u * static_cast<uint32_t>(value) - 1u : 2u * static_cast<uint32_t>(-value));
    }
    // A level that is never zero.
    void level(int32_t value)
    {
        // Maps 1, -1, 2, -2 to 0, 1, 2, 3; leaving no code for zero saves a code for every
        // coefficient written.
        ue(value > 0 ? 2u * static_cast<uint32_t>(value - 1) : 2u * static_cast<uint32_t>(-value - 1) + 1u);
    }

private:
    std::vector<unsigned char> m_bytes;
    std::size_t m_capacity;
    std::size_t m_pos = 0;
};

class BitReader {
public:
    BitReader(const unsigned char* data, std::size_t bits) : m_data(data), m_size(bits) {}
    // Every read fails at the end of the stream instead of reading past the buffer.
    bool bit(unsigned* b)
    {
        if (m_pos >= m_size)
            return false;
        *b = (m_data[m_pos / 8] >> (7 - m_pos % 8)) & 1u;
        ++m_pos;
        return true;
    }
    bool ue(uint32_t* value)
    {
        int zeros = 0;
        unsigned b = 0;
        for (;;) {
            if (!bit(&b))
                return false;
            if (b)
                break;
            // The limit keeps x within 21 bits, and a long run of zero padding fails instead of
            // being taken as a value.
            if (++zeros > MaxGolombZeros)
                return false;
        }
        uint32_t x = 1;
        for (int i = 0; i < zeros; ++i) {
            if (!bit(&b))
                return false;
            x = (x << 1) | b;
        }
        *value = x - 1;
        return true;
    }
    bool se(int32_t* value)
    {
        uint32_t u = 0;
        if (!ue(&u))
            return false;
        *value = (u & 1u) ? static_cast<int32_t>((u + 1) / 2) : -static_cast<int32_t>(u / 2);
        return true;
    }
    bool level(int32_t* value)
    {
        uint32_t u = 0;
        if (!ue(&u))
            return false;
        *value = (u & 1u) ? -static_cast<int32_t>(u / 2) - 1 : static_cast<int32_t>(u / 2) + 1;
        return true;
    }

private:
    const unsigned char* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

// DCT coefficients of every block of a plane, blocks in raster order.
std::vector<Block> planeCoefficients(const Plane& p)
{
    // Blocks are taken in raster order, the same order decodePlane fills them in; plane sizes are
    // multiples of 8.
    std::vector<Block> blocks;
    for (int by = 0; by < p.h; by += 8)
        for (int bx = 0; bx < p.w; bx += 8) {
            Block in{};
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    in[y * 8 + x] = p.at(bx + x, by + y) - 128.0f;
            Block out{};
            transform(in, &out, false);
            blocks.push_back(out);
        }
    return blocks;
}

void encodePlane(const std::vector<Block>& blocks, int scale, bool chroma, bool dcOnly, BitWriter* w)
{
    const auto& zz = zigzag();
    int32_t prevDc = 0;
    for (const Block& c : blocks) {
        // The DC is written as the difference from the previous block's quantised DC, starting
        // from 0 in each plane.
        const auto dc = static_cast<int32_t>(std::lround(c[0] / quantStep(scale, chroma, 0, 0)));
        w->se(dc - prevDc);
        prevDc = dc;
        std::array<int32_t, 64> q{};
        int count = 0;
        // With dcOnly every AC stays zero and count is 0, so a block costs only its DC difference
        // and a one-bit count.
        if (!dcOnly) {
            for (int i = 1; i < 64; ++i) {
                const int idx = zz[i];
                q[i] = static_cast<int32_t>(std::lround(c[idx] / quantStep(scale, chroma, idx % 8, idx / 8)));
                if (q[i] != 0)
                    ++count;
            }
        }
        w->ue(static_cast<uint32_t>(count));
        int run = 0;
        // Example: the zigzag values 0, 5, 0, 0, -1 after the DC give count 2 and the pairs (run
        // 1, level 5) and (run 2, level -1); trailing zeros write nothing.
        for (int i = 1; i < 64 && count > 0; ++i) {
            if (q[i] == 0) {
                ++run;
                continue;
            }
            w->ue(static_cast<uint32_t>(run));
            w->level(q[i]);
            run = 0;
        }
    }
}

bool decodePlane(BitReader* r, int scale, bool chroma, Plane* p)
{
    const auto& zz = zigzag();
    int32_t dc = 0;
    for (int by = 0; by < p->h; by += 8)
        for (int bx = 0; bx < p->w; bx += 8) {
            int32_t diff = 0;
            uint32_t count = 0;
            // Only 63 AC positions exist, so a larger count can only come from a corrupt stream.
            if (!r->se(&diff) || !r->ue(&count) || count > 63)
                return false;
            dc += diff;
            // Valid data never comes near these bounds: an orthonormal DC of centred samples lies
            // within about plus or minus 1024 even with a step of 1.
            if (dc < -4096 || dc > 4096)
                return false;
            Block c{};
            c[0] = static_cast<float>(dc) * quantStep(scale, chroma, 0, 0);
            int pos = 0;
            for (uint32_t k = 0; k < count; ++k) {
                uint32_t run = 0;
                int32_t level = 0;
                if (!r->ue(&run) || !r->level(&level))
                    return false;
                // pos starts at 0, the DC, and each pair moves past its run of zeros: runs 1 and 2
                // land at positions 2 and 5.
                pos += static_cast<int>(run) + 1;
                // Rejects any pair that would point past the 63rd coefficient.
                if (run > 62 || pos > 63)
                    return false;
                const int idx = zz[pos];
                c[idx] = static_cast<float>(level) * quantStep(scale, chroma, idx % 8, idx / 8);
            }
            Block out{};
            transform(c, &out, true);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    p->at(bx + x, by + y) = out[y * 8 + x] + 128.0f;
        }
    return true;
}

Plane makePlane(int w, int h)
{
    Plane p;
    p.w = w;
    p.h = h;
    p.v.assign(static_cast<std::size_t>(w) * h, 0.0f);
    return p;
}

// Copies the used area's last column and row into the padding, so that edges cost no bits.
void replicateEdges(Plane* p, int usedW, int usedH)
{
    // Each padding sample copies the nearest used sample; usedW and usedH must be at least 1.
    for (int y = 0; y < p->h; ++y)
        for (int x = 0; x < p->w; ++x)
            if (x >= usedW || y >= usedH)
                p->at(x, y) = p->at(std::min(x, usedW - 1), std::min(y, usedH - 1));
}

unsigned char clampByte(float v)
{
    return static_cast<unsigned char>(std::clamp(std::lround(v), 0L, 255L));
}

// Chroma sample at a full-resolution pixel, bilinear between the half-size samples.
float upsample(const Plane& c, int x, int y)
{
    // Full pixel x maps to chroma coordinate (x - 0.5) / 2: x = 3 gives 1.25, a quarter of the way
    // from sample 1 to sample 2. Clamping to the used area keeps padding samples out of the blend.
    const float fx = std::clamp((static_cast<float>(x) - 0.5f) / 2.0f, 0.0f, float(ChromaUsedW - 1));
    const float fy = std::clamp((static_cast<float>(y) - 0.5f) / 2.0f, 0.0f, float(ChromaUsedH - 1));
    const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
    const int x1 = std::min(x0 + 1, ChromaUsedW - 1), y1 = std::min(y0 + 1, ChromaUsedH - 1);
    const float ax = fx - static_cast<float>(x0), ay = fy - static_cast<float>(y0);
    const float top = c.at(x0, y0) * (1 - ax) + c.at(x1, y0) * ax;
    const float bottom = c.at(x0, y1) * (1 - ax) + c.at(x1, y1) * ax;
    return top * (1 - ay) + bottom * ay;
}

}  // namespace

std::vector<unsigned char> encode(const unsigned char* rgb)
{
    // rgb holds Width x Height pixels, 3 bytes each in R, G, B order, row by row.
    Plane yp = makePlane(LumaW, LumaH);
    Plane cb = makePlane(ChromaW, ChromaH);
    Plane cr = makePlane(ChromaW, ChromaH);
    Plane cbFull = makePlane(Width, Height);
    Plane crFull = makePlane(Width, Height);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            const unsigned char* px = rgb + (static_cast<std::size_t>(y) * Width + x) * 3;
            const float r = px[0], g = px[1], b = px[2];
            // Full-range BT.601 conversion, with chroma offset by 128 to fit 0-255 like luma.
            yp.at(x, y) = 0.299f * r + 0.587f * g + 0.114f * b;
            cbFull.at(x, y) = 128.0f - 0.168736f * r - 0.331264f * g + 0.5f * b;
            crFull.at(x, y) = 128.0f + 0.5f * r - 0.418688f * g - 0.081312f * b;
        }
    replicateEdges(&yp, Width, Height);
    // Each chroma sample averages the up to four pixels it covers; at an odd last column or row
    // fewer exist and n counts them, and n is never zero because the used size is rounded up.
    for (int y = 0; y < ChromaUsedH; ++y)
        for (int x = 0; x < ChromaUsedW; ++x) {
            float sb = 0, sr = 0;
            int n = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const int fx = 2 * x + dx, fy = 2 * y + dy;
                    if (fx < Width && fy < Height) {
                        sb += cbFull.at(fx, fy);
                        sr += crFull.at(fx, fy);
                        ++n;
                    }
                }
            cb.at(x, y) = sb / static_cast<float>(n);
            cr.at(x, y) = sr / static_cast<float>(n);
        }
    replicateEdges(&cb, ChromaUsedW, ChromaUsedH);
    replicateEdges(&cr, ChromaUsedW, ChromaUsedH);

    const std::vector<Block> yc = planeCoefficients(yp);
    const std::vector<Block> cbc = planeCoefficients(cb);
    const std::vector<Block> crc = planeCoefficients(cr);

    std::vector<unsigned char> out(Size, 0);
    // Writes the planes in the order decode reads them and reports whether the stream stayed
    // within PayloadBits.
    const auto attempt = [&](int scale, bool dcOnly, BitWriter* w) {
        encodePlane(yc, scale, false, dcOnly, w);
        encodePlane(cbc, scale, true, dcOnly, w);
        encodePlane(crc, scale, true, dcOnly, w);
        return !w->overflow();
    };
    // The finest scale that fits, by bisection: coarser scales never need more bits in practice,
    // and a rare exception only costs a little quality. The coarsest scale without AC always fits
    // (about 2 bits a block).
    int lo = 1, hi = 255;
    bool dcOnly = false;
    BitWriter probe(PayloadBits);
    // If even scale 255 with AC coefficients does not fit, the encoder drops the AC entirely and
    // setting lo to 255 skips the search.
    if (!attempt(hi, false, &probe)) {
        dcOnly = true;
        lo = hi;
    }
    // hi always fits, so the search ends at the smallest scale that fits, after about 8 attempts.
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        BitWriter w(PayloadBits);
        if (attempt(mid, false, &w))
            hi = mid;
        else
            lo = mid + 1;
    }
    // The winning scale is encoded once more to get its bytes; in DC-only mode it is 255.
    BitWriter w(PayloadBits);
    attempt(lo, dcOnly, &w);
    std::copy(w.bytes().begin(), w.bytes().end(), out.begin() + HeaderSize);
    out[0] = Magic0;
    out[1] = Magic1;
    out[2] = Version;
    // The scale is always 1 to 255, and decode refuses 0.
    out[3] = static_cast<unsigned char>(lo);
    // Computed only after bytes 0-3 and the payload are final, then stored little-endian in bytes
    // 4-7.
    const uint32_t crcValue = photoCrc(out.data());
    for (int i = 0; i < 4; ++i)
        out[4 + i] = static_cast<unsigned char>(crcValue >> (8 * i));
    return out;
}

bool decode(const unsigned char* wlt, std::size_t size, std::vector<unsigned char>* rgb)
{
    if (!wlt || size != Size || !rgb)
        return false;
    if (wlt[0] != Magic0 || wlt[1] != Magic1 || wlt[2] != Version || wlt[3] == 0)
        return false;
    const uint32_t stored = static_cast<uint32_t>(wlt[4]) | static_cast<uint32_t>(wlt[5]) << 8 |
                            static_cast<uint32_t>(wlt[6]) << 16 | static_cast<uint32_t>(wlt[7]) << 24;
    // A damaged record is refused before any decoding starts.
    if (stored != photoCrc(wlt))
        return false;
    const int scale = wlt[3];
    Plane yp = makePlane(LumaW, LumaH);
    Plane cb = makePlane(ChromaW, ChromaH);
    Plane cr = makePlane(ChromaW, ChromaH);
    BitReader r(wlt + HeaderSize, PayloadBits);
    // rgb is written only after all three planes decode, so on failure it keeps its old contents.
    if (!decodePlane(&r, scale, false, &yp) || !decodePlane(&r, scale, true, &cb) || !decodePlane(&r, scale, true, &cr))
        return false;

    rgb->assign(static_cast<std::size_t>(Width) * Height * 3, 0);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            const float l = yp.at(x, y);
            const float b = upsample(cb, x, y) - 128.0f;
            const float r2 = upsample(cr, x, y) - 128.0f;
            unsigned char* px = rgb->data() + (static_cast<std::size_t>(y) * Width + x) * 3;
            // Inverse BT.601; clampByte absorbs the overshoot that quantisation can cause.
            px[0] = clampByte(l + 1.402f * r2);
            px[1] = clampByte(l - 0.344136f * b - 0.714136f * r2);
            px[2] = clampByte(l + 1.772f * b);
        }
    return true;
}

}  // namespace WltCodec

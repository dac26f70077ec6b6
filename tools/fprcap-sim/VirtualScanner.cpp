/*
 * Stands in for a fingerprint scanner that follows a script. init rereads the script named by
 * $IDVERA_FP_SIM and opens the scanner. Each match call then takes the next step, image builds a
 * BMP for the latest finger step, and errorInfo turns codes into GBK texts. close,
 * firmwareVersion, match and image need a successful init first, while errorInfo works at any
 * time. The script position, the image flags and the capture count are shared between match and
 * image.
 */
#include "VirtualScanner.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iconv.h>
#include <sstream>

namespace {
constexpr int32_t NoFingerCode = -10;
constexpr int32_t NotOpenCode = -2;
constexpr int32_t NoScannerCode = -1;
constexpr int32_t NoImageCode = -3;
constexpr int Width = 256;
constexpr int Height = 360;
constexpr int HeaderBytes = 1078;
constexpr int ImageBytes = HeaderBytes + Width * Height;

// The library speaks code page 936, the script is written in UTF-8.
std::string toGbk(const std::string& utf8)
{
    // If the converter cannot be opened or the text cannot be converted, the UTF-8 text is
    // returned unchanged.
    iconv_t cd = iconv_open("GBK", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return utf8;
    std::string out(utf8.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* dst = out.data();
    size_t outLeft = out.size();
    const size_t r = iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1))
        return utf8;
    out.resize(out.size() - outLeft);
    return out;
}

// Both helpers write little-endian, the byte order that the BMP headers in writeImage need.
void put16(unsigned char* p, uint32_t v)
{
    p[0] = v & 0xff;
    p[1] = (v >> 8) & 0xff;
}

void put32(unsigned char* p, uint32_t v)
{
    put16(p, v & 0xffff);
    put16(p + 2, v >> 16);
}

const std::map<int32_t, std::string>& builtInTexts()
{
    // The static map is converted to GBK once, on first use. errorInfo checks it after the texts
    // the script sets.
    static const std::map<int32_t, std::string> texts = {
        {NoScannerCode, toGbk("未连接指纹采集设备")},
        {NotOpenCode, toGbk("指纹采集设备未打开")},
        {NoImageCode, toGbk("没有可用的指纹图像")},
        {NoFingerCode, toGbk("传感器上没有手指")},
    };
    return texts;
}
}  // namespace

void VirtualScanner::reload()
{
    *this = VirtualScanner();
    const char* path = std::getenv("IDVERA_FP_SIM");
    if (!path || !*path)
        return;
    std::ifstream in(path);
    if (!in)
        return;
    m_present = true;
    std::string line;
    while (std::getline(in, line)) {
        // The carriage return is removed, so scripts with CRLF line ends read the same way.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream words(line);
        std::string word;
        // Only the first word decides the step. Blank lines and lines starting with '#' are
        // skipped, and unknown words are ignored.
        if (!(words >> word) || word[0] == '#')
            continue;
        if (word == "version") {
            std::getline(words >> std::ws, m_version);
        } else if (word == "init") {
            words >> m_initResult;
        } else if (word == "none") {
            m_script.push_back({SensorStep::NoFinger, 0, false});
        } else if (word == "finger") {
            SensorStep step{SensorStep::Finger, 0, false};
            std::string flag;
            // "finger 85 noimage" gives score 85 and makes the next image request fail. Any flag
            // other than noimage is ignored.
            words >> step.value >> flag;
            step.imageFails = flag == "noimage";
            m_script.push_back(step);
        } else if (word == "error") {
            SensorStep step{SensorStep::Error, 0, false};
            std::string text;
            words >> step.value;
            // "error -7 text" stores the rest of the line as the text for code -7. The error step
            // itself makes a later match return -7.
            std::getline(words >> std::ws, text);
            if (!text.empty())
                m_errorTexts[step.value] = toGbk(text);
            m_script.push_back(step);
        }
    }
}

int32_t VirtualScanner::init()
{
    reload();  // every opening starts the script afresh
    if (!m_present)
        return NoScannerCode;
    // The scanner opens only when the script's init result is 1. "init -5" returns -5 and leaves
    // it closed.
    m_open = m_initResult == 1;
    return m_initResult;
}

int32_t VirtualScanner::close()
{
    if (!m_open)
        return NotOpenCode;
    m_open = false;
    return 1;
}

int32_t VirtualScanner::firmwareVersion(char* buffer)
{
    if (!m_open)
        return NotOpenCode;
    // The copy stops at 63 characters, so the buffer must hold 64 bytes.
    std::strncpy(buffer, m_version.c_str(), 63);
    buffer[63] = '\0';
    return 1;
}

int32_t VirtualScanner::match(const unsigned char* record, int32_t* score)
{
    if (!m_open)
        return NotOpenCode;
    (void)record;
    // Past the end of the script the sensor stays empty.
    const SensorStep step = m_next < m_script.size() ? m_script[m_next++] : SensorStep{};
    switch (step.kind) {
    case SensorStep::NoFinger:
        return NoFingerCode;
    case SensorStep::Error:
        return step.value;
    case SensorStep::Finger:
        *score = step.value;
        m_haveImage = true;
        m_imageFails = step.imageFails;
        ++m_captures;
        return 1;
    }
    return NoFingerCode;
}

int32_t VirtualScanner::image(unsigned char* bmp)
{
    if (!m_open)
        return NotOpenCode;
    if (!m_haveImage || m_imageFails)
        return NoImageCode;
    // The capture count is the seed, so two finger steps give slightly different images.
    writeImage(bmp, m_captures);
    return 1;
}

int32_t VirtualScanner::errorInfo(int32_t code, char* text256) const
{
    auto own = m_errorTexts.find(code);
    std::string text;
    if (own != m_errorTexts.end())
        text = own->second;
    else if (auto known = builtInTexts().find(code); known != builtInTexts().end())
        text = known->second;
    else
        text = toGbk("指纹采集设备错误 ") + std::to_string(code);
    // The copy stops at 255 bytes, so the buffer must hold 256 bytes.
    std::strncpy(text256, text.c_str(), 255);
    text256[255] = '\0';
    return 1;
}

// Writes an 8-bit grayscale BMP: a 14-byte file header, a 40-byte info header and a 256-entry gray
// palette of 4 bytes each, 1078 bytes in all, then 256 x 360 pixels. That makes 93238 bytes, which
// bmp must hold. A width of 256 is a multiple of 4, so the rows need no padding.
void VirtualScanner::writeImage(unsigned char* bmp, int seed)
{
    std::memset(bmp, 0, HeaderBytes);
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(bmp + 2, ImageBytes);
    put32(bmp + 10, HeaderBytes);
    put32(bmp + 14, 40);
    put32(bmp + 18, Width);
    put32(bmp + 22, Height);  // positive: rows bottom-up
    put16(bmp + 26, 1);
    put16(bmp + 28, 8);
    put32(bmp + 34, Width * Height);
    put32(bmp + 46, 256);
    for (int i = 0; i < 256; ++i) {
        unsigned char* entry = bmp + 54 + 4 * i;
        entry[0] = entry[1] = entry[2] = static_cast<unsigned char>(i);
    }
    // Ridges: rings around a core inside an oval finger tip, slightly different per capture.
    const double cx = 128 + (seed % 5) * 4 - 8;
    const double cy = 170 + (seed % 3) * 6;
    for (int y = 0; y < Height; ++y) {
        unsigned char* row = bmp + HeaderBytes + Width * (Height - 1 - y);
        for (int x = 0; x < Width; ++x) {
            const double ex = (x - 128) / 110.0;
            const double ey = (y - 185) / 165.0;
            // Points outside the oval centred at (128, 185), with half-axes 110 and 165, are
            // white.
            if (ex * ex + ey * ey > 1.0) {
                row[x] = 255;
                continue;
            }
            const double dx = x - cx;
            const double dy = (y - cy) * 0.8;
            const double r = std::sqrt(dx * dx + dy * dy) + 4.0 * std::sin(std::atan2(dy, dx) * 2 + seed);
            // The sine keeps the gray between 20 and 240, so ridges never reach pure black or
            // white.
            row[x] = static_cast<unsigned char>(130 + 110 * std::sin(r / 2.2));
        }
    }
}

/*
 * Reads the reader settings from an INI-style file into a ReaderIni, starting from the defaults of
 * the constructor and the header. Only keys before any section header or inside [reader] are read,
 * with section and key names in any case. Later lines override earlier ones, and a value that
 * fails its check is ignored, keeping the previous value. A missing file gives the defaults.
 * Ucs2Field turns the UTF-8 text of newaddr into fixed-width records.
 */
#include "ReaderIni.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {
constexpr std::size_t AddressChars = 35;     // one record: 70 bytes
constexpr std::size_t MaxReplyBytes = 2048;  // the caller's buffers hold 2049 bytes

std::string trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

std::string lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The whole string must be a decimal number: "12" passes, while "12ms" and "" fail.
bool parseLong(const std::string& s, long long* v)
{
    if (s.empty())
        return false;
    char* end = nullptr;
    const long long x = std::strtoll(s.c_str(), &end, 10);
    if (*end != '\0')
        return false;
    *v = x;
    return true;
}

// Spaces and dashes are removed, and exactly 32 hex digits must remain. On failure *out is left
// untouched, so samid keeps its earlier value.
bool parseHex16(const std::string& s, std::vector<unsigned char>* out)
{
    std::string hex;
    for (char c : s)
        if (!std::isspace(static_cast<unsigned char>(c)) && c != '-')
            hex += c;
    if (hex.size() != 32 || !std::all_of(hex.begin(), hex.end(), [](char c) { return std::isxdigit(c); }))
        return false;
    out->clear();
    for (std::size_t i = 0; i < 32; i += 2)
        out->push_back(static_cast<unsigned char>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
    return true;
}

// Next code point of UTF-8 text; malformed bytes become '?'.
uint32_t nextCodePoint(const std::string& s, std::size_t* i)
{
    const auto b = static_cast<unsigned char>(s[*i]);
    // The lead byte gives the number of continuation bytes. For example, C3 A9 has one, and (0xC3
    // & 0x1F) << 6 | 0x29 gives U+00E9.
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    ++*i;
    if (extra < 0)
        return '?';
    uint32_t cp = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        if (*i >= s.size() || (static_cast<unsigned char>(s[*i]) & 0xC0) != 0x80)
            return '?';
        cp = (cp << 6) | (static_cast<unsigned char>(s[*i]) & 0x3F);
        ++*i;
    }
    return cp;
}
}  // namespace

// Writes little-endian UCS-2, two bytes per character, and pads with spaces to exactly chars * 2
// bytes. Longer text is cut there: "AB" with chars 3 gives 41 00 42 00 20 00.
std::vector<unsigned char> Ucs2Field(const std::string& utf8, std::size_t chars)
{
    std::vector<unsigned char> out;
    std::size_t i = 0;
    while (i < utf8.size() && out.size() < chars * 2) {
        uint32_t cp = nextCodePoint(utf8, &i);
        if (cp > 0xFFFF)
            cp = '?';  // UCS-2 has no room for it
        out.push_back(static_cast<unsigned char>(cp & 0xFF));
        out.push_back(static_cast<unsigned char>(cp >> 8));
    }
    while (out.size() < chars * 2) {
        out.push_back(' ');
        out.push_back(0);
    }
    return out;
}

ReaderIni::ReaderIni()
    // Bytes 4-7 and 8-11 read as 12345678 and 87654321.
    : samId{0x05, 0x00, 0x01, 0x00, 0x4E, 0x61, 0xBC, 0x00, 0xB1, 0x7F, 0x39, 0x05, 0x00, 0x00, 0x00, 0x00}
{
}

ReaderIni ReaderIni::load(const std::string& path, const std::string& folder)
{
    ReaderIni ini;
    std::ifstream in(path);
    if (!in)
        return ini;
    std::string section;
    std::string line;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            section = lower(trim(line.substr(1, line.size() - 2)));
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string::npos || !(section.empty() || section == "reader"))
            continue;
        const std::string key = lower(trim(line.substr(0, eq)));
        const std::string value = trim(line.substr(eq + 1));
        long long n = 0;
        const bool numeric = parseLong(value, &n);
        if (key == "port" && numeric)
            ini.port = static_cast<int32_t>(n);
        else if (key == "samid")
            parseHex16(value, &ini.samId);
        else if (key == "baud" && numeric && n > 0)
            ini.baud = static_cast<uint32_t>(n);
        else if (key == "fail_select" && numeric)
            ini.failSelect = n != 0;
        else if (key == "fail_read" && numeric)
            ini.failRead = n != 0;
        else if (key == "text_length" && numeric && n >= 0 && n <= 2048)
            ini.textLength = static_cast<uint32_t>(n);
        else if (key == "deck_on_ms" && numeric && n > 0)
            ini.deckOnMs = static_cast<int>(std::min(n, 3600000LL));
        else if (key == "deck_off_ms" && numeric && n >= 0)
            ini.deckOffMs = static_cast<int>(std::min(n, 3600000LL));
        else if (key == "newaddr") {
            // Records separated by '|', each one 35 characters.
            ini.newAddress.clear();
            std::size_t start = 0;
            // With 70 bytes per record, at most 29 fit in 2048 bytes, and the 30th would make
            // 2100. A trailing '|' adds one record of all spaces, and an empty value leaves no
            // records.
            while (!value.empty()) {
                const auto bar = value.find('|', start);
                const auto record = Ucs2Field(value.substr(start, bar - start), AddressChars);
                if (ini.newAddress.size() + record.size() > MaxReplyBytes)
                    break;
                ini.newAddress.insert(ini.newAddress.end(), record.begin(), record.end());
                if (bar == std::string::npos)
                    break;
                start = bar + 1;
            }
        } else if (key == "newaddr_file") {
            // The path is taken relative to folder. A missing file reads as no bytes and so clears
            // the address. Longer files are cut to MaxReplyBytes.
            std::ifstream raw(folder + "/" + value, std::ios::binary);
            std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
            if (bytes.size() > MaxReplyBytes)
                bytes.resize(MaxReplyBytes);
            ini.newAddress = std::move(bytes);
        }
    }
    return ini;
}

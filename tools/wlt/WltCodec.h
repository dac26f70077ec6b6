#pragma once
#include <cstddef>
#include <vector>

// Our stand-in compressed-photo format: exactly 1024 bytes holding a 102 x 126 colour photo.
// Plain C++ (no Qt), shared by the photo decoder stand-in and the card tool's encoder.
namespace WltCodec {
constexpr int Width = 102;
constexpr int Height = 126;
constexpr std::size_t Size = 1024;

// rgb: Width * Height * 3 bytes, rows top to bottom, R G B. Returns exactly Size bytes.
std::vector<unsigned char> encode(const unsigned char* rgb);
// False when the bytes are not in our format (wrong size, bad header or checksum).
bool decode(const unsigned char* wlt, std::size_t size, std::vector<unsigned char>* rgb);
}  // namespace WltCodec

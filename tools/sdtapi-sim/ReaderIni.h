#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The virtual reader's settings, from "reader.ini" in the simulation folder. Every key is
// optional; README.md lists them.
struct ReaderIni {
    int32_t port = 1001;
    std::vector<unsigned char> samId;  // 16 bytes
    uint32_t baud = 115200;
    std::vector<unsigned char> newAddress;  // the reply of the newest-address read; empty: none
    bool failSelect = false;
    bool failRead = false;
    uint32_t textLength = 256;
    int deckOnMs = 3000;
    int deckOffMs = 2000;

    ReaderIni();
    // Reads the file; a missing file or key keeps the defaults. The newest-address file named in
    // it is looked up in folder.
    static ReaderIni load(const std::string& path, const std::string& folder);
};

// UTF-8 text as UCS-2 little-endian code units, exactly `chars` of them (blank padded, cut).
std::vector<unsigned char> Ucs2Field(const std::string& utf8, std::size_t chars);

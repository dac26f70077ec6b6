#pragma once
#include "ReaderIni.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// What stat() tells about a file: enough to see that it was replaced, touched or laid again.
struct FileStamp {
    bool exists = false;
    unsigned long long device = 0, inode = 0, size = 0;
    long long mtimeNs = 0, ctimeNs = 0;
    bool operator==(const FileStamp&) const = default;
    static FileStamp of(const std::string& path);
};

// The reader behind the exported SDT_* functions, driven by the folder $IDVERA_SIM_DIR.
// Every call looks at the folder again (a few stat() calls; files are read only when they
// changed), so that a test or an operator can lay, replace, take away and unplug at any time.
class VirtualReader {
public:
    static VirtualReader& instance();

    int32_t openPort(int32_t port);
    int32_t closePort(int32_t port);
    int32_t getSamStatus(int32_t port);
    int32_t startFindIdCard(int32_t port, unsigned char* scratch);
    int32_t selectIdCard(int32_t port, unsigned char* scratch);
    int32_t readBase(int32_t port, unsigned char* text, uint32_t* textLen, unsigned char* photo, uint32_t* photoLen,
                     unsigned char* fp, uint32_t* fpLen, bool withFingerprints);
    int32_t readNewAppMsg(int32_t port, unsigned char* buffer, uint32_t* length);
    int32_t getSamId(int32_t port, unsigned char* id);
    int32_t getComBaud(int32_t port, uint32_t* baud);
    int32_t setComBaud(int32_t port, uint32_t current, uint32_t wanted);

private:
    // The card on the reader: its file and, for a deck, which laying of it.
    struct CardKey {
        std::string path;
        FileStamp stamp;
        long long laying = 0;
        bool operator==(const CardKey&) const = default;
    };

    // Re-reads the folder's state; false when no folder is set.
    bool refresh();
    // Success when a folder is set, the port is open and the reader plugged; else the result to return.
    int32_t linkState(int32_t port);
    // The same for the baud functions: the configured port of a plugged serial reader.
    int32_t serialLinkState(int32_t port);
    // Open, and still the port reader.ini names.
    bool portOpen(int32_t port) const { return port != 0 && port == m_state.openPort && port == m_state.ini.port; }
    bool serialReader() const { return m_state.ini.port >= 1 && m_state.ini.port <= 16; }
    // Looks at the card lying on the reader; a different card (or none) resets its state.
    bool observeCard();
    bool currentDeckCard(CardKey* key);
    bool loadCardBytes();

    std::mutex m_mutex;
    std::string m_dir;
    // Everything below belongs to one simulation folder and starts afresh with another.
    struct State {
        bool unplugged = false;
        FileStamp iniStamp;
        ReaderIni ini;
        bool baudChanged = false;
        uint32_t baud = 0;
        int32_t openPort = 0;  // 0: closed

        FileStamp deckStamp;
        std::vector<std::string> deck;
        bool deckStarted = false;
        std::chrono::steady_clock::time_point deckStart;

        bool cardPresent = false;
        CardKey card;
        std::vector<unsigned char> cardBytes;  // the card file, read once per card
        bool cardBytesLoaded = false;
        bool found = false;     // find reported this card
        bool selected = false;  // select succeeded since
        bool halted = false;    // read once: find ignores it until it is laid again
    } m_state;
};

/*
 * Implements the simulated ID card reader. Each call takes the mutex, re-reads the folder named by
 * IDVERA_SIM_DIR through refresh(), checks the link and then works on the shared State. Settings
 * come from reader.ini and are reloaded only when its stat() stamp changes, and a file named
 * unplugged makes the reader stop answering. The card on the reader is card.id2 or, when that is
 * missing, one of the .id2 files in deck/, laid in turn on a timed cycle. Reading keeps the
 * interface's order: find sets found, select needs found and sets selected, and a read needs
 * selected (or a card already read), after which the card counts as halted until it is laid again.
 */
#include "VirtualReader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {
// Results of the reader interface.
constexpr int32_t Success = 0x90;       // 144
constexpr int32_t NoNewAddress = 0x91;  // 145
constexpr int32_t CardFound = 0x9F;     // 159
constexpr int32_t PortInvalid = 1;      // port cannot be opened, or is not this reader's
constexpr int32_t NoAnswer = 2;         // the reader does not answer (unplugged); also a baud time-out
constexpr int32_t SerialUnusable = 5;   // baud rate asked of a reader without a serial link
constexpr int32_t BadParameter = 33;    // null pointer or an unsupported baud rate
constexpr int32_t ReadFailed = 0x41;
constexpr int32_t NoCard = 0x80;
constexpr int32_t SelectFailed = 0x81;

// The card file holds the text, then the photo, then up to FingerprintBytes of fingerprint data;
// these sizes are the offsets that loadCardBytes and readBase use.
constexpr std::size_t TextBytes = 256;
constexpr std::size_t PhotoBytes = 1024;
constexpr std::size_t FingerprintBytes = 1024;  // two 512-byte templates; the caller's buffer holds 2049
constexpr std::size_t SamIdBytes = 16;

// setComBaud accepts only these values as the new rate; any other wanted value gives BadParameter.
const uint32_t SupportedBauds[] = {9600, 19200, 38400, 57600, 115200};
}  // namespace

// A path that stat() cannot reach yields the default stamp with exists false, so two missing files
// compare equal and cause no reload.
FileStamp FileStamp::of(const std::string& path)
{
    FileStamp s;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return s;
    s.exists = true;
    s.device = static_cast<unsigned long long>(st.st_dev);
    s.inode = static_cast<unsigned long long>(st.st_ino);
    s.size = static_cast<unsigned long long>(st.st_size);
#if defined(__linux__)
    // On Linux the times keep nanoseconds, so two writes within one second still change the stamp;
    // elsewhere only whole seconds are kept and such writes are told apart only by the other
    // fields.
    s.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    s.ctimeNs = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
#else
    s.mtimeNs = static_cast<long long>(st.st_mtime) * 1000000000LL;
    s.ctimeNs = static_cast<long long>(st.st_ctime) * 1000000000LL;
#endif
    return s;
}

VirtualReader& VirtualReader::instance()
{
    static VirtualReader reader;
    return reader;
}

bool VirtualReader::refresh()
{
    // Read on every call, so changing the variable mid-run switches to another reader.
    const char* env = std::getenv("IDVERA_SIM_DIR");
    const std::string dir = env ? env : "";
    if (dir != m_dir) {
        // Another folder is another reader: nothing carries over.
        m_dir = dir;
        m_state = State();
    }
    // Without a folder every caller answers PortInvalid.
    if (m_dir.empty())
        return false;
    State& s = m_state;
    // Only the marker's existence counts, so creating or deleting it takes effect on the next
    // call.
    s.unplugged = FileStamp::of(m_dir + "/unplugged").exists;
    const FileStamp ini = FileStamp::of(m_dir + "/reader.ini");
    if (!(ini == s.iniStamp)) {
        s.iniStamp = ini;
        s.ini = ReaderIni::load(m_dir + "/reader.ini", m_dir);
        s.baudChanged = false;  // an edited file sets the rate again
    }
    // A rate set by setComBaud outlives later refreshes until reader.ini changes. Example: the
    // file says 115200 and setComBaud(port, 115200, 9600) makes the rate 9600; editing the file
    // brings back the file's value.
    if (!s.baudChanged)
        s.baud = s.ini.baud;
    return true;
}

int32_t VirtualReader::linkState(int32_t port)
{
    // The open-port check comes first, so a closed port reports PortInvalid even when the reader
    // is unplugged.
    if (!refresh() || !portOpen(port))
        return PortInvalid;
    return m_state.unplugged ? NoAnswer : Success;
}

int32_t VirtualReader::serialLinkState(int32_t port)
{
    // The baud functions reach the module by themselves: the port need not be open.
    if (!refresh() || port != m_state.ini.port)
        return PortInvalid;
    if (m_state.unplugged)
        return NoAnswer;
    // Only ports 1 to 16 count as serial; with the default port 1001 the baud functions return
    // SerialUnusable.
    return serialReader() ? Success : SerialUnusable;
}

// Fills key with the deck card lying on the reader at this moment; false when there is no deck, it
// is empty, the cycle is between cards or the file has gone.
bool VirtualReader::currentDeckCard(CardKey* key)
{
    State& s = m_state;
    const std::string deckDir = m_dir + "/deck";
    const FileStamp stamp = FileStamp::of(deckDir);
    if (!stamp.exists)
        return false;
    if (!(stamp == s.deckStamp)) {
        // The folder's time changes when cards are added or removed: list it only then.
        s.deckStamp = stamp;
        s.deck.clear();
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(deckDir, ec)) {
            if (entry.path().extension() == ".id2" && entry.is_regular_file(ec))
                s.deck.push_back(entry.path().string());
        }
        // Sorted by path, so the order of laying does not depend on the order of the directory
        // listing.
        std::sort(s.deck.begin(), s.deck.end());
    }
    if (s.deck.empty())
        return false;
    const auto now = std::chrono::steady_clock::now();
    // The cycle starts on the first call that finds a non-empty deck and runs on from there until
    // State is reset for another folder.
    if (!s.deckStarted) {
        s.deckStarted = true;
        s.deckStart = now;
    }
    const long long elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - s.deckStart).count();
    const long long period = static_cast<long long>(s.ini.deckOnMs) + s.ini.deckOffMs;
    // Example: deckOnMs 3000 and deckOffMs 2000 give a period of 5000. At 7200 ms, 7200 % 5000 =
    // 2200 < 3000, so laying 1 lies there, which with three files is the second in sorted order.
    // At 8500 ms, 3500 >= 3000 means no card.
    if (elapsed % period >= s.ini.deckOnMs)
        return false;  // between two cards
    const long long laying = elapsed / period;
    key->path = s.deck[static_cast<std::size_t>(laying % static_cast<long long>(s.deck.size()))];
    key->stamp = FileStamp::of(key->path);
    // Because the laying is part of the key, the same file laid in a later cycle compares as a
    // different card, and its found, selected and halted flags start over.
    key->laying = laying;
    return key->stamp.exists;
}

bool VirtualReader::observeCard()
{
    State& s = m_state;
    CardKey key;
    key.path = m_dir + "/card.id2";
    key.stamp = FileStamp::of(key.path);
    // card.id2 takes precedence: the deck is looked at only when that file is missing.
    const bool present = key.stamp.exists || currentDeckCard(&key);
    // The key includes the file's stamp, so rewriting card.id2 counts as laying a new card.
    if (present && s.cardPresent && key == s.card)
        return true;
    // Taken away, replaced, or laid again: a new card with nothing found, selected or read yet.
    s.cardPresent = present;
    s.card = present ? key : CardKey();
    s.cardBytes.clear();
    s.cardBytesLoaded = false;
    s.found = s.selected = s.halted = false;
    return present;
}

bool VirtualReader::loadCardBytes()
{
    State& s = m_state;
    // The read is remembered even when it comes up short, so a bad file is read again only after
    // the card changes.
    if (!s.cardBytesLoaded) {
        std::ifstream in(s.card.path, std::ios::binary);
        // Fingerprint data beyond the two templates would not fit the caller's buffer: cut.
        s.cardBytes.assign(TextBytes + PhotoBytes + FingerprintBytes, 0);
        in.read(reinterpret_cast<char*>(s.cardBytes.data()), static_cast<std::streamsize>(s.cardBytes.size()));
        // gcount() gives the bytes actually read: an 1800-byte file leaves 1800, and a missing
        // file leaves 0, which fails the check below.
        s.cardBytes.resize(static_cast<std::size_t>(in.gcount()));
        s.cardBytesLoaded = true;
    }
    // A file shorter than text and photo is a card the reader cannot read.
    return s.cardBytes.size() >= TextBytes + PhotoBytes;
}

int32_t VirtualReader::openPort(int32_t port)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the port named in reader.ini opens, and only while the reader is plugged; opening it
    // again also succeeds.
    if (!refresh() || m_state.unplugged || port != m_state.ini.port)
        return PortInvalid;
    m_state.openPort = port;
    return Success;
}

int32_t VirtualReader::closePort(int32_t port)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Its result is not needed: without a folder no port is recorded as open, so portOpen fails.
    refresh();
    if (!portOpen(port))
        return PortInvalid;
    m_state.openPort = 0;
    return Success;
}

int32_t VirtualReader::getSamStatus(int32_t port)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return linkState(port);
}

int32_t VirtualReader::startFindIdCard(int32_t port, unsigned char* scratch)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (const int32_t link = linkState(port); link != Success)
        return link;
    // The scratch buffer is cleared whether or not a card is found, but only once the link is
    // good.
    if (scratch)
        std::memset(scratch, 0, 16);
    // A card already read is not reported again until observeCard sees it taken away or laid anew.
    if (!observeCard() || m_state.halted)
        return NoCard;
    m_state.found = true;
    return CardFound;
}

int32_t VirtualReader::selectIdCard(int32_t port, unsigned char* scratch)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (const int32_t link = linkState(port); link != Success)
        return link;
    if (scratch)
        std::memset(scratch, 0, 16);
    // failSelect in reader.ini makes select fail even when a card was found.
    if (!observeCard() || !m_state.found || m_state.ini.failSelect)
        return SelectFailed;
    m_state.selected = true;
    return Success;
}

int32_t VirtualReader::readBase(int32_t port, unsigned char* text, uint32_t* textLen, unsigned char* photo,
                                uint32_t* photoLen, unsigned char* fp, uint32_t* fpLen, bool withFingerprints)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (const int32_t link = linkState(port); link != Success)
        return link;
    if (!text || !textLen || !photo || !photoLen || (withFingerprints && (!fp || !fpLen)))
        return BadParameter;
    State& s = m_state;
    // A card read once can be read again while it lies there; a new one must be selected first.
    if (!observeCard() || !(s.selected || s.halted) || s.ini.failRead || !loadCardBytes()) {
        s.selected = false;
        return ReadFailed;
    }
    const unsigned char* bytes = s.cardBytes.data();
    std::memcpy(text, bytes, TextBytes);
    *textLen = s.ini.textLength;
    std::memcpy(photo, bytes + TextBytes, PhotoBytes);
    *photoLen = PhotoBytes;
    if (withFingerprints) {
        // Whatever lies past text and photo, between 0 and 1024 bytes: a file of 1280 + 512 bytes
        // gives 512.
        const std::size_t fpSize = s.cardBytes.size() - TextBytes - PhotoBytes;
        std::memcpy(fp, bytes + TextBytes + PhotoBytes, fpSize);
        *fpLen = static_cast<uint32_t>(fpSize);
    }
    // halted lets readBase repeat without another select, while find reports NoCard for this card.
    s.found = s.selected = false;
    s.halted = true;
    return Success;
}

int32_t VirtualReader::readNewAppMsg(int32_t port, unsigned char* buffer, uint32_t* length)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (const int32_t link = linkState(port); link != Success)
        return link;
    if (!buffer || !length)
        return BadParameter;
    // Needs a card on the reader, but neither find nor select.
    if (!observeCard())
        return ReadFailed;
    const std::vector<unsigned char>& reply = m_state.ini.newAddress;
    if (reply.empty())
        return NoNewAddress;
    // The whole configured reply is copied, and its length comes from reader.ini.
    std::memcpy(buffer, reply.data(), reply.size());
    *length = static_cast<uint32_t>(reply.size());
    return Success;
}

int32_t VirtualReader::getSamId(int32_t port, unsigned char* id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (const int32_t link = linkState(port); link != Success)
        return link;
    if (!id)
        return BadParameter;
    std::memcpy(id, m_state.ini.samId.data(), SamIdBytes);
    return Success;
}

int32_t VirtualReader::getComBaud(int32_t port, uint32_t* baud)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (const int32_t link = serialLinkState(port); link != Success)
        return link;
    if (!baud)
        return BadParameter;
    *baud = m_state.baud;
    return Success;
}

int32_t VirtualReader::setComBaud(int32_t port, uint32_t current, uint32_t wanted)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (const int32_t link = serialLinkState(port); link != Success)
        return link;
    // wanted is checked before current, so an unsupported rate gives BadParameter even when
    // current is wrong.
    if (std::find(std::begin(SupportedBauds), std::end(SupportedBauds), wanted) == std::end(SupportedBauds))
        return BadParameter;
    if (current != m_state.baud)
        return NoAnswer;  // spoken to at the wrong rate, the module stays silent
    m_state.baud = wanted;
    // Marks the rate as set by a call, so refresh keeps it until reader.ini changes.
    m_state.baudChanged = true;
    return Success;
}

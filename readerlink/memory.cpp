// Terminal memory read and write, and the directory block read from memory.
#include "link.h"
#include "readerlink.h"

#include <cstring>
#include <vector>

using namespace readerlink;

namespace {

// Start and length of the directory block. 4096 / 28 gives 146 whole entries; the 8 bytes left
// over never form one.
constexpr uint32_t kDirectoryAddress = 0x13000;
constexpr uint32_t kDirectoryLength = 4096;
constexpr size_t kEntrySize = 28;
constexpr size_t kNameOffset = 7;
constexpr size_t kNameLength = 20;
const char *const kDirectoryFile = "tempmem";

// An entry counts as a file when byte 0 is 'J' and byte 2 is 0xFF; byte 1 is not looked at.
bool holdsFile(const uint8_t *entry)
{
    return entry[0] == 'J' && entry[2] == 0xFF;
}

// The directory copy as read, or false when it cannot be read.
bool readDirectory(std::vector<uint8_t> &bytes)
{
    File in(kDirectoryFile, "rb");
    if (!in)
        return false;
    // Sized for the full block, then cut to what fread delivered, so a short file gives fewer
    // entries instead of zero-filled ones.
    bytes.assign(kDirectoryLength, 0);
    const size_t n = std::fread(bytes.data(), 1, bytes.size(), in.get());
    bytes.resize(n);
    return true;
}

// Requests the range and writes each byte to the file as it arrives. The file is opened, and an
// older one emptied, only after the handshake, so a silent terminal leaves it untouched; a later
// failure does not.
int32_t readMemory(int32_t port, uint32_t address, uint32_t length, const char *rawPath)
{
    if (!beginCommand(port, 500))
        return kNoTerminal;
    File out(localPath(rawPath), "wb");
    if (!out) {
        closePort();
        return kLocalFile;
    }
    writeByte(kEsc);
    writeByte('U');
    writeNumber(address);
    writeNumber(length);
    uint8_t sum = 0;
    for (uint32_t i = 0; i < length; ++i) {
        uint8_t b = 0;
        if (!readByte(b)) {
            closePort();
            return kNoReply;
        }
        std::fputc(b, out.get());
        // Kept to 8 bits like the terminal's: 0xFF followed by 0x02 gives 0x01.
        sum = static_cast<uint8_t>(sum + b);
    }
    uint8_t theirs = 0;
    if (!readByte(theirs) || theirs != sum) {
        closePort();
        return kBadReply;
    }
    // The sum vouches only for the link, so the result of closing the file decides between kDone
    // and kLocalFile.
    const bool written = out.close();
    closePort();
    return written ? kDone : kLocalFile;
}

// Sends exactly `length` bytes whatever the size of the file: a longer file is cut off, and the
// filler for a shorter one enters the sum too.
int32_t writeMemory(int32_t port, uint32_t address, uint32_t length, const char *rawPath)
{
    if (!beginCommand(port, 500))
        return kNoTerminal;
    File in(localPath(rawPath), "rb");
    if (!in) {
        closePort();
        return kLocalFile;
    }
    writeByte(kEsc);
    writeByte('V');
    writeNumber(address);
    writeNumber(length);
    pauseMs(100);
    uint8_t sum = 0;
    for (uint32_t i = 0; i < length; ++i) {
        // Widened to 64 bits because i * 100 can exceed 32 bits. With length 0 the loop never
        // runs, so nothing divides by zero.
        if (i > 0)
            reportProgress(static_cast<int64_t>(i) * 100 / length);
        const int c = std::fgetc(in.get());
        const uint8_t b = c == EOF ? 0xFF : static_cast<uint8_t>(c); // past the end: 0xFF
        writeByte(b);
        sum = static_cast<uint8_t>(sum + b);
    }
    uint8_t theirs = 0;
    if (!readByte(theirs) || theirs != sum) {
        closePort();
        return kBadReply;
    }
    closePort();
    return kDone;
}

} // namespace

READERLINK_API int32_t memup(int32_t port, uint32_t address, uint32_t length, const char *path)
{
    return readMemory(port, address, length, path);
}

READERLINK_API int32_t memdown(int32_t port, uint32_t address, uint32_t length, const char *path)
{
    return writeMemory(port, address, length, path);
}

// Takes the port of the last successful handshake, which handshake() stores in the shared state.
READERLINK_API int32_t uploadmem(uint32_t address, uint32_t length, const char *path)
{
    return readMemory(state().currentPortNumber, address, length, path);
}

READERLINK_API int32_t downmem(uint32_t address, uint32_t length, const char *path)
{
    return writeMemory(state().currentPortNumber, address, length, path);
}

READERLINK_API int32_t getfilecount(int32_t port)
{
    // Dropped first, so that after a failed handshake getfilename finds no directory instead of an
    // outdated one.
    std::remove(kDirectoryFile);
    // The failure codes of readMemory lie above 200 and kDone is 1; each failure is reported as
    // kNoTerminal.
    if (readMemory(port, kDirectoryAddress, kDirectoryLength, kDirectoryFile) > 200)
        return kNoTerminal;
    pauseMs(200);
    std::vector<uint8_t> bytes;
    if (!readDirectory(bytes))
        return kLocalFile;
    // Only entries that lie wholly within the bytes read count.
    int32_t count = 0;
    for (size_t at = 0; at + kEntrySize <= bytes.size(); at += kEntrySize) {
        if (holdsFile(&bytes[at]))
            ++count;
    }
    return count;
}

// Looks up the n-th file, counted from 1, in the copy getfilecount left on disk, without
// contacting the terminal. `name` needs room for 21 bytes; null only asks whether the entry
// exists.
READERLINK_API int32_t getfilename(int32_t n, char *name)
{
    std::vector<uint8_t> bytes;
    if (!readDirectory(bytes))
        return kLocalFile;
    if (n <= 0)
        return 0;
    int32_t seen = 0;
    for (size_t at = 0; at + kEntrySize <= bytes.size(); at += kEntrySize) {
        // `seen` grows only for entries that hold a file. With files in entries 0, 2 and 5, n = 2
        // stops at byte 56 and copies the name from byte 63.
        if (!holdsFile(&bytes[at]) || ++seen != n)
            continue;
        if (name) {
            std::memcpy(name, &bytes[at + kNameOffset], kNameLength);
            name[kNameLength] = '\0';
        }
        return 1;
    }
    return 0;
}

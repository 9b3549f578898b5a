// Listing, delete, length and version commands.
#include "link.h"
#include "readerlink.h"

#include <cstring>
#include <vector>

using namespace readerlink;

namespace {

constexpr size_t kRecordSize = 24;
const char *const kListFile = "filetmp.tmp";

// The length exchange shared by cbjfilelen and getfileinfo: 1 and the
// length, or the failure code.
int32_t askLength(int32_t port, const char *path, bool splitFirst, uint32_t &length)
{
    // sendNameField needs the wireName that splitName leaves in the state. Splitting here changes
    // the stored name even if no terminal answers; the later split happens only after the first
    // reply.
    if (splitFirst)
        splitName(path);
    if (!beginCommand(port, 500))
        return kNoTerminal;
    writeByte(kEsc);
    writeByte('\\');
    uint8_t reply = 0;
    // Any byte will do as the first reply; only silence fails.
    if (!readByte(reply)) {
        closePort();
        return kNoReply;
    }
    if (!splitFirst)
        splitName(path);
    sendNameField(state().wireName);
    // The short-circuit reads STX first and 'O' second, so a time-out and a wrong byte end in the
    // same code.
    if (!readByte(reply) || reply != kStx || !readByte(reply) || reply != 'O') {
        closePort();
        return kBadReply;
    }
    length = 0;
    for (int i = 0; i < 4; ++i) {
        if (!readByte(reply)) {
            closePort();
            return kBadReply;
        }
        // Most significant byte first: 00 01 02 03 gives 66051.
        length = (length << 8) | reply;
    }
    // By now length is already filled in, so a caller may use it only when the result is kDone.
    if (!readByte(reply) || reply != kBang) {
        closePort();
        return kBadReply;
    }
    closePort();
    return kDone;
}

} // namespace

READERLINK_API int32_t getlist(int32_t port)
{
    // Removed before anything can fail, so an earlier listing is never mistaken for the result of
    // this call.
    std::remove(kListFile);
    if (!beginCommand(port, 500))
        return kNoTerminal;
    writeByte(kEsc);
    writeByte('f');
    uint8_t count = 0;
    if (!readByte(count)) {
        closePort();
        return kBadReply;
    }
    writeByte(count);
    // The count is one byte: at most 255 records.
    std::vector<uint8_t> list(static_cast<size_t>(count) * kRecordSize);
    // Each byte is echoed as it arrives, and the whole list is held in memory before the file is
    // made. A count of 3 means 72 bytes.
    for (uint8_t &b : list) {
        if (!readByte(b)) {
            closePort();
            return kBadReply;
        }
        writeByte(b);
    }
    uint8_t last = 0;
    readByte(last); // closing byte; neither its value nor its absence matters
    closePort();

    File out(kListFile, "wb");
    if (!out)
        return kLocalFile;
    // With no records the write is skipped, but the opened file remains as an empty list.
    if (!list.empty() && std::fwrite(list.data(), 1, list.size(), out.get()) != list.size()) {
        out.close();
        std::remove(kListFile);
        return kLocalFile;
    }
    // Buffered data may reach the disk only at close, so a failure here counts as a failed write.
    if (!out.close()) {
        std::remove(kListFile);
        return kLocalFile;
    }
    return count;
}

READERLINK_API int32_t deletefile(int32_t port, const char *name)
{
    if (!beginCommand(port, 500))
        return kNoTerminal;
    writeByte(kEsc);
    writeByte('Z');
    uint8_t reply = 0;
    if (!readByte(reply) || reply != kBang) {
        closePort();
        return kNoReply;
    }
    // The name goes out exactly as given: no split, no case change.
    state().wireName = name ? name : "";
    sendNameField(state().wireName);
    const uint8_t expected[3] = {kStx, 'O', kBang};
    // The answer must be exactly STX, 'O', '!' in that order.
    for (uint8_t e : expected) {
        if (!readByte(reply) || reply != e) {
            closePort();
            return kNoReply;
        }
    }
    closePort();
    return kDone;
}

// Returns only the outcome of the exchange; the length read is not passed on.
READERLINK_API int32_t cbjfilelen(int32_t port, const char *path)
{
    uint32_t length = 0;
    return askLength(port, path, false, length);
}

READERLINK_API int32_t getfileinfo(int32_t port, const char *path)
{
    uint32_t length = 0;
    // Each failure code becomes 0, which is also the result for an empty file.
    if (askLength(port, path, true, length) != kDone)
        return 0;
    return static_cast<int32_t>(length);
}

// The caller's text needs room for 16 bytes: up to 15 characters and the terminator. Reading stops
// at '$', which is not stored. For "1.05$" the result is 5, from the fourth character. If a byte
// fails to come before that, the result is 0 and text is left untouched.
READERLINK_API int32_t get_ver(int32_t port, char *text)
{
    if (!beginCommand(port, 80))
        return kNoTerminal;
    writeByte(kEsc);
    writeByte('C');
    pauseMs(20);
    writeByte(kBang);
    char version[16];
    size_t n = 0;
    while (n < 15) {
        uint8_t b = 0;
        if (!readByte(b)) {
            closePort();
            return 0;
        }
        if (b == '$')
            break;
        version[n++] = static_cast<char>(b);
    }
    version[n] = '\0';
    uint8_t last = 0;
    readByte(last); // closing byte; not looked at
    closePort();
    // The version is the digit in the fourth place; a shorter text has none.
    const int32_t value = n >= 4 ? static_cast<int32_t>(static_cast<signed char>(version[3])) - 48 : 0;
    if (text)
        std::memcpy(text, version, n + 1);
    return value;
}

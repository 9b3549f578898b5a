// The older command set: port selection and status, control commands,
// password, clearing a data area, and the program and data-area transfers.
// These commands open the current port directly, without the handshake,
// and close it themselves.
#include "link.h"
#include "readerlink.h"

#include <cstring>
#include <new>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace readerlink;

namespace {

// Counts characters of the hex text, two to a byte, not program bytes.
constexpr long kProgramMaxChars = 65535;
constexpr long kAreaMaxBytes = 520000;
constexpr long kAreaBlock = 2048;
constexpr int kAreaMaxResends = 3;

// Tells a status from the failure codes queryStatus returns in the same integer, which all lie
// above 63.
bool isStatus(int32_t value)
{
    return value >= 0 && value < 64;
}

// Status frame STX, value, ETX: the value (0..63), 110, 120 or 124.
int32_t queryStatus()
{
    if (openNamedPort() != 0)
        return kPortFailed;
    writeByte(kEsc);
    writeByte('A');
    uint8_t frame[3];
    for (uint8_t &b : frame) {
        if (!readByte(b)) {
            closePort();
            return kNoStatus;
        }
    }
    closePort();
    // All three bytes are read before any is judged, so a malformed frame gives kOldBadReply and a
    // short one kNoStatus.
    if (frame[0] == kStx && frame[2] == kEtx && frame[1] < 64)
        return frame[1];
    return kOldBadReply;
}

// Whether the device of the current port can be had for ourselves.
bool probeCurrentPort()
{
    const std::string path = devicePath(state().currentPortName);
    if (path.empty())
        return false;
    // O_NONBLOCK keeps the open from waiting for carrier on a serial line.
    const int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ours = flock(fd, LOCK_EX | LOCK_NB) == 0;
    // Closing also gives up the lock, which openNamedPort must be able to take again right
    // afterwards.
    close(fd);
    return ours;
}

// Tries the four ports in order and stops at the first that returns a valid status. A port that
// fails the probe is skipped, but a failed open after a good probe ends the search.
// currentPortName changes with each try, so it stays at COM4 when none answers; currentPortNumber
// changes only on success.
int32_t findPort()
{
    for (int32_t n = 1; n <= 4; ++n) {
        state().currentPortName = portName(n);
        if (!probeCurrentPort())
            continue;
        const int32_t r = queryStatus();
        if (r == kPortFailed)
            return kPortFailed;
        if (!isStatus(r))
            continue;
        waitSeconds(1);
        state().currentPortNumber = n;
        return n;
    }
    return kOldNoReply;
}

// Sends ESC and a letter on the current port without awaiting a reply.
int32_t sendControl(char letter, int32_t done)
{
    if (openNamedPort() != 0)
        return kPortFailed;
    writeByte(kEsc);
    writeByte(letter);
    // The caller's done code says only that the port opened and the two bytes were handed over,
    // not that the terminal acted on them.
    closePort();
    return done;
}

// The file's name without its directory, up to its first dot.
std::string areaName(const std::string &path)
{
    // Either kind of slash ends the directory: "data\area.tab.old" gives "area". A name that
    // starts with a dot gives an empty string.
    const size_t sep = path.find_last_of("\\/");
    std::string name = sep == std::string::npos ? path : path.substr(sep + 1);
    const size_t dot = name.find('.');
    if (dot != std::string::npos)
        name.resize(dot);
    return name;
}

// Maps 'A' (0x41) to 10 and '7' (0x37) to 7; lower case needs its own branch because its codes lie
// 0x20 higher. Nothing is checked: a character that is not a hex digit yields a meaningless
// number, not an error.
int hexValue(uint8_t c)
{
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c > 0x40 ? c - 0x37 : c - 0x30;
}

} // namespace

READERLINK_API int32_t hs_state(int32_t operation)
{
    switch (operation) {
    case 0:
        return sendControl('K', kSentK);
    case 1:
    case 2:
    case 3:
    case 4: {
        // The chosen name stays current for later commands even if no terminal answers.
        // currentPortNumber is not touched here.
        state().currentPortName = portName(operation);
        const int32_t r = queryStatus();
        if (r == kPortFailed)
            return kPortFailed;
        waitSeconds(1);
        return isStatus(r) ? operation : kOldNoReply;
    }
    case 5:
        return findPort();
    case 6:
        return queryStatus();
    case 7: {
        const int32_t r = sendControl('H', kSentH);
        // The wait follows only a command that was really sent; a failed open returns at once.
        if (r == kSentH)
            waitSeconds(1);
        return r;
    }
    default:
        return kOutOfRange;
    }
}

READERLINK_API int32_t down_psd(const char *password)
{
    if (openNamedPort() != 0)
        return kPortFailed;
    writeByte(kEsc);
    writeByte('I');
    uint8_t reply = 0;
    if (!readByte(reply)) {
        closePort();
        return kOldNoReply;
    }
    if (reply != kBang) {
        closePort();
        return kOldBadReply;
    }
    sendHashes();
    const std::string text = password ? password : "";
    for (char c : text)
        writeByte(static_cast<uint8_t>(c));
    // Blanks fill the field up to eight characters, so a null or empty password goes out as eight
    // blanks. A longer one is sent whole.
    for (size_t i = text.size(); i < 8; ++i)
        writeByte(' ');
    const int32_t result = readByte(reply) && reply == kBang ? kPasswordSet : kOldBadReply;
    closePort();
    return result;
}

READERLINK_API int32_t del_dbf(int32_t area)
{
    if (openNamedPort() != 0)
        return kPortFailed;
    // The range is checked after the open, so a port failure is reported ahead of a bad area.
    // Every area let through fits the single digit sent below.
    if (!((area >= 1 && area <= 6) || area == 8)) {
        closePort();
        return kOutOfRange;
    }
    writeByte(kEsc);
    writeByte('F');
    writeByte('0' + area);
    uint8_t reply = 0;
    readByte(reply); // acknowledgement; neither its value nor its absence matters
    closePort();
    waitSeconds(1);
    return kAreaCleared;
}

READERLINK_API int32_t down_prg(const char *rawPath)
{
    splitName(rawPath);
    // The extension comes from the splitName call just above, so that call must stay first. Such
    // files go through downfile on currentPortNumber, not the exchange below.
    if (state().extension == ".dwn")
        return downfile(state().currentPortNumber, rawPath);

    File file(localPath(rawPath), "rb");
    if (!file || std::fseek(file.get(), 0, SEEK_SET) != 0)
        return kOldLocalFile;
    // The text begins with the start address in hex, so a leading '8' means a start between 0x8000
    // and 0x8FFF.
    if (std::fgetc(file.get()) != '8')
        return kNotProgram;
    std::rewind(file.get());
    if (openNamedPort() != 0)
        return kPortFailed;
    // From here on each return must go through finish, or the port stays open and the next
    // openNamedPort fails.
    auto finish = [&](int32_t code) {
        closePort();
        return code;
    };

    writeByte(kEsc);
    writeByte('J');
    uint8_t reply = 0;
    if (!readByte(reply))
        return finish(kOldNoReply);
    if (reply != kBang)
        return finish(kOldBadReply);
    sendHashes();

    const long chars = file.length();
    if (chars < 0)
        return finish(kNoLength);
    if (chars > kProgramMaxChars)
        return finish(kTooLong);
    std::vector<uint8_t> text(static_cast<size_t>(chars));
    if (std::fread(text.data(), 1, text.size(), file.get()) != text.size())
        return finish(kNoLength);
    // Byte n is made of characters 2n and 2n+1, so the text must be unbroken hex: "80" gives 128,
    // and a line break would be taken for a digit.
    auto byteAt = [&](size_t index) {
        return static_cast<uint8_t>(hexValue(text[2 * index]) * 16 + hexValue(text[2 * index + 1]));
    };
    // The header gives start and end address; the file must hold the bytes
    // between them, and the end must lie above the start.
    if (text.size() < 8)
        return finish(kNoLength);
    // The end address is exclusive. "80008003" gives 32768 and 32771, so three program bytes
    // follow and the text needs at least 8 + 6 = 14 characters.
    const long startAddress = byteAt(0) * 256L + byteAt(1);
    const long endAddress = byteAt(2) * 256L + byteAt(3);
    if (endAddress <= startAddress || static_cast<long>(text.size()) < 8 + 2 * (endAddress - startAddress))
        return finish(kNoLength);

    // The four address bytes are sent as well: three program bytes make a total of 7. Characters
    // beyond that are ignored.
    const size_t total = 4 + static_cast<size_t>(endAddress - startAddress);
    // Each byte waits for its echo before the next goes out. There is no resend here: one wrong
    // echo ends the load.
    for (size_t i = 0; i < total; ++i) {
        const uint8_t b = byteAt(i);
        writeByte(b);
        if (!readByte(reply))
            return finish(kOldNoReply);
        if (reply != b)
            return finish(kOldBadReply);
    }
    if (!readByte(reply))
        return finish(kOldNoReply);
    return finish(reply == kBang ? kProgramLoaded : kOldBadReply);
}

READERLINK_API int32_t down_dbf(const char *rawPath, int32_t area)
{
    const std::string path = localPath(rawPath);
    File file(path, "rb");
    if (!file)
        return kOldLocalFile;
    // Taken from the cleaned local path, so the terminal gets the bare name without directory or
    // extension.
    const std::string name = areaName(path);
    if (openNamedPort() != 0)
        return kPortFailed;
    auto finish = [&](int32_t code) {
        closePort();
        return code;
    };

    const uint8_t digit = static_cast<uint8_t>('0' + area);
    writeByte(kEsc);
    writeByte('B');
    writeByte(digit);
    uint8_t reply = 0;
    if (!readByte(reply))
        return finish(kOldNoReply);
    if (reply != kStx)
        return finish(kOldBadReply);
    if (!readByte(reply))
        return finish(kOldNoReply);
    // The terminal must repeat the area digit before any data is sent.
    if (reply != digit)
        return finish(kOldBadReply);
    sendHashes();

    int resends = 0; // names and blocks together, for the whole call
    for (;;) {
        // The sum covers the name's characters modulo 256; the zero padding would add nothing. For
        // "AB" it is 65 + 66 = 131.
        uint8_t sum = 0;
        for (char c : name) {
            writeByte(static_cast<uint8_t>(c));
            sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
        }
        for (size_t i = name.size(); i < 8; ++i)
            writeByte(0);
        writeByte(sum);
        uint8_t a = 0, b = 0;
        if (!readByte(a) || !readByte(b))
            return finish(kNoStatus);
        if (a == kStx && b == 'O')
            break;
        // Any answer other than STX 'O' repeats the name. The test comes before the increment, so
        // four repeats are possible and the fifth refusal ends the call. Repeats used here are no
        // longer available to the blocks.
        if (resends > kAreaMaxResends)
            return finish(kOldBadReply);
        ++resends;
    }

    const long length = file.length();
    if (length < 0)
        return finish(kOldLocalFile);
    if (length > kAreaMaxBytes)
        return finish(kTooLong);
    // Most significant byte first, each confirmed by its echo.
    for (int shift = 24; shift >= 0; shift -= 8) {
        const uint8_t b = static_cast<uint8_t>((static_cast<uint32_t>(length) >> shift) & 0xFF);
        writeByte(b);
        if (!readByte(reply))
            return finish(kOldNoReply);
        if (reply != b)
            return finish(kOldBadReply);
    }

    std::vector<uint8_t> block(kAreaBlock);
    long position = 0;
    // A length of 5000 goes out as blocks of 2048, 2048 and 904 bytes. An empty file skips the
    // loop and goes straight to the closing byte.
    while (position < length) {
        const long size = length - position < kAreaBlock ? length - position : kAreaBlock;
        // The seek is needed for a resend: position has not moved then, but the file pointer
        // already stands behind the block.
        if (std::fseek(file.get(), position, SEEK_SET) != 0
            || std::fread(block.data(), 1, static_cast<size_t>(size), file.get()) != static_cast<size_t>(size))
            return finish(kOldLocalFile);
        uint8_t sum = 0;
        for (long i = 0; i < size; ++i) {
            // Block bytes are not echoed; the sum after them is the check, and the two-byte answer
            // settles the whole block.
            writeByte(block[i]);
            sum = static_cast<uint8_t>(sum + block[i]);
        }
        writeByte(sum);
        uint8_t a = 0, b = 0;
        if (!readByte(a) || !readByte(b))
            return finish(kNoStatus);
        if (a == kStx && b == 'O') {
            position += size;
        } else if (a == kStx && b == 'P') {
            // Only STX 'P' asks for the block again; other answers end the transfer.
            if (resends > kAreaMaxResends)
                return finish(kOldBadReply);
            ++resends;
        } else {
            return finish(kOldBadReply);
        }
    }
    if (!readByte(reply) || reply != kBang)
        return finish(kOldBadReply);
    return finish(kAreaSent);
}

READERLINK_API int32_t up_dbf(const char *rawPath, int32_t area)
{
    if (openNamedPort() != 0)
        return kPortFailed;
    const std::string path = localPath(rawPath);
    // Opening empties an existing file, so it comes after the port is open: a port failure leaves
    // the old file as it was.
    File file(path, "wb");
    if (!file) {
        closePort();
        return kOldLocalFile;
    }
    // Gives up the transfer: the file is closed and then deleted, so a partly received area is not
    // left behind. Used for the failures up to the end of the block loop.
    auto fail = [&](int32_t code) {
        file.close();
        closePort();
        std::remove(path.c_str());
        return code;
    };

    const uint8_t digit = static_cast<uint8_t>('0' + area);
    writeByte(kEsc);
    writeByte('D');
    writeByte(digit);
    uint8_t b = 0;
    // Eight '#' must come before the length; any other byte ends the call.
    for (int i = 0; i < 8; ++i) {
        if (!readByte(b))
            return fail(kNoStatus);
        if (b != kHash)
            return fail(kNoPreamble);
    }
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i) {
        if (!readByte(b))
            return fail(kNoStatus);
        // Each length byte is echoed so that the terminal can compare it.
        writeByte(b);
        length = (length << 8) | b;
    }
    // The nothrow form turns a failed allocation into kNoMemory instead of an exception leaving
    // the exported function.
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[kAreaBlock]);
    if (!block)
        return fail(kNoMemory);

    int resends = 0;
    uint32_t position = 0;
    while (position < length) {
        const uint32_t size = length - position < kAreaBlock ? length - position : kAreaBlock;
        uint8_t sum = 0;
        for (uint32_t i = 0; i < size; ++i) {
            if (!readByte(b))
                return fail(kNoStatus);
            block[i] = b;
            sum = static_cast<uint8_t>(sum + b);
            // Unlike in down_dbf, data bytes are echoed one by one, and the block sum is checked
            // as well.
            writeByte(b);
        }
        uint8_t theirs = 0;
        if (!readByte(theirs))
            return fail(kNoStatus);
        // The block is stored before STX 'O' goes out, so the terminal never gets an
        // acknowledgement for data the file refused.
        if (theirs == sum) {
            if (std::fseek(file.get(), static_cast<long>(position), SEEK_SET) != 0
                || std::fwrite(block.get(), 1, size, file.get()) != size)
                return fail(kOldLocalFile);
            writeByte(kStx);
            writeByte('O');
            position += size;
        } else {
            // On a wrong sum position stays put, so the repeated block overwrites the same part of
            // the buffer and nothing bad reaches the file.
            if (resends > kAreaMaxResends)
                return fail(kOldBadReply);
            ++resends;
            writeByte(kStx);
            writeByte('P');
        }
    }
    // Closing flushes what is still buffered, so a late write error shows up here. Success needs
    // both this and the terminal's final '!'.
    const bool written = file.close();
    block.reset();
    const int32_t result = readByte(b) && b == kBang && written ? kAreaFetched : kOldBadReply;
    closePort();
    return result;
}

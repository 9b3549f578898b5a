// Speed change and the two directions of file transfer.
#include "link.h"
#include "readerlink.h"

#include <cstdio>
#include <vector>

using namespace readerlink;

namespace {

constexpr long kBlock = 4096;
constexpr long kDwnOffset = 1048576;      // program images are placed from 1 MiB
constexpr long kDwnLargeOffset = 2097152; // and from 2 MiB in images of 2 MiB and more
constexpr int kSendMaxResends = 5;
constexpr int kFetchMaxResends = 3;
const char *const kFetchFile = "mem.up";

int32_t send(int32_t port, const char *rawPath)
{
    splitName(rawPath);
    const std::string path = localPath(rawPath);
    setcommbps(port, kTransferSpeed);

    if (!beginCommand(port, 500))
        return kNoTerminal;

    File file(path, "rb");
    auto fail = [&](int32_t code) {
        closePort();
        file.close();
        setcommbps(port, kDefaultSpeed);
        return code;
    };
    if (!file)
        return fail(kLocalFile);
    const long length = file.length();
    if (length < 0)
        return fail(kLocalFile);
    long count = length;
    if (state().extension == ".dwn") {
        // A program image shorter than the part that is never sent is
        // not an image: refuse it before anything goes to the terminal.
        if (length < kDwnOffset)
            return fail(kLocalFile);
        count = length < kDwnLargeOffset ? length - kDwnOffset : length - kDwnLargeOffset;
    }

    writeByte(kEsc);
    writeByte('S');
    uint8_t reply = 0;
    readByte(reply); // the terminal's ready byte; its value does not matter
    sendHashes();
    sendNameField(state().wireName);
    if (!readByte(reply) || reply != kStx)
        return fail(kBadReply);
    if (!readByte(reply) || (reply != 'O' && reply != 'Q'))
        return fail(kBadReply);
    pauseMs(10);

    for (int shift = 24; shift >= 0; shift -= 8) {
        const uint8_t b = static_cast<uint8_t>((static_cast<uint32_t>(count) >> shift) & 0xFF);
        writeByte(b);
        if (!readByte(reply) || reply != b)
            return fail(kBadReply);
    }

    std::vector<uint8_t> block(kBlock);
    long remaining = count;
    int resends = 0;
    while (remaining > 0) {
        const long start = length - remaining;
        const long size = remaining < kBlock ? remaining : kBlock;
        if (std::fseek(file.get(), start, SEEK_SET) != 0
            || std::fread(block.data(), 1, static_cast<size_t>(size), file.get()) != static_cast<size_t>(size))
            return fail(kLocalFile);
        uint8_t sum = 0;
        for (long i = 0; i < size; ++i) {
            writeByte(block[i]);
            sum = static_cast<uint8_t>(sum + block[i]);
            const long position = start + i + 1;
            if (position < length)
                reportProgress(static_cast<int64_t>(position) * 100 / length);
        }
        writeByte(sum);
        if (!readByte(reply) || reply != kStx)
            return fail(kBadReply);
        if (resends > kSendMaxResends)
            return fail(kSendGaveUp);
        if (readByte(reply) && reply == 'O') {
            resends = 0;
            remaining -= size;
        } else {
            ++resends;
        }
    }

    if (!readByte(reply) || reply != kBang)
        return fail(kBadReply);
    closePort();
    file.close();
    setcommbps(port, kDefaultSpeed);
    return kDone;
}

// Fetches the terminal file named by `rawPath` into that local path; with a
// destination, the local copy is then copied there and removed. The data
// arrives in mem.up and takes the place of the local file only when the
// transfer is complete: a failed fetch leaves an older file of the name as
// it was.
int32_t fetch(int32_t port, const char *rawPath, const char *destination)
{
    setcommbps(port, kTransferSpeed);
    const std::string path = localPath(rawPath);

    if (!beginCommand(port, 500))
        return kNoTerminal;
    splitName(rawPath);

    File mem(kFetchFile, "wb");
    if (!mem) {
        closePort();
        return kLocalFile;
    }
    auto fail = [&](int32_t code) {
        closePort();
        mem.close();
        return code;
    };

    writeByte(kEsc);
    writeByte('T');
    uint8_t reply = 0;
    if (!readByte(reply) || reply != kBang)
        return fail(kNoReply);
    sendHashes();
    sendNameField(state().wireName);
    if (!readByte(reply) || reply != kStx || !readByte(reply) || reply != 'O')
        return fail(kNoReply);

    uint32_t length = 0;
    for (int i = 0; i < 4; ++i) {
        if (!readByte(reply))
            return fail(kNoReply);
        length = (length << 8) | reply;
    }

    std::vector<uint8_t> block(kBlock);
    uint32_t remaining = length;
    int resends = 0;
    while (remaining > 0) {
        const uint32_t start = length - remaining;
        const uint32_t want = remaining < kBlock ? remaining : kBlock;
        uint32_t got = 0;
        uint8_t sum = 0;
        while (got < want) {
            uint8_t b;
            if (!readByte(b))
                break; // the block ends early; what came stays
            block[got++] = b;
            sum = static_cast<uint8_t>(sum + b);
            --remaining;
            if (remaining > 0)
                writeByte(b);
        }
        reportProgress(static_cast<int64_t>(length - remaining) * 100 / length);
        if (std::fseek(mem.get(), static_cast<long>(start), SEEK_SET) != 0
            || std::fwrite(block.data(), 1, got, mem.get()) != got)
            return fail(kLocalFile);
        writeByte(sum);

        bool stx = false;
        for (int i = 0; i < 4 && !stx; ++i)
            stx = readByte(reply) && reply == kStx;
        if (!stx)
            return fail(kNoStx);
        if (!readByte(reply))
            return fail(kBadReply);
        if (reply == 'P') {
            // Asked for the block again. A block that cannot get through
            // within three resends ends the fetch.
            remaining += got;
            if (++resends > kFetchMaxResends)
                return fail(kTooManyResends);
        } else if (reply == 'O') {
            if (resends > kFetchMaxResends)
                return fail(kTooManyResends);
            resends = 0;
        } else {
            return fail(kBadReply);
        }
    }

    if (!readByte(reply) || reply != kBang)
        return fail(kNoReply);
    closePort();
    if (!mem.close()) {
        setcommbps(port, kDefaultSpeed);
        return kLocalFile;
    }

    int32_t result = kDone;
    if (state().extension != ".dwn") {
        if (std::rename(kFetchFile, path.c_str()) != 0)
            result = kLocalFile; // the data stays in mem.up
    } else if (copyFile(kFetchFile, path, kDwnOffset)) {
        std::remove(kFetchFile);
    } else {
        result = kLocalFile; // the data stays in mem.up
    }
    if (result == kDone && destination) {
        const std::string target = localPath(destination);
        if (copyFile(path, target, 0))
            std::remove(path.c_str());
        else
            result = kLocalFile; // the fetched copy stays beside us
    }
    setcommbps(port, kDefaultSpeed);
    return result;
}

} // namespace

READERLINK_API int32_t setcommbps(int32_t port, int32_t speed)
{
    if (!beginCommand(port, 600))
        return kNoTerminal;
    // Takes effect from the next open; this exchange runs at the old speed.
    state().linkSpeed = speed;
    writeByte(kEsc);
    writeByte('e');
    uint8_t reply = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        writeByte(static_cast<int>((static_cast<uint32_t>(speed) >> shift) & 0xFF));
        if (!readByte(reply)) {
            closePort();
            return kNoReply;
        }
    }
    writeByte(kTab);
    if (!readByte(reply) || reply != kTab) {
        closePort();
        return kBadReply;
    }
    writeByte(kBang);
    closePort();
    return kDone;
}

READERLINK_API int32_t downfile(int32_t port, const char *path)
{
    return send(port, path);
}

READERLINK_API int32_t upfile(int32_t port, const char *path)
{
    return fetch(port, path, nullptr);
}

READERLINK_API int32_t uptofile(int32_t port, const char *name, const char *destination)
{
    return fetch(port, name, destination ? destination : "");
}

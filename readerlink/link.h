// Internal interface of the terminal link: library state, serial port,
// timing, name handling and the command cycle shared by all commands.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace readerlink {

constexpr uint8_t kStx = 0x02;
constexpr uint8_t kEtx = 0x03;
constexpr uint8_t kTab = 0x09;
constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kBang = '!';
constexpr uint8_t kHash = '#';

// Result codes of the newer command set.
constexpr int32_t kDone = 1;
constexpr int32_t kSendGaveUp = 117;
constexpr int32_t kNoReply = 201;
constexpr int32_t kBadReply = 202;
constexpr int32_t kLocalFile = 203;
constexpr int32_t kNoStx = 204;
constexpr int32_t kTooManyResends = 205;
constexpr int32_t kNoTerminal = 299;

// Result codes of the older command set.
constexpr int32_t kAreaFetched = 106;
constexpr int32_t kAreaSent = 107;
constexpr int32_t kOldLocalFile = 108;
constexpr int32_t kNoMemory = 109;
constexpr int32_t kOldBadReply = 110;
constexpr int32_t kSentK = 111;
constexpr int32_t kNoPreamble = 112;
constexpr int32_t kTooLong = 113;
constexpr int32_t kNoLength = 114;
constexpr int32_t kOutOfRange = 115;
constexpr int32_t kProgramLoaded = 116;
constexpr int32_t kAreaCleared = 117;
constexpr int32_t kOldNoReply = 119;
constexpr int32_t kNoStatus = 120;
constexpr int32_t kSentH = 121;
constexpr int32_t kPasswordSet = 122;
constexpr int32_t kNotProgram = 123;
constexpr int32_t kPortFailed = 124;

constexpr int32_t kDefaultSpeed = 38400;
constexpr int32_t kTransferSpeed = 115200;

struct LinkState {
    std::string currentPortName = std::string(20, ' ');
    int32_t currentPortNumber = 1;
    int32_t linkSpeed = kDefaultSpeed;
    int fd = -1;
    int32_t *progressTarget = nullptr;
    bool progressOn = false;
    // Result of the last name split.
    std::string baseName;
    std::string extension;
    std::string wireName;
};

LinkState &state();

// Port names "COM1".."COM4" for 1..4, nullptr otherwise.
const char *portName(int32_t number);
// Device path of a port name through READERLINK_COMn (default /dev/ttyS<n-1>);
// empty when the name is not one of the four.
std::string devicePath(const std::string &portName);

// Opens the current-port name (0) or fails with 124. Never replaces a
// handle that is still open.
int openNamedPort();
void closePort();
void discardInput();
bool readByte(uint8_t &byte);
void writeByte(int value);
void writeNumber(uint32_t value); // 4 bytes, most significant first, no echo
void reportProgress(int64_t percent);

// Pauses and the read time-out, scaled by READERLINK_TIMING_PERCENT; the
// read time-out alone by READERLINK_TIMEOUT_PERCENT when it is set.
void pauseMs(int milliseconds);
int readTimeoutMs();
void waitSeconds(int seconds);

// Names.
std::string lowerAndTrim(std::string text);
void splitName(const char *path);
std::string localPath(const char *path); // blanks at the end dropped
void sendNameField(const std::string &wireName);
void sendHashes();

// Handshake on a port (the body of openport).
int32_t handshake(int32_t port);
// closeport, 200 ms, handshake, pause. False when no terminal answered
// (the port is then closed).
bool beginCommand(int32_t port, int pauseAfterMs);

// Small file helpers.
// Copies `from` into `to` after `offset` bytes of zeros. The copy is written
// beside `to` under a name of its own and takes the place of `to` only when
// complete: a failed copy leaves `to` as it was.
bool copyFile(const std::string &from, const std::string &to, long offset);
// fopen, except that a file opened for writing is never reached through a
// symbolic link: a link in its place is refused.
std::FILE *openFile(const std::string &path, const char *mode);

// Owns a FILE* for the length of a command.
class File {
public:
    File() = default;
    File(const std::string &path, const char *mode) : f_(openFile(path, mode)) {}
    ~File() { close(); }
    File(const File &) = delete;
    File &operator=(const File &) = delete;
    explicit operator bool() const { return f_ != nullptr; }
    std::FILE *get() const { return f_; }
    bool close()
    {
        std::FILE *f = f_;
        f_ = nullptr;
        return f == nullptr || std::fclose(f) == 0;
    }
    // Length in bytes, -1 when it cannot be found.
    long length() const;

private:
    std::FILE *f_ = nullptr;
};

} // namespace readerlink

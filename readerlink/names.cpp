// Terminal file names, the name field and the handshake that opens every
// command of the newer set.
#include "link.h"
#include "readerlink.h"

#include <vector>

namespace readerlink {

namespace {

// Names are 8-bit text in the terminal's code page (GBK): a byte from 0x81
// up opens a character of two bytes whose second byte may look like an
// ASCII letter or a "\" (乗 is 0x81 0x5C). Such a byte belongs to its
// character: it is neither lower-cased nor taken for a separator.
std::vector<bool> secondBytes(const std::string &text)
{
    std::vector<bool> second(text.size(), false);
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const auto next = static_cast<unsigned char>(text[i + 1]);
        if (lead >= 0x81 && lead <= 0xFE && next >= 0x40 && next <= 0xFE && next != 0x7F) {
            second[i + 1] = true;
            ++i;
        }
    }
    return second;
}

// Directory separators: the terminal's own "\" and, on this platform, "/".
bool isSeparator(const std::string &path, const std::vector<bool> &second, size_t i)
{
    return !second[i] && (path[i] == '\\' || path[i] == '/');
}

} // namespace

std::string lowerAndTrim(std::string text)
{
    const std::vector<bool> second = secondBytes(text);
    for (size_t i = 0; i < text.size(); ++i) {
        char &c = text[i];
        if (!second[i] && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    // Walking back from the end: blanks and control bytes are cut until a
    // digit, letter or byte from 0x80 up is met; punctuation in between is
    // kept but does not stop the cutting.
    size_t end = text.size();
    for (size_t i = text.size(); i-- > 0;) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b >= 0x30)
            break;
        if (b <= 0x20)
            end = i;
    }
    text.resize(end);
    return text;
}

void splitName(const char *rawPath)
{
    const std::string path = rawPath ? rawPath : "";
    const size_t n = path.size();
    const std::vector<bool> second = secondBytes(path);
    LinkState &s = state();

    size_t dot = std::string::npos;
    for (size_t i = n; i-- > 1;) {
        if (path[i] == '.') {
            dot = i;
            break;
        }
    }
    if (dot != std::string::npos) {
        s.extension = lowerAndTrim(path.substr(dot));
        size_t sep = std::string::npos;
        for (size_t i = dot; i >= 1; --i) {
            if (isSeparator(path, second, i)) {
                sep = i;
                break;
            }
        }
        const size_t start = sep == std::string::npos ? 0 : sep + 1;
        s.baseName = lowerAndTrim(path.substr(start, dot - start));
        s.wireName = lowerAndTrim(s.baseName + s.extension);
        return;
    }
    size_t sep = std::string::npos;
    for (size_t i = n; i-- > 1;) {
        if (isSeparator(path, second, i)) {
            sep = i;
            break;
        }
    }
    s.baseName = lowerAndTrim(sep == std::string::npos ? path : path.substr(sep + 1));
    s.extension.clear();
    s.wireName = s.baseName;
}

std::string localPath(const char *path)
{
    std::string p = path ? path : "";
    while (!p.empty() && p.back() == ' ')
        p.pop_back();
    return p;
}

void sendNameField(const std::string &wireName)
{
    // 18 bytes: the name, a NUL, blank filler; a name of 18 or more
    // characters fills the field without a NUL. Then the sum of the 18.
    uint8_t field[18];
    for (uint8_t &b : field)
        b = ' ';
    const size_t n = wireName.size() < 18 ? wireName.size() : 18;
    for (size_t i = 0; i < n; ++i)
        field[i] = static_cast<uint8_t>(wireName[i]);
    if (n < 18)
        field[n] = 0;
    uint8_t sum = 0;
    for (uint8_t b : field) {
        writeByte(b);
        sum = static_cast<uint8_t>(sum + b);
    }
    pauseMs(10);
    writeByte(sum);
}

void sendHashes()
{
    for (int i = 0; i < 8; ++i)
        writeByte(kHash);
}

int32_t handshake(int32_t port)
{
    // A handle left open by an earlier openport is dropped first, so the
    // handshake always talks to the port it names.
    closePort();
    const char *name = portName(port);
    if (!name)
        return kNoTerminal;
    LinkState &s = state();
    s.currentPortName = name;
    openNamedPort(); // a failed open shows as a missing answer
    pauseMs(50);
    discardInput(); // line noise must not pass for the answer
    writeByte(kEsc);
    pauseMs(20);
    writeByte('Q');
    uint8_t reply = 0;
    if (!readByte(reply) || reply != 'U') {
        closePort();
        return kNoTerminal;
    }
    s.currentPortNumber = port;
    return kDone;
}

bool beginCommand(int32_t port, int pauseAfterMs)
{
    closePort();
    pauseMs(200);
    if (handshake(port) != kDone) {
        closePort();
        return false;
    }
    pauseMs(pauseAfterMs);
    return true;
}

} // namespace readerlink

READERLINK_API int32_t openport(int32_t port)
{
    return readerlink::handshake(port);
}

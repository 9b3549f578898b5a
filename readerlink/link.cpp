// Library state, the serial port over POSIX termios, timing and progress.
#include "link.h"
#include "readerlink.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace readerlink {

LinkState &state()
{
    static LinkState s;
    return s;
}

const char *portName(int32_t number)
{
    static const char *const names[4] = {"COM1", "COM2", "COM3", "COM4"};
    if (number < 1 || number > 4)
        return nullptr;
    return names[number - 1];
}

std::string devicePath(const std::string &name)
{
    for (int n = 1; n <= 4; ++n) {
        if (name != portName(n))
            continue;
        const char digit[2] = {static_cast<char>('0' + n), '\0'};
        const char *value = std::getenv((std::string("READERLINK_COM") + digit).c_str());
        if (value && *value)
            return value;
        const char first[2] = {static_cast<char>('0' + n - 1), '\0'};
        return std::string("/dev/ttyS") + first;
    }
    return {};
}

namespace {

int percentSetting(const char *name, int fallback)
{
    const char *value = std::getenv(name);
    if (!value || !*value)
        return fallback;
    char *end = nullptr;
    long p = std::strtol(value, &end, 10);
    if (*end != '\0' || p < 1 || p > 1000)
        return fallback;
    return static_cast<int>(p);
}

int timingPercent()
{
    return percentSetting("READERLINK_TIMING_PERCENT", 100);
}

int scaled(int milliseconds)
{
    return static_cast<int>(static_cast<long long>(milliseconds) * timingPercent() / 100);
}

void sleepMs(long long milliseconds)
{
    if (milliseconds <= 0)
        return;
    timespec ts;
    ts.tv_sec = static_cast<time_t>(milliseconds / 1000);
    ts.tv_nsec = static_cast<long>((milliseconds % 1000) * 1000000);
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

long long nowMs(clockid_t clock)
{
    timespec ts;
    clock_gettime(clock, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

speed_t speedConstant(int32_t bitsPerSecond)
{
    switch (bitsPerSecond) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return B0;
    }
}

// Writes the line settings. A device that has no parity generator (a
// pseudo-terminal) drops the parity bits and the C library then reports
// failure; that is accepted as long as everything else took.
bool applySettings(int fd, const termios &wanted)
{
    if (tcsetattr(fd, TCSANOW, &wanted) == 0)
        return true;
    termios now;
    if (tcgetattr(fd, &now) != 0)
        return false;
    const tcflag_t parity = PARENB | PARODD;
    return cfgetispeed(&now) == cfgetispeed(&wanted) && cfgetospeed(&now) == cfgetospeed(&wanted)
        && (now.c_cflag & ~parity) == (wanted.c_cflag & ~parity) && now.c_iflag == wanted.c_iflag
        && now.c_oflag == wanted.c_oflag && now.c_lflag == wanted.c_lflag
        && now.c_cc[VMIN] == wanted.c_cc[VMIN] && now.c_cc[VTIME] == wanted.c_cc[VTIME];
}

void releaseDevice(int fd)
{
    ioctl(fd, TIOCNXCL);
    close(fd);
}

} // namespace

int openNamedPort()
{
    LinkState &s = state();
    pauseMs(30);
    if (s.fd >= 0)
        return kPortFailed; // the open handle stays with its owner
    const std::string path = devicePath(s.currentPortName);
    const speed_t speed = speedConstant(s.linkSpeed);
    if (path.empty() || speed == B0)
        return kPortFailed;

    // O_NONBLOCK keeps the open from waiting for carrier; reads use poll.
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return kPortFailed;
    if (!isatty(fd) || flock(fd, LOCK_EX | LOCK_NB) != 0 || ioctl(fd, TIOCEXCL) != 0) {
        releaseDevice(fd);
        return kPortFailed;
    }
    const int flags = fcntl(fd, F_GETFL);
    termios tio;
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || tcgetattr(fd, &tio) != 0) {
        releaseDevice(fd);
        return kPortFailed;
    }
    // Raw bytes in both directions; software flow control off (the data is
    // binary), hardware flow control left as the device has it.
    tio.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
    tio.c_oflag &= ~OPOST;
    tio.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // 8 data bits, even parity, one stop bit.
    tio.c_cflag &= ~(CSIZE | PARODD | CSTOPB);
    tio.c_cflag |= CS8 | PARENB | CREAD | CLOCAL;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0 || !applySettings(fd, tio)) {
        releaseDevice(fd);
        return kPortFailed;
    }
    // Nothing left over from an earlier session comes in; what this library
    // wrote before its last close still goes out. A serial port's close
    // waits for its last bytes, a pseudo-terminal's does not, and flushing
    // the way out here would cut off the "!" that ends a speed change when
    // the far end has not taken it yet.
    tcflush(fd, TCIFLUSH);
    s.fd = fd;
    return 0;
}

void closePort()
{
    LinkState &s = state();
    if (s.fd < 0)
        return;
    releaseDevice(s.fd);
    s.fd = -1;
}

void discardInput()
{
    if (state().fd >= 0)
        tcflush(state().fd, TCIFLUSH);
}

bool readByte(uint8_t &byte)
{
    const int fd = state().fd;
    if (fd < 0)
        return false;
    const long long deadline = nowMs(CLOCK_MONOTONIC) + readTimeoutMs();
    for (;;) {
        const long long left = deadline - nowMs(CLOCK_MONOTONIC);
        pollfd p{fd, POLLIN, 0};
        const int r = poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        if (p.revents & POLLIN) {
            uint8_t b;
            const ssize_t n = read(fd, &b, 1);
            if (n == 1) {
                byte = b;
                return true;
            }
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            return false;
        }
        return false; // hang-up or error: no byte will come
    }
}

void writeByte(int value)
{
    const int fd = state().fd;
    if (fd < 0)
        return;
    const uint8_t b = static_cast<uint8_t>(value & 0xFF);
    for (;;) {
        const ssize_t n = write(fd, &b, 1);
        if (n == 1 || (n < 0 && errno != EINTR && errno != EAGAIN))
            return;
    }
}

void writeNumber(uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        writeByte(static_cast<int>((value >> shift) & 0xFF));
}

void reportProgress(int64_t percent)
{
    LinkState &s = state();
    if (s.progressOn && s.progressTarget)
        *s.progressTarget = static_cast<int32_t>(percent);
}

void pauseMs(int milliseconds)
{
    sleepMs(scaled(milliseconds));
}

int readTimeoutMs()
{
    return static_cast<int>(2000LL * percentSetting("READERLINK_TIMEOUT_PERCENT", timingPercent()) / 100);
}

void waitSeconds(int seconds)
{
    // Returns when the clock's seconds have advanced by `seconds`, i.e. at
    // the (seconds)-th change of the wall-clock second from now.
    const long long now = nowMs(CLOCK_REALTIME);
    const long long target = (now / 1000 + seconds) * 1000;
    sleepMs((target - now) * timingPercent() / 100);
}

long File::length() const
{
    if (!f_)
        return -1;
    const long here = std::ftell(f_);
    if (here < 0 || std::fseek(f_, 0, SEEK_END) != 0)
        return -1;
    const long end = std::ftell(f_);
    if (std::fseek(f_, here, SEEK_SET) != 0)
        return -1;
    return end;
}

std::FILE *openFile(const std::string &path, const char *mode)
{
    if (!mode || mode[0] != 'w')
        return std::fopen(path.c_str(), mode);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    std::FILE *f = ::fdopen(fd, mode);
    if (!f)
        ::close(fd);
    return f;
}

bool copyFile(const std::string &from, const std::string &to, long offset)
{
    File in(from, "rb");
    if (!in)
        return false;
    const std::string pending = to + ".part";
    File out(pending, "wb");
    if (!out)
        return false;
    auto fail = [&] {
        out.close();
        std::remove(pending.c_str());
        return false;
    };
    char buffer[8192];
    std::memset(buffer, 0, sizeof buffer);
    for (long left = offset; left > 0;) {
        const size_t n = static_cast<size_t>(left < static_cast<long>(sizeof buffer) ? left : static_cast<long>(sizeof buffer));
        if (std::fwrite(buffer, 1, n, out.get()) != n)
            return fail();
        left -= static_cast<long>(n);
    }
    for (;;) {
        const size_t n = std::fread(buffer, 1, sizeof buffer, in.get());
        if (n > 0 && std::fwrite(buffer, 1, n, out.get()) != n)
            return fail();
        if (n < sizeof buffer)
            break;
    }
    if (std::ferror(in.get()) || !out.close())
        return fail();
    if (std::rename(pending.c_str(), to.c_str()) != 0) {
        std::remove(pending.c_str());
        return false;
    }
    return true;
}

} // namespace readerlink

using namespace readerlink;

READERLINK_API int32_t addr(int32_t *progress)
{
    state().progressTarget = progress;
    state().progressOn = true;
    return 1;
}

READERLINK_API int32_t closeport(void)
{
    closePort();
    return 1;
}

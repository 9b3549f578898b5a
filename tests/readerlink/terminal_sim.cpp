/*
 * Plays the terminal's end of the serial protocol over a pseudo-terminal, so that the library can
 * be tested without hardware. A worker thread in run() waits for ESC and a letter, checks silence
 * and line speed, and lets serve() pick the method for that command. Those methods read with get()
 * and getExact() and answer mostly through say(), which applies a fault armed for the named step.
 * Files, memory, areas, faults and records are shared with the test's thread under mutex_. Getters
 * such as file() and records() first call settle(), so that they see the outcome of a command
 * still under way.
 */
#include "terminal_sim.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr uint8_t STX = 0x02;
constexpr uint8_t ETX = 0x03;
constexpr uint8_t TAB = 0x09;
constexpr uint8_t ESC = 0x1B;
// Writes past this size are dropped and reads past it give 0xFF.
constexpr uint32_t kMemorySize = 0x20000;
// How long the line stays quiet before a message of no stated length counts
// as ended: far longer than a busy machine keeps the library from writing
// its next byte.
constexpr int kQuietMs = 500;

int openMaster(std::string &path)
{
    const int fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0)
        throw std::runtime_error("no pseudo-terminal");
    path = ptsname(fd);
    // Non-blocking, so that reads return at once when the line is empty; get(), put() and
    // DeadLine::received() depend on it.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

Bytes bigEndian(uint32_t value)
{
    return {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
}

// The caller must supply at least at + 4 bytes; readMemory() uses at = 4 for the length that
// follows the address.
uint32_t fromBigEndian(const Bytes &b, size_t at = 0)
{
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Stops at the first NUL and so drops the padding behind it; a field without a NUL is taken whole,
// spaces included.
std::string nameOf(const Bytes &field)
{
    std::string name;
    for (uint8_t b : field) {
        if (b == 0)
            break;
        name.push_back(char(b));
    }
    return name;
}

// How long the library awaits an answer (its own 2 s, scaled as the
// library scales it), twice over: the terminal waits at least that long for
// the library's next byte, so that it never gives up on a command the
// library is still in.
int libraryWaitMs()
{
    // Read as the library reads them: a whole number from 1 to 1000, or
    // the fallback.
    auto percent = [](const char *name, int fallback) {
        const char *value = std::getenv(name);
        if (!value || !*value)
            return fallback;
        char *end = nullptr;
        const long p = std::strtol(value, &end, 10);
        // Trailing text makes the value invalid: "10ms" gives the fallback, not 10.
        return *end == '\0' && p >= 1 && p <= 1000 ? int(p) : fallback;
    };
    // The timeout setting falls back on the timing setting, and that on 100. A timeout of 100
    // gives 4000 ms; with no timeout set and a timing of 10 it is 400 ms.
    return 2 * 2000 * percent("READERLINK_TIMEOUT_PERCENT", percent("READERLINK_TIMING_PERCENT", 100)) / 100;
}

long long nowMs()
{
    using namespace std::chrono;
    // The steady clock keeps deadlines right when the system time is changed.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

// The same size and seed give the same bytes on each run, so a failure can be repeated. Bits 16 to
// 23 are used because the low bits of such a generator repeat after a short cycle.
Bytes patternBytes(size_t n, uint32_t seed)
{
    Bytes out(n);
    uint32_t x = seed * 2654435761u + 12345u;
    for (auto &b : out) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 16);
    }
    return out;
}

Bytes toBytes(const std::string &text)
{
    return Bytes(text.begin(), text.end());
}

uint8_t sum8(const Bytes &bytes, size_t from, size_t count)
{
    uint8_t s = 0;
    // SIZE_MAX stands for "to the end" and is handled apart, since from + count would overflow.
    const size_t end = count == SIZE_MAX ? bytes.size() : std::min(bytes.size(), from + count);
    for (size_t i = from; i < end; ++i)
        s = uint8_t(s + bytes[i]);
    return s;
}

// openMaster() writes into path_ while master_ is being initialised, so path_ has to be declared
// before master_ in the class. Nothing here answers: what the library writes waits in the
// pseudo-terminal until received() takes it.
DeadLine::DeadLine() : master_(openMaster(path_)) {}

DeadLine::~DeadLine()
{
    close(master_);
}

// Returns what has arrived so far without waiting, and takes it off the line; a second call gives
// only newer bytes.
Bytes DeadLine::received()
{
    Bytes out;
    uint8_t buf[4096];
    for (ssize_t n; (n = read(master_, buf, sizeof buf)) > 0;)
        out.insert(out.end(), buf, buf + n);
    return out;
}

TerminalSim::TerminalSim()
    : master_(openMaster(path_)), memory_(kMemorySize, 0), version_(toBytes("HT-2.05$")),
      status_{STX, 5, ETX}
{
    // Started in the body, once the members above are initialised, because run() uses them at
    // once.
    thread_ = std::thread([this] { run(); });
}

TerminalSim::~TerminalSim()
{
    // The loops of the worker check stop_ between short waits. The join comes before the close, as
    // the worker still uses master_ until it ends.
    stop_ = true;
    thread_.join();
    close(master_);
}

// run() looks at this once per command, after the letter, so a command already being served is
// still answered.
void TerminalSim::setSilent(bool silent)
{
    std::lock_guard<std::mutex> lock(mutex_);
    silent_ = silent;
}

// Sets the speed the terminal expects, not that of the line; a command that comes at another speed
// goes unanswered.
void TerminalSim::setSpeed(int bitsPerSecond)
{
    std::lock_guard<std::mutex> lock(mutex_);
    speed_ = bitsPerSecond;
}

int TerminalSim::speed() const
{
    // The terminal's own thread must not settle: it would wait for its own busy_ to clear until
    // the rounds run out. Settling comes before the lock, since the command being waited for needs
    // mutex_ to finish. The other getters follow the same pattern.
    if (std::this_thread::get_id() != thread_.get_id())
        settle();
    std::lock_guard<std::mutex> lock(mutex_);
    return speed_;
}

void TerminalSim::putFile(const std::string &name, const Bytes &content)
{
    std::lock_guard<std::mutex> lock(mutex_);
    files_[name] = content;
}

// Called by tests and also by remove() and length() on the terminal's own thread, so those must
// not hold mutex_ at the time.
bool TerminalSim::hasFile(const std::string &name) const
{
    if (std::this_thread::get_id() != thread_.get_id())
        settle();
    std::lock_guard<std::mutex> lock(mutex_);
    return files_.count(name) != 0;
}

// A missing file gives empty content just as an empty one does; hasFile() tells them apart.
Bytes TerminalSim::file(const std::string &name) const
{
    if (std::this_thread::get_id() != thread_.get_id())
        settle();
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = files_.find(name);
    return it == files_.end() ? Bytes() : it->second;
}

void TerminalSim::clearFiles()
{
    std::lock_guard<std::mutex> lock(mutex_);
    files_.clear();
}

void TerminalSim::writeMemory(uint32_t address, const Bytes &bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < bytes.size() && address + i < memory_.size(); ++i)
        memory_[address + i] = bytes[i];
}

Bytes TerminalSim::memory(uint32_t address, uint32_t length) const
{
    if (std::this_thread::get_id() != thread_.get_id())
        settle();
    std::lock_guard<std::mutex> lock(mutex_);
    Bytes out(length, 0xFF);
    // Adding in 64 bits keeps an address near the top of the 32-bit range from wrapping round to
    // the start of memory.
    for (uint32_t i = 0; i < length && uint64_t(address) + i < memory_.size(); ++i)
        out[i] = memory_[address + i];
    return out;
}

void TerminalSim::setArea(int area, const Bytes &content)
{
    std::lock_guard<std::mutex> lock(mutex_);
    areas_[area] = content;
}

Bytes TerminalSim::area(int area) const
{
    if (std::this_thread::get_id() != thread_.get_id())
        settle();
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = areas_.find(area);
    return it == areas_.end() ? Bytes() : it->second;
}

void TerminalSim::setVersionReply(const Bytes &reply)
{
    std::lock_guard<std::mutex> lock(mutex_);
    version_ = reply;
}

void TerminalSim::setStatusFrame(const Bytes &frame)
{
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = frame;
}

void TerminalSim::arm(const FaultPlan &fault)
{
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.push_back(fault);
}

std::vector<TerminalSim::Record> TerminalSim::records() const
{
    if (std::this_thread::get_id() != thread_.get_id())
        settle();
    std::lock_guard<std::mutex> lock(mutex_);
    return records_;
}

// Takes no lock here: records() locks the mutex itself, and it cannot be taken twice by one
// thread.
std::vector<TerminalSim::Record> TerminalSim::records(char letter) const
{
    std::vector<Record> out;
    for (const Record &r : records()) {
        if (r.letter == letter)
            out.push_back(r);
    }
    return out;
}

void TerminalSim::clearRecords()
{
    // The command under way first records itself, then the list is emptied.
    if (std::this_thread::get_id() != thread_.get_id())
        settle();
    std::lock_guard<std::mutex> lock(mutex_);
    records_.clear();
}

// Called by serve() when a command has ended and by run() for one left unanswered, both before
// busy_ is cleared, so a settled reader finds the record.
void TerminalSim::commit(const Record &r)
{

    std::lock_guard<std::mutex> lock(mutex_);
    records_.push_back(r);
}

// The first plan armed for the step decides alone. While it is still skipping, the step runs
// normally and later plans for the same step wait their turn. With skip 2 and times 1 the third
// occurrence is hit and the plan is then removed.
bool TerminalSim::takeFault(const std::string &step, FaultPlan &out)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->step != step)
            continue;
        if (it->skip > 0) {
            --it->skip;
            return false;
        }
        out = *it;
        if (--it->times <= 0)
            faults_.erase(it);
        return true;
    }
    return false;
}

// A pseudo-terminal has no real bit rate, so the setting made at the library's end is read back
// from the master side. The results 0 and -1 match none of the listed speeds, which leaves the
// command unanswered.
int TerminalSim::lineSpeed() const
{
    termios t;
    if (tcgetattr(master_, &t) != 0)
        return 0;
    switch (cfgetospeed(&t)) {
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    default: return -1;
    }
}

// --- byte level -----------------------------------------------------------

uint8_t TerminalSim::get(int timeoutMs)
{
    // A byte that the library wrote is taken even when the wait has run
    // out or the library has closed the port since: on a machine whose cores
    // are all busy this thread may not run for seconds, and a pseudo-
    // terminal's last bytes can still be on their way in when the far end's
    // close is seen. A read after the close hands them over (or fails).
    // 1: a byte; 0: none yet; -1: none will come.
    auto takeOne = [this](uint8_t &b) {
        for (;;) {
            const ssize_t n = read(master_, &b, 1);
            if (n == 1)
                return 1;
            if (n < 0 && errno == EINTR)
                continue;
            // An empty line gives EAGAIN; an end of file or another error means the far end is
            // gone.
            return n < 0 && errno == EAGAIN ? 0 : -1;
        }
    };
    // A shorter timeout is raised to the library's own wait: the 1000 that run() asks for becomes
    // 4000 ms when the timeout is at 100 percent.
    const long long deadline = nowMs() + std::max(timeoutMs, libraryWaitMs());
    for (;;) {
        if (stop_)
            throw Abort{};
        pollfd p{master_, POLLIN, 0};
        const long long left = deadline - nowMs();
        // Waits in slices of 20 ms at most, so that stop_ is noticed soon. A deadline already past
        // still gets one poll with no wait.
        poll(&p, 1, int(std::clamp<long long>(left, 0, 20)));
        uint8_t b;
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
            const int taken = takeOne(b);
            if (taken > 0)
                return b;
            if (taken < 0 || (p.revents & (POLLHUP | POLLERR)))
                throw Abort{}; // the library closed the port
        }
        if (left <= 0)
            throw Abort{}; // the library went quiet
    }
}

// get() waits for one byte, then a read without waiting takes whatever else is there, capped so
// that it never eats into the next field. The time limit therefore applies to a gap between bytes
// and not to the whole block.
Bytes TerminalSim::getExact(size_t n)
{
    Bytes out;
    out.reserve(n);
    while (out.size() < n) {
        out.push_back(get());
        uint8_t buf[4096];
        const ssize_t k = read(master_, buf, std::min(sizeof buf, n - out.size()));
        if (k > 0)
            out.insert(out.end(), buf, buf + k);
    }
    return out;
}

// For messages that state no length: after the first atLeast bytes, a pause of quietMs or a closed
// line ends the message.
Bytes TerminalSim::getUntilQuiet(size_t atLeast, int quietMs)
{
    Bytes out = getExact(atLeast);
    for (;;) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, quietMs) <= 0 || !(p.revents & POLLIN))
            return out;
        out.push_back(get());
    }
}

void TerminalSim::put(const Bytes &bytes)
{
    size_t done = 0;
    while (done < bytes.size() && !stop_) {
        const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += size_t(n);
        } else if (n < 0 && errno == EAGAIN) {
            // The line's buffer is full until the library reads; waiting in short slices keeps the
            // loop open to stop_.
            pollfd p{master_, POLLOUT, 0};
            poll(&p, 1, 20);
        } else {
            // On any other error the rest is dropped without a word; the command ends when a later
            // get() finds the line closed.
            return;
        }
    }
}

// Returns the reply as it went out, so that callers act on what the library was told: an 'O'
// changed to 'P' makes them handle the block again. Bytes added before or after are not part of
// the result. Silence and Short leave the command through Abort.
Bytes TerminalSim::say(const std::string &step, Bytes reply)
{
    FaultPlan f;
    if (!takeFault(step, f)) {
        put(reply);
        return reply;
    }
    // A negative position means the last byte, which in the pair STX, 'O' is the verdict.
    const size_t at = f.at < 0 ? reply.size() - 1 : size_t(f.at);
    switch (f.kind) {
    case Fault::Silence:
        throw Abort{};
    case Fault::Wrong:
        reply[at] = f.bytes.at(0);
        put(reply);
        return reply;
    case Fault::Corrupt:
        // Flips all eight bits, so the byte is sure to differ: 'O', 0x4F, goes out as 0xB0.
        reply[at] = uint8_t(~reply[at]);
        put(reply);
        return reply;
    case Fault::Before:
        put(f.bytes);
        put(reply);
        return reply;
    case Fault::After:
        put(reply);
        put(f.bytes);
        return reply;
    case Fault::Short:
        put(Bytes(reply.begin(), reply.begin() + std::min<size_t>(size_t(f.count), reply.size())));
        throw Abort{};
    }
    return reply;
}

// --- command loop -----------------------------------------------------------

void TerminalSim::run()
{
    while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        poll(&p, 1, 20);
        if (!(p.revents & POLLIN)) {
            if (p.revents & (POLLHUP | POLLERR))
                usleep(1000); // no one on the line
            continue;
        }
        // Busy from the first byte taken off the line, so that settle() never
        // finds the line empty and the terminal idle while a command starts.
        busy_ = true;
        uint8_t b;
        // Other bytes are dropped one at a time, which also clears what an abandoned command left
        // on the line, up to the next ESC.
        if (read(master_, &b, 1) != 1 || b != ESC) {
            busy_ = false;
            continue; // not the start of a command
        }
        char letter;
        try {
            letter = char(get(1000));
        } catch (Abort &) {
            busy_ = false;
            continue;
        }
        const int seen = lineSpeed();
        bool silent;
        int own;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            silent = silent_;
            own = speed_;
        }
        // Nothing is answered, yet the attempt is recorded with the speed seen, so a test can
        // check what the library tried. The rest of such a command is dropped by the loop above.
        if (silent || seen != own) {
            Record r;
            r.letter = letter;
            r.speed = seen;
            r.understood = false;
            commit(r);
            busy_ = false;
            continue;
        }
        serve(letter, seen);
        busy_ = false;
    }
}

void TerminalSim::settle() const
{
    // Done when the terminal is between commands and nothing waits to be
    // read, twice in a row a few milliseconds apart.
    int quiet = 0;
    // Gives up after 1000 rounds, about 2 s or somewhat more, so a getter can return while a long
    // command is still running.
    for (int i = 0; i < 1000 && quiet < 2; ++i) {
        int pending = 0;
        ioctl(master_, FIONREAD, &pending);
        quiet = !busy_ && pending == 0 ? quiet + 1 : 0;
        usleep(2000);
    }
}

// The record is committed whether the command finishes or aborts; complete tells the two apart. A
// command refused with 'N' counts as complete, and so does an unknown letter, which is marked by
// understood instead.
void TerminalSim::serve(char letter, int lineSpeed)
{
    Record r;
    r.letter = letter;
    r.speed = lineSpeed;
    try {
        switch (letter) {
        case 'Q': handshake(); break;
        case 'e': speedChange(r); break;
        case 'S': receiveFile(r); break;
        case 'T': sendFile(r); break;
        case 'f': list(r); break;
        case 'Z': remove(r); break;
        case '\\': length(r); break;
        case 'C': version(r); break;
        case 'U': readMemory(r); break;
        case 'V': writeMemoryCommand(r); break;
        case 'A': status(r); break;
        // Neither command is answered or has anything more read; the record is its whole effect.
        case 'K':
        case 'H': break;
        case 'I': password(r); break;
        case 'F': clearArea(r); break;
        case 'J': program(r); break;
        case 'B': receiveArea(r); break;
        case 'D': sendArea(r); break;
        default: r.understood = false; break;
        }
        r.complete = true;
    } catch (Abort &) {
    }
    commit(r);
}

void TerminalSim::readName(Record &r, bool hashes)
{
    if (hashes) {
        const Bytes h = getExact(8);
        // Other characters are not refused here, only noted for the test to check.
        r.hashes = std::all_of(h.begin(), h.end(), [](uint8_t b) { return b == '#'; });
    }
    r.name = getExact(18);
    r.nameSum = get();
    // The sum covers all 18 bytes, padding included. Refusing a bad one is left to the caller.
    r.nameSumOk = sum8(r.name) == r.nameSum;
}

// --- newer command set ---------------------------------------------------------

void TerminalSim::handshake()
{
    say("Q", {'U'});
}

// Echoes the four speed bytes and the TAB, then waits for '!'. Any other byte there keeps the old
// speed. The bytes 00 00 25 80 give 9600, which run() expects from the next command on.
void TerminalSim::speedChange(Record &r)
{
    for (int i = 0; i < 4; ++i) {
        const uint8_t b = get();
        r.data.push_back(b);
        say("e.echo", {b});
    }
    const uint8_t tab = get();
    say("e.tab", {tab == TAB ? TAB : uint8_t('?')});
    if (get() == '!') {
        std::lock_guard<std::mutex> lock(mutex_);
        speed_ = int(fromBigEndian(r.data));
    }
}

void TerminalSim::receiveFile(Record &r)
{
    say("S.ready", {'!'});
    readName(r, true);
    const std::string name = nameOf(r.name);
    if (!r.nameSumOk || name.empty()) {
        say("S.accept", {STX, 'N'});
        return;
    }
    say("S.accept", {STX, 'O'});
    Bytes count;
    for (int i = 0; i < 4; ++i) {
        count.push_back(get());
        say("S.echo", {count.back()});
    }
    const uint32_t n = fromBigEndian(count);
    Bytes content;
    while (content.size() < n) {
        // The last block may be shorter: 5000 bytes come as 4096 and then 904.
        const size_t size = std::min<size_t>(4096, n - content.size());
        const Bytes block = getExact(size);
        const uint8_t theirs = get();
        ++r.sendings;
        say("S.stx", {STX});
        const bool ok = sum8(block) == theirs;
        // The verdict actually sent decides. After a refusal content has not grown, so the same
        // size is read again as the repeat of that block.
        if (say("S.status", {uint8_t(ok ? 'O' : 'E')}).back() == 'O')
            content.insert(content.end(), block.begin(), block.end());
    }
    say("S.done", {'!'});
    r.data = content;
    std::lock_guard<std::mutex> lock(mutex_);
    // Stored after the final '!', so a command broken off earlier, even at S.done, leaves an older
    // file of that name as it was.
    files_[name] = content;
}

void TerminalSim::sendFile(Record &r)
{
    say("T.ready", {'!'});
    readName(r, true);
    const std::string name = nameOf(r.name);
    Bytes content;
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = files_.find(name);
        if (it != files_.end()) {
            found = true;
            // Copied, so that the lock is not held during the transfer.
            content = it->second;
        }
    }
    if (!r.nameSumOk || !found) {
        say("T.accept", {STX, 'N'});
        return;
    }
    say("T.accept", {STX, 'O'});
    const size_t length = content.size();
    say("T.length", bigEndian(uint32_t(length)));
    size_t pos = 0;
    while (pos < length) {
        const size_t size = std::min<size_t>(4096, length - pos);
        size_t n = size;
        FaultPlan f;
        // A Short fault here cuts the block itself and does not abort. The sent count then differs
        // from size, the verdict is 'P' and the whole block goes out again.
        if (takeFault("T.block", f) && f.kind == Fault::Short)
            n = std::min(size, size_t(f.count));
        uint8_t sum = 0;
        for (size_t j = 0; j < n; ++j) {
            const uint8_t b = content[pos + j];
            put({b});
            sum = uint8_t(sum + b);
            // The last byte of the file gets no echo, so the next byte read is already the
            // library's sum; waiting for an echo would take the sum for it. Wrong echoes are
            // counted but do not stop the transfer.
            if (pos + j != length - 1 && get() != b)
                ++r.echoErrors;
        }
        const uint8_t theirs = get();
        ++r.sendings;
        say("T.stx", {STX});
        const bool ok = n == size && theirs == sum;
        if (say("T.status", {uint8_t(ok ? 'O' : 'P')}).back() == 'O')
            pos += size;
    }
    say("T.done", {'!'});
}

void TerminalSim::list(Record &r)
{
    Bytes records;
    size_t count = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto &[name, content] : files_) {
            // The count travels in one byte, so the list ends at 255 files.
            if (count == 255)
                break;
            const Bytes len = bigEndian(uint32_t(content.size()));
            records.insert(records.end(), len.begin(), len.end());
            // Names are cut or padded with spaces to 20 characters, which with the length makes 24
            // bytes a file: two files give 48.
            std::string padded = name.substr(0, 20);
            padded.resize(20, ' ');
            records.insert(records.end(), padded.begin(), padded.end());
            ++count;
        }
    }
    say("f.count", {uint8_t(count)});
    if (get() != uint8_t(count))
        ++r.echoErrors;
    size_t limit = records.size();
    FaultPlan f;
    const bool cut = takeFault("f.records", f) && f.kind == Fault::Short;
    // The cut counts bytes across the whole list: 30 sends the first record and 6 bytes of the
    // second.
    if (cut)
        limit = std::min(limit, size_t(f.count));
    for (size_t i = 0; i < limit; ++i) {
        put({records[i]});
        if (get() != records[i])
            ++r.echoErrors;
    }
    // Set before the abort, so the record shows what was sent even when the list was cut.
    r.data = Bytes(records.begin(), records.begin() + long(limit));
    if (cut)
        throw Abort{};
    say("f.end", {'!'});
}

void TerminalSim::remove(Record &r)
{
    say("Z.ready", {'!'});
    readName(r, false);
    const std::string name = nameOf(r.name);
    if (!r.nameSumOk || !hasFile(name)) {
        say("Z.accept", {STX, 'N'});
        return;
    }
    say("Z.accept", {STX, 'O'});
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Erased before the closing '!', so a fault at Z.done leaves the file gone although the
        // library saw no confirmation.
        files_.erase(name);
    }
    say("Z.done", {'!'});
}

void TerminalSim::length(Record &r)
{
    say("len.ready", {'!'});
    readName(r, false);
    const std::string name = nameOf(r.name);
    if (!r.nameSumOk || !hasFile(name)) {
        say("len.accept", {STX, 'N'});
        return;
    }
    say("len.accept", {STX, 'O'});
    // The size goes as four bytes, high byte first: 300 is sent as 00 00 01 2C.
    say("len.length", bigEndian(uint32_t(file(name).size())));
    say("len.done", {'!'});
}

void TerminalSim::version(Record &r)
{
    r.data.push_back(get()); // the library's "!"
    Bytes reply;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Copied first, because say() locks mutex_ itself when it looks for a fault.
        reply = version_;
    }
    say("C.text", reply);
    say("C.end", {'!'});
}

void TerminalSim::readMemory(Record &r)
{
    // Four bytes of address, then four of length.
    r.data = getExact(8);
    const Bytes data = memory(fromBigEndian(r.data), fromBigEndian(r.data, 4));
    // A length of 0 sends the sum alone, which is 0, and a fault armed for U.data stays unused.
    if (!data.empty())
        say("U.data", data);
    // Taken from the data as read from memory, so a fault at U.data leaves the library with a sum
    // that does not match.
    say("U.sum", {sum8(data)});
}

void TerminalSim::writeMemoryCommand(Record &r)
{
    const Bytes head = getExact(8);
    const uint32_t address = fromBigEndian(head);
    r.data = getExact(fromBigEndian(head, 4));
    // Written before the sum is answered, so a fault at V.sum does not undo it. Bytes past the end
    // of memory are dropped but still count in the sum and the record.
    writeMemory(address, r.data);
    say("V.sum", {sum8(r.data)});
}

// --- older command set ---------------------------------------------------------

void TerminalSim::status(Record &)
{
    Bytes frame;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        frame = status_;
    }
    say("A.status", frame);
}

void TerminalSim::password(Record &r)
{
    say("I.ready", {'!'});
    const Bytes h = getExact(8);
    r.hashes = std::all_of(h.begin(), h.end(), [](uint8_t b) { return b == '#'; });
    // The message states no length, so it ends at the first pause of kQuietMs after eight bytes.
    r.data = getUntilQuiet(8, kQuietMs);
    say("I.done", {'!'});
}

void TerminalSim::clearArea(Record &r)
{
    const uint8_t digit = get();
    r.data = {digit};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The digit is a character: '3' clears area 3. Clearing an area that does not exist
        // changes nothing and is answered the same way.
        areas_.erase(digit - '0');
    }
    say("F.reply", {'!'});
}

void TerminalSim::program(Record &r)
{
    say("J.ready", {'!'});
    const Bytes h = getExact(8);
    r.hashes = std::all_of(h.begin(), h.end(), [](uint8_t b) { return b == '#'; });
    for (int i = 0; i < 4; ++i) {
        r.data.push_back(get());
        // The same step name serves the four range bytes and the content, so a fault meant for the
        // first content byte needs skip 4.
        say("J.echo", {r.data.back()});
    }
    // Start and end are 16-bit values, high byte first, and the end is exclusive: 01 00 01 10
    // means 256 up to 272, which is 16 bytes. An end at or below the start brings no content. In
    // r.data the content follows the four range bytes.
    const int start = r.data[0] * 256 + r.data[1];
    const int end = r.data[2] * 256 + r.data[3];
    for (int i = start; i < end; ++i) {
        r.data.push_back(get());
        say("J.echo", {r.data.back()});
    }
    say("J.done", {'!'});
}

void TerminalSim::receiveArea(Record &r)
{
    const uint8_t digit = get();
    say("B.ready", {STX, digit});
    const Bytes h = getExact(8);
    r.hashes = std::all_of(h.begin(), h.end(), [](uint8_t b) { return b == '#'; });
    for (;;) {
        // Characters, NULs up to eight, then the sum; a name of eight or
        // more characters comes without NULs.
        Bytes field = getExact(8);
        const auto nul = std::find(field.begin(), field.end(), uint8_t(0));
        Bytes name;
        uint8_t sum;
        // "AB" comes as two characters and six NULs, then the sum 0x83; NULs add nothing to it.
        if (nul != field.end()) {
            name.assign(field.begin(), nul);
            sum = get();
        } else {
            const Bytes more = getUntilQuiet(1, kQuietMs);
            field.insert(field.end(), more.begin(), more.end());
            // Without a NUL nothing marks the end but the pause, and the last byte received is the
            // sum.
            sum = field.back();
            name.assign(field.begin(), field.end() - 1);
        }
        r.name = field;
        r.nameSum = sum;
        r.nameSumOk = sum8(name) == sum;
        // An 'N' does not end the command: another name is awaited until one is accepted or the
        // line goes quiet. The record keeps the last one.
        if (say("B.name", {STX, uint8_t(r.nameSumOk ? 'O' : 'N')}).back() == 'O')
            break;
    }
    Bytes count;
    for (int i = 0; i < 4; ++i) {
        count.push_back(get());
        say("B.echo", {count.back()});
    }
    const uint32_t n = fromBigEndian(count);
    Bytes content;
    while (content.size() < n) {
        const size_t size = std::min<size_t>(2048, n - content.size());
        const Bytes block = getExact(size);
        const uint8_t theirs = get();
        ++r.sendings;
        const bool ok = sum8(block) == theirs;
        // A block answered with 'P' is dropped, and the same number of bytes is expected again.
        if (say("B.status", {STX, uint8_t(ok ? 'O' : 'P')}).back() == 'O')
            content.insert(content.end(), block.begin(), block.end());
    }
    say("B.done", {'!'});
    r.data = content;
    std::lock_guard<std::mutex> lock(mutex_);
    // Replaces the area once the final '!' is out; a transfer broken off before that leaves the
    // old content.
    areas_[digit - '0'] = content;
}

void TerminalSim::sendArea(Record &r)
{
    const uint8_t digit = get();
    r.data = {digit};
    // A missing area reads as empty, so a length of 0 and no blocks are sent.
    const Bytes content = area(digit - '0');
    say("D.hash", Bytes(8, '#'));
    for (uint8_t b : bigEndian(uint32_t(content.size()))) {
        // Sent with put(), so faults cannot be armed for the length bytes.
        put({b});
        if (get() != b)
            ++r.echoErrors;
    }
    size_t pos = 0;
    while (pos < content.size()) {
        const size_t size = std::min<size_t>(2048, content.size() - pos);
        for (size_t j = 0; j < size; ++j) {
            put({content[pos + j]});
            // Here each byte is echoed, the last one too, unlike in sendFile().
            if (get() != content[pos + j])
                ++r.echoErrors;
        }
        ++r.sendings;
        // The sum covers this block alone and is sent by the terminal; the library gives the
        // verdict.
        say("D.sum", {sum8(content, pos, size)});
        const Bytes reply = getExact(2);
        // A reply without STX ends the command as incomplete. After STX, 'O' moves on to the next
        // block and anything else repeats this one.
        if (reply[0] != STX)
            throw Abort{};
        if (reply[1] == 'O')
            pos += size;
    }
    say("D.done", {'!'});
}

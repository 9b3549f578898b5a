// A simulated hand-held terminal on the master side of a pseudo-terminal.
//
// The library opens the slave side as if it were a serial port. The
// simulator answers the newer and the older command set byte for byte,
// keeps a file store, a memory image and numbered data areas, and only
// understands a command that arrives at its own line speed: it reads the
// line speed that the library set on the slave through the master
// (a Linux pty reports the slave's settings on both sides), and it changes
// its own speed when a speed change completes.
//
// Faults are armed per step name (see the handlers in terminal_sim.cpp for
// the names, e.g. "S.status", "T.block", "f.records"); each armed fault is
// used up by the replies it changes.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using Bytes = std::vector<uint8_t>;

class TerminalSim {
public:
    enum class Fault {
        Silence, // the reply is not sent; the terminal drops the command
        Wrong,   // the byte at `at` (default: last) is replaced by bytes[0]
        Corrupt, // the byte at `at` (default: last) is inverted
        Before,  // bytes are sent before the reply
        After,   // bytes are sent after the reply
        Short,   // only the first `count` bytes of the reply are sent
    };
    struct FaultPlan {
        std::string step;
        Fault kind = Fault::Silence;
        Bytes bytes;
        int count = 0;
        int at = -1;
        int skip = 0;  // replies of this step left alone before the fault starts
        int times = 1; // replies that the fault changes
    };

    // One command as the terminal saw it.
    struct Record {
        char letter = 0;
        int speed = 0;         // line speed when the command arrived
        bool understood = true; // false: wrong speed, or the terminal is silent
        bool hashes = false;   // eight '#' came before the name or password
        Bytes name;            // name field (or data-area name) as received
        int nameSum = -1;      // sum byte that followed it
        bool nameSumOk = false;
        Bytes data;            // the command's payload as received
        int sendings = 0;      // blocks received or sent, resends included
        int echoErrors = 0;    // echoes that did not match
        bool complete = false; // ran to its end
    };

    TerminalSim();
    ~TerminalSim();
    TerminalSim(const TerminalSim &) = delete;
    TerminalSim &operator=(const TerminalSim &) = delete;

    const std::string &devicePath() const { return path_; }

    void setSilent(bool silent);
    void setSpeed(int bitsPerSecond);
    int speed() const;

    void putFile(const std::string &name, const Bytes &content);
    bool hasFile(const std::string &name) const;
    Bytes file(const std::string &name) const;
    void clearFiles();

    void writeMemory(uint32_t address, const Bytes &bytes);
    Bytes memory(uint32_t address, uint32_t length) const;

    void setArea(int area, const Bytes &content);
    Bytes area(int area) const;

    void setVersionReply(const Bytes &reply); // bytes after "!" (with or without '$')
    void setStatusFrame(const Bytes &frame);  // reply to ESC "A"

    void arm(const FaultPlan &fault);

    // Accessors first wait for the terminal to finish what it is doing.
    std::vector<Record> records() const;
    std::vector<Record> records(char letter) const;
    void clearRecords();

    // Waits until the terminal is between commands with nothing unread.
    void settle() const;

private:
    struct Abort {};

    void run();
    void serve(char letter, int lineSpeed);
    uint8_t get(int timeoutMs = 5000);
    Bytes getExact(size_t n);
    Bytes getUntilQuiet(size_t atLeast, int quietMs);
    void put(const Bytes &bytes);
    Bytes say(const std::string &step, Bytes reply);
    bool takeFault(const std::string &step, FaultPlan &out);
    int lineSpeed() const;
    void readName(Record &r, bool hashes);
    void commit(const Record &r);

    void handshake();
    void speedChange(Record &r);
    void receiveFile(Record &r);
    void sendFile(Record &r);
    void list(Record &r);
    void remove(Record &r);
    void length(Record &r);
    void version(Record &r);
    void readMemory(Record &r);
    void writeMemoryCommand(Record &r);
    void status(Record &r);
    void password(Record &r);
    void clearArea(Record &r);
    void program(Record &r);
    void receiveArea(Record &r);
    void sendArea(Record &r);

    std::string path_; // set by the master's open: declared first
    int master_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> busy_{false};

    mutable std::mutex mutex_;
    bool silent_ = false;
    int speed_ = 38400;
    std::map<std::string, Bytes> files_;
    Bytes memory_;
    std::map<int, Bytes> areas_;
    Bytes version_;
    Bytes status_;
    std::vector<FaultPlan> faults_;
    std::vector<Record> records_;
};

// A pseudo-terminal whose far end never reads or answers: a port with no
// terminal attached.
class DeadLine {
public:
    DeadLine();
    ~DeadLine();
    const std::string &devicePath() const { return path_; }
    // Everything written to the port that reached the far end so far.
    Bytes received();

private:
    std::string path_;
    int master_ = -1;
};

Bytes patternBytes(size_t n, uint32_t seed);
Bytes toBytes(const std::string &text);
uint8_t sum8(const Bytes &bytes, size_t from = 0, size_t count = SIZE_MAX);

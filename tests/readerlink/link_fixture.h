// Test fixture: loads libreaderlink by name at run time, as the program does,
// puts each test in a fresh working folder and points COM1..COM4 at
// simulated terminals or at device paths that do not exist.
#pragma once

#include "readerlink.h" // prototypes only: the tests never link the library
#include "terminal_sim.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QMetaType>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// One list drives both the struct of pointers and the loading, so a function added here is
// declared and resolved together. The name must have a prototype in readerlink.h and be exported
// under the same plain name, or load() fails.
#define READERLINK_EXPORTS(X)                                                                      \
    X(addr) X(closeport) X(openport) X(setcommbps) X(downfile) X(upfile) X(uptofile) X(getlist)    \
    X(deletefile) X(cbjfilelen) X(getfileinfo) X(get_ver) X(memup) X(memdown) X(uploadmem)         \
    X(downmem) X(getfilecount) X(getfilename) X(hs_state) X(down_psd) X(del_dbf) X(down_prg)       \
    X(down_dbf) X(up_dbf)

// Each pointer takes its type from the header's prototype through decltype, which needs no symbol
// at link time. All are null until load() fills them.
struct ReaderLinkApi {
#define READERLINK_MEMBER(name) decltype(&::name) name = nullptr;
    READERLINK_EXPORTS(READERLINK_MEMBER)
#undef READERLINK_MEMBER
};

// Lets a FaultPlan travel in a QVariant, as the columns of a data-driven test need.
Q_DECLARE_METATYPE(TerminalSim::FaultPlan)
using Faults = QList<TerminalSim::FaultPlan>;

// With skip 1 and times 2 the first matching step passes untouched and the second and third are
// faulted. Fault::Wrong takes its replacement from the first of bytes, so bytes must not be empty
// for it; Before and After send all of them.
inline TerminalSim::FaultPlan fault(const std::string &step, TerminalSim::Fault kind, Bytes bytes = {},
                                    int times = 1, int skip = 0)
{
    TerminalSim::FaultPlan f;
    f.step = step;
    f.kind = kind;
    f.bytes = std::move(bytes);
    f.times = times;
    f.skip = skip;
    return f;
}

// count is how many bytes still go out before the terminal breaks off; a count beyond the reply
// sends the whole reply.
inline TerminalSim::FaultPlan shortReply(const std::string &step, int count, int times = 1)
{
    TerminalSim::FaultPlan f;
    f.step = step;
    f.kind = TerminalSim::Fault::Short;
    f.count = count;
    f.times = times;
    return f;
}

// at counts from 0 within the reply: 1 on the pair STX, 'O' replaces the 'O' and leaves the STX
// alone.
inline TerminalSim::FaultPlan wrongAt(const std::string &step, int at, uint8_t byte, int times = 1)
{
    TerminalSim::FaultPlan f = fault(step, TerminalSim::Fault::Wrong, {byte}, times);
    f.at = at;
    return f;
}

class LinkFixture {
public:
    ReaderLinkApi rl;
    std::unique_ptr<TerminalSim> sim; // on COM1 unless a test moves it

    // Keeps the folder of the built file but drops prefix and suffix, which QLibrary adds by
    // platform, such as libreaderlink.so.
    static QString libraryByName()
    {
        return QFileInfo(QStringLiteral(READERLINK_LIBRARY_FILE)).absolutePath() + QStringLiteral("/readerlink");
    }

    bool load()
    {
        lib_.setFileName(libraryByName());
        if (!lib_.load())
            return false;
#define READERLINK_RESOLVE(name)                                                                   \
    rl.name = reinterpret_cast<decltype(rl.name)>(lib_.resolve(#name));                            \
    if (!rl.name)                                                                                  \
        return false;
        READERLINK_EXPORTS(READERLINK_RESOLVE)
#undef READERLINK_RESOLVE
        return true;
    }

    // The port is closed while the library's code is still mapped; afterwards the pointers would
    // dangle, so they are reset to null.
    void unload()
    {
        if (lib_.isLoaded()) {
            rl.closeport();
            lib_.unload();
        }
        rl = ReaderLinkApi();
    }

    QLibrary &library() { return lib_; }

    void setUp()
    {
        previous_ = QDir::currentPath();
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        QVERIFY(QDir::setCurrent(dir_->path()));
        setTiming(10);
        // The ports start on missing paths inside the test's folder, so no test reaches a real
        // device; COM1 gets its terminal further down.
        for (int n = 1; n <= 4; ++n)
            unplug(n);
        QVERIFY2(load(), qPrintable(lib_.errorString()));
        sim = std::make_unique<TerminalSim>();
        plug(1, sim->devicePath());
    }

    void tearDown()
    {
        // The library lets go of the port before its terminal is destroyed, and the working folder
        // is left before QTemporaryDir removes it.
        unload();
        sim.reset();
        QDir::setCurrent(previous_);
        dir_.reset();
    }

    // Scales the library's pauses (100 = real timing). An answer is awaited
    // the terminal's own 2 s: the simulated terminal shares the machine with
    // whatever else runs, and a busy machine must not make it seem silent.
    static void setTiming(int percent)
    {
        qputenv("READERLINK_TIMING_PERCENT", QByteArray::number(percent));
        qputenv("READERLINK_TIMEOUT_PERCENT", "100");
    }
    static void plug(int com, const std::string &device)
    {
        qputenv(QByteArray("READERLINK_COM") + QByteArray::number(com), QByteArray::fromStdString(device));
    }
    void unplug(int com) const
    {
        // Needs dir_, so it can be called between setUp() and tearDown() but not outside them.
        plug(com, (dir_->path() + QStringLiteral("/no-such-port-%1").arg(com)).toStdString());
    }

    static void writeLocal(const QString &path, const Bytes &content)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(reinterpret_cast<const char *>(content.data()), qint64(content.size())),
                 qint64(content.size()));
    }
    static Bytes readLocal(const QString &path)
    {
        QFile f(path);
        // A file that cannot be opened reads as empty, just like an empty one; a test that cares
        // must check that it exists.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QByteArray all = f.readAll();
        return Bytes(all.begin(), all.end());
    }

private:
    QLibrary lib_;
    std::unique_ptr<QTemporaryDir> dir_;
    QString previous_;
};

// Builds the 18-byte name field: "AB" gives 'A', 'B', a NUL and 15 spaces. A name of 18 or more
// characters is cut to 18 and has no NUL.
inline QByteArray field(const std::string &name)
{
    QByteArray f(18, ' ');
    for (size_t i = 0; i < name.size() && i < 18; ++i)
        f[int(i)] = name[i];
    if (name.size() < 18)
        f[int(name.size())] = '\0';
    return f;
}

inline QByteArray qbytes(const Bytes &b)
{
    return QByteArray(reinterpret_cast<const char *>(b.data()), qsizetype(b.size()));
}

inline Bytes bigEndian4(uint32_t v)
{
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

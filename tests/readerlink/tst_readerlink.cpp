// The newer command set against the simulated terminal on a pseudo-terminal:
// handshake, speed change, file send and fetch, listing, delete, length,
// version, terminal memory and the cached directory.
#include "link_fixture.h"

#include <QElapsedTimer>

#include <cstring>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

using Kind = TerminalSim::Fault;

namespace {

// Takes the first four bytes as a big-endian number: 00 01 C2 00 gives 0x1C200, which is 115200.
// The first byte is widened to unsigned before the shift, since a set top bit shifted by 24 would
// overflow a signed int. Fewer than four bytes give 0, so a payload cut short can't be taken for a
// real speed.
uint32_t number(const Bytes &b)
{
    return b.size() < 4 ? 0 : uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

// Speeds asked for by the speed changes the terminal took part in.
QList<uint32_t> speedChanges(const TerminalSim &sim)
{
    // Order of arrival is kept, so a test can tell "up to 115200, then back to 38400" from the
    // reverse. A change that broke off before its four payload bytes were in still has its place
    // in the list, as 0.
    QList<uint32_t> out;
    for (const auto &r : sim.records('e'))
        out << number(r.data);
    return out;
}

// A local file named by bytes that need not be text of this system.
QByteArray readByBytes(const QByteArray &name)
{
    // The name goes to fopen as raw bytes, with no conversion between text encodings on the way. A
    // file that can't be opened gives the same empty result as an empty file, so the caller has to
    // compare with content that is not empty.
    QByteArray all;
    if (std::FILE *f = std::fopen(name.constData(), "rb")) {
        char buffer[4096];
        // Reads in pieces until fread delivers nothing more; the byte count is what gets appended,
        // so zero bytes inside the file are kept.
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            all.append(buffer, qsizetype(n));
        std::fclose(f);
    }
    return all;
}

} // namespace

// Each test calls the library through rl and then judges it from outside: by the returned code, by
// what the simulated terminal recorded or stored, and by the files left in the working folder.
// Slots ending in _data supply the rows for the slot of the same name, which fetches the columns
// by name. Faults must be armed before the library call they are meant for, and the records read
// after it.
class ReaderLinkTest : public QObject {
    Q_OBJECT

    LinkFixture fx;
    // A reference into the fixture, so it must be declared after fx. It also means that calls made
    // after fx.load() go through whatever the fixture holds then, which the reload test depends
    // on.
    ReaderLinkApi &rl = fx.rl;

    // The speed the library opens at now, as the terminal sees it.
    int nextOpenSpeed()
    {
        // The result of the open is left unchecked on purpose of the measurement: a terminal
        // running at another speed doesn't answer, yet it still records the 'Q' with the speed it
        // arrived at. The port is closed again so that later calls find it free.
        rl.openport(1);
        rl.closeport();
        const auto q = fx.sim->records('Q');
        // The last 'Q' counts, since earlier library calls may have left handshakes of their own
        // in the records. 0 means that no handshake reached the terminal at all.
        return q.empty() ? 0 : q.back().speed;
    }

private slots:
    // Qt Test runs init and cleanup around every test function, and around every data row of one,
    // so a row doesn't build on the row before it.
    void init() { fx.setUp(); }
    void cleanup() { fx.tearDown(); }

    void loadsByNameWithOnlyPlainExports()
    {
        // The fixture has loaded "readerlink" from the program folder by name
        // and resolved every export; internals stay hidden.
        QVERIFY(fx.library().resolve("openport"));
        // These are the mangled spellings of readerlink::state() and readerlink::splitName(const
        // char *). They have to follow those signatures, because a symbol that exists nowhere
        // fails to resolve just as a hidden one does.
        QVERIFY(!fx.library().resolve("_ZN10readerlink5stateEv"));
        QVERIFY(!fx.library().resolve("_ZN10readerlink9splitNameEPKc"));

        // State lives from load to unload: a selected port is forgotten after
        // a reload, and an older command then has no port to open.
        QCOMPARE(rl.hs_state(1), 1);
        // The order matters: hs_state(1) has selected a port before the unload, so the 124 after
        // the reload shows that the selection is gone and not that there never was one.
        fx.unload();
        QVERIFY(fx.load());
        QCOMPARE(rl.hs_state(6), 124);
        // Closing with no port open counts as success, and so does doing it again.
        QCOMPARE(rl.closeport(), 1);
        QCOMPARE(rl.closeport(), 1);
    }

    void openportWithoutTerminalGivesUpAfterTwoSeconds()
    {
        DeadLine line;
        LinkFixture::plug(2, line.devicePath());
        // Has to come before the open, because the length of the library's wait is the very thing
        // measured here.
        LinkFixture::setTiming(100);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(rl.openport(2), 299);
        // Never before its two seconds; how much longer a busy machine takes
        // to run it is not the link's to say.
        const qint64 ms = clock.elapsed();
        // The limit lies 50 ms under two seconds, so a wait of 1960 ms passes and one of 1900 ms
        // fails; the message shows the measured time on failure.
        QVERIFY2(ms >= 1950, qPrintable(QString::number(ms)));
    }

    void openport_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("terminalSpeed");
        QTest::addColumn<int>("expected");
        // A single code, 299, covers a terminal that doesn't answer, a device that can't be opened
        // and a port number outside the range.
        QTest::newRow("terminal answers") << 1 << 38400 << 1;
        QTest::newRow("terminal at another speed") << 1 << 115200 << 299;
        QTest::newRow("device missing") << 3 << 38400 << 299;
        QTest::newRow("port 0") << 0 << 38400 << 299;
        QTest::newRow("port 5") << 5 << 38400 << 299;
    }
    void openport()
    {
        QFETCH(int, port);
        QFETCH(int, terminalSpeed);
        QFETCH(int, expected);
        fx.sim->setSpeed(terminalSpeed);
        QCOMPARE(rl.openport(port), expected);
        // The simulated terminal sits on port 1, so the other rows have no handshake to look at.
        if (port == 1) {
            const auto q = fx.sim->records('Q');
            // Exactly one 'Q' even when nothing answers: a failed open doesn't try the handshake
            // again, nor at another speed.
            QCOMPARE(int(q.size()), 1);
            QCOMPARE(q[0].speed, 38400);
            // The terminal at 115200 records the command sent at 38400 but marks it as not
            // understood, which is how the 299 row comes about.
            QCOMPARE(q[0].understood, expected == 1);
        }
    }

    void openportKeepsPortUntilCloseport()
    {
        TerminalSim second;
        LinkFixture::plug(2, second.devicePath());
        QCOMPARE(rl.openport(1), 1);
        // An older command must not take over while COM1 is held: selecting
        // COM2 and asking its status fails without opening COM2.
        QCOMPARE(rl.hs_state(2), 124);
        // The result 124 alone would not show that COM2 was left alone; the empty record list of
        // the second terminal does.
        QVERIFY(second.records().empty());
        // After this close hs_state(6) reaches the second terminal, although it names no new port:
        // the refused hs_state(2) above had already selected COM2.
        QCOMPARE(rl.closeport(), 1);
        QCOMPARE(rl.hs_state(6), 5); // COM2 now
        // COM1 was really released: it can be opened and answered again.
        QCOMPARE(rl.openport(1), 1);
        QCOMPARE(rl.closeport(), 1);
        QCOMPARE(rl.closeport(), 1);
    }

    void anOpenKeepsWhatIsStillOnItsWayOut()
    {
        // A serial port's close waits until its last bytes have gone out; a
        // pseudo-terminal's returns at once, and the far end may not have
        // taken them yet (here it holds no more than 4 KiB and reads none).
        // The next open must not throw away what is still on its way: the
        // "!" that ends a speed change is followed at once by an open.
        DeadLine line;
        LinkFixture::plug(2, line.devicePath());
        qputenv("READERLINK_TIMEOUT_PERCENT", "1"); // nobody answers here
        // The size must be above the 4096 bytes that the far end holds: with 6000, at least 1904
        // are still on their way when the descriptor is closed. A short message would fit whole
        // and leave the next open nothing to lose.
        const Bytes earlier = patternBytes(6000, 7);
        {
            // Written past the library, so that the bytes are already waiting when its first open
            // comes. O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of
            // the test process.
            const int fd = ::open(line.devicePath().c_str(), O_WRONLY | O_NOCTTY);
            QVERIFY(fd >= 0);
            termios raw;
            QCOMPARE(tcgetattr(fd, &raw), 0);
            // Raw mode switches off output processing. Without it a 0x0A in the pattern would go
            // out as CR LF and the byte comparison at the end would fail.
            cfmakeraw(&raw);
            QCOMPARE(tcsetattr(fd, TCSANOW, &raw), 0);
            QCOMPARE(::write(fd, earlier.data(), earlier.size()), ssize_t(earlier.size()));
            ::close(fd);
        }
        // Opened twice, so that the second open is also tested against what the first one left
        // behind. The far end is to hold 6000 bytes and two handshakes of two bytes, 6004 in all.
        QCOMPARE(rl.openport(2), 299);
        QCOMPARE(rl.openport(2), 299);
        Bytes expected = earlier;
        for (int i = 0; i < 2; ++i)
            expected.insert(expected.end(), {0x1B, 'Q'});
        const Bytes got = line.received();
        // Sizes are compared first because that failure prints both numbers, while the comparison
        // of the contents can only say that they differ.
        QCOMPARE(got.size(), expected.size());
        QVERIFY(got == expected);
    }

    void speedChange_data()
    {
        // The two speeds are separate columns because they can part: when a change breaks off, the
        // terminal stays at 38400 while the library goes on at 115200. With no terminal to talk
        // to, neither side moves.
        QTest::addColumn<bool>("plugged");
        QTest::addColumn<Faults>("faults");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("terminalAfter");
        QTest::addColumn<int>("libraryAfter");
        QTest::newRow("taken") << true << Faults{} << 1 << 115200 << 115200;
        QTest::newRow("fourth byte unanswered")
            << true << Faults{fault("e.echo", Kind::Silence, {}, 1, 3)} << 201 << 38400 << 115200;
        // All four bytes were echoed here and just the end of the exchange is wrong, which gives
        // 202; a missing echo in the row above gives 201. That row leaves three echoes alone and
        // silences the fourth.
        QTest::newRow("no closing TAB") << true << Faults{fault("e.tab", Kind::Wrong, {'?'})} << 202 << 38400
                                        << 115200;
        QTest::newRow("no terminal") << false << Faults{} << 299 << 38400 << 38400;
    }
    void speedChange()
    {
        QFETCH(bool, plugged);
        QFETCH(Faults, faults);
        QFETCH(int, expected);
        QFETCH(int, terminalAfter);
        QFETCH(int, libraryAfter);
        if (!plugged)
            fx.unplug(1);
        for (const auto &f : faults)
            fx.sim->arm(f);
        QCOMPARE(rl.setcommbps(1, 115200), expected);
        QCOMPARE(fx.sim->speed(), terminalAfter);
        // Needed for the unplugged row, where the handshake that follows would otherwise have
        // nowhere to arrive.
        LinkFixture::plug(1, fx.sim->devicePath());
        // In the two broken rows this handshake comes in at 115200 while the terminal listens at
        // 38400, so the open fails; its recorded speed is all that is used.
        QCOMPARE(nextOpenSpeed(), libraryAfter);
    }

    void transferRoundTrip_data()
    {
        QTest::addColumn<int>("size");
        // The sizes pick out the block edges: 0 has no block, 4096 fills one with nothing left
        // over, and 10000 makes 4096 + 4096 + 1808, three blocks with a partial last one.
        QTest::newRow("empty") << 0;
        QTest::newRow("one whole block") << 4096;
        QTest::newRow("10000 bytes") << 10000;
    }
    void transferRoundTrip()
    {
        QFETCH(int, size);
        const Bytes content = patternBytes(size_t(size), uint32_t(size));
        LinkFixture::writeLocal("DIAN.DBF", content);
        // -1 is a value no percentage can have, so it stands for "never written". The library
        // keeps the address between calls: the fetch further down reports through it without a
        // second call of addr.
        int32_t progress = -1;
        QCOMPARE(rl.addr(&progress), 1);

        // Capitals and trailing blanks are given on purpose; the terminal must see neither, and
        // the file lands in its store as dian.dbf.
        QCOMPARE(rl.downfile(1, "DIAN.DBF   "), 1);
        QCOMPARE(qbytes(fx.sim->file("dian.dbf")), qbytes(content));
        const auto sent = fx.sim->records('S');
        QCOMPARE(int(sent.size()), 1);
        QCOMPARE(sent[0].speed, 115200);
        QVERIFY(sent[0].hashes);
        QCOMPARE(QByteArray(qbytes(sent[0].name)), field("dian.dbf"));
        QVERIFY(sent[0].nameSumOk);
        QCOMPARE(speedChanges(*fx.sim), (QList<uint32_t>{115200, 38400}));
        // The last figure a send reports stands one byte short of the end: for 10000 bytes it is
        // 9999 * 100 / 10000 = 99, and for 4096 also 99. An empty file reports nothing, so the -1
        // stays.
        QCOMPARE(progress, size > 1 ? int(int64_t(size - 1) * 100 / size) : -1);

        // With the local original gone, whatever is read back below must have come from the
        // terminal.
        QVERIFY(QFile::remove("DIAN.DBF"));
        // Cleared so that the speed changes and the 'T' record checked below belong to the fetch
        // alone.
        fx.sim->clearRecords();
        progress = -1;
        QCOMPARE(rl.upfile(1, "dian.dbf"), 1);
        QCOMPARE(qbytes(LinkFixture::readLocal("dian.dbf")), qbytes(content));
        // An empty file must still be created, which comparing contents doesn't settle in the row
        // of size 0.
        QVERIFY(QFileInfo::exists("dian.dbf"));
        QVERIFY(!QFileInfo::exists("mem.up"));
        const auto fetched = fx.sim->records('T');
        QCOMPARE(int(fetched.size()), 1);
        QCOMPARE(fetched[0].speed, 115200);
        // One sending per block, every byte but the file's last echoed.
        QCOMPARE(fetched[0].sendings, (size + 4095) / 4096);
        QCOMPARE(fetched[0].echoErrors, 0);
        // Unlike a send, a fetch reports up to the full 100; with no bytes to fetch it reports
        // nothing.
        QCOMPARE(progress, size > 0 ? 100 : -1);
        QCOMPARE(speedChanges(*fx.sim), (QList<uint32_t>{115200, 38400}));
        QCOMPARE(nextOpenSpeed(), 38400);
    }

    void sendFaults_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("size"); // -1: no local file
        QTest::addColumn<Faults>("faults");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("sendings");
        const Bytes E{'E'};
        // 10000 bytes make three blocks. Five refusals add five sendings, 3 + 5 = 8, and the file
        // still arrives. One refusal more ends the send with 117 after seven sendings, six of them
        // refused.
        QTest::newRow("block refused five times") << "d.dbf" << 10000 << Faults{fault("S.status", Kind::Wrong, E, 5)}
                                                  << 1 << 8;
        QTest::newRow("block refused six times") << "d.dbf" << 10000 << Faults{fault("S.status", Kind::Wrong, E, 6)}
                                                 << 117 << 7;
        // The second byte of the reply to the name decides: 'Q' is accepted as well as the usual
        // answer, while 'N' in the next row stops the send before the first block.
        QTest::newRow("'Q' after the name") << "d.dbf" << 10000 << Faults{wrongAt("S.accept", 1, 'Q')} << 1 << 3;
        QTest::newRow("name refused") << "d.dbf" << 10000 << Faults{wrongAt("S.accept", 1, 'N')} << 202 << 0;
        QTest::newRow("no answer to the name") << "d.dbf" << 10000 << Faults{fault("S.accept", Kind::Silence)} << 202
                                               << 0;
        QTest::newRow("wrong echo of the count")
            << "d.dbf" << 10000 << Faults{fault("S.echo", Kind::Wrong, {0x55}, 1, 2)} << 202 << 0;
        QTest::newRow("no STX after a block") << "d.dbf" << 10000 << Faults{fault("S.stx", Kind::Silence)} << 202 << 1;
        // All three blocks have gone out by then, yet the send counts as failed, because the
        // terminal never confirmed the end.
        QTest::newRow("no closing '!'") << "d.dbf" << 10000 << Faults{fault("S.done", Kind::Wrong, {'?'})} << 202 << 3;
        // A sendings value of -1 means that no 'S' command may reach the terminal at all, as
        // against 0, where the command arrives but no block follows.
        QTest::newRow("local file missing") << "none.dbf" << -1 << Faults{} << 203 << -1;
        QTest::newRow("program image under 1 MiB") << "p.dwn" << 5000 << Faults{} << 203 << -1;
    }
    void sendFaults()
    {
        QFETCH(QString, path);
        QFETCH(int, size);
        QFETCH(Faults, faults);
        QFETCH(int, expected);
        QFETCH(int, sendings);
        // The -1 for "no local file" must not reach the conversion to size_t, where it would
        // become an enormous length.
        const Bytes content = patternBytes(size_t(std::max(size, 0)), 7);
        if (size >= 0)
            LinkFixture::writeLocal(path, content);
        for (const auto &f : faults)
            fx.sim->arm(f);

        QCOMPARE(rl.downfile(1, path.toLatin1().constData()), expected);
        const auto sent = fx.sim->records('S');
        // The speed is changed before the local file turns out to be unusable, so these rows still
        // expect both speed changes below, though no 'S' came between them.
        if (sendings < 0) {
            QVERIFY(sent.empty()); // refused before anything was sent
        } else {
            QCOMPARE(int(sent.size()), 1);
            QCOMPARE(sent[0].sendings, sendings);
        }
        if (expected == 1)
            QCOMPARE(qbytes(fx.sim->file("d.dbf")), qbytes(content));
        // Success or failure, the send ends back at 38400.
        QCOMPARE(speedChanges(*fx.sim), (QList<uint32_t>{115200, 38400}));
        QCOMPARE(nextOpenSpeed(), 38400);
    }

    void programImageSend_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("offset");
        // The offset is the size rounded down to whole MiB, and just what lies beyond it is sent:
        // 1048676 leaves 100 bytes and 2097202 leaves 50. At exactly 1 MiB nothing is left, and an
        // empty file must arrive with success.
        QTest::newRow("exactly 1 MiB") << 1048576 << 1048576;
        QTest::newRow("1 MiB and 100") << 1048676 << 1048576;
        QTest::newRow("2 MiB and 50") << 2097202 << 2097152;
    }
    void programImageSend()
    {
        QFETCH(int, size);
        QFETCH(int, offset);
        const Bytes image = patternBytes(size_t(size), 3);
        LinkFixture::writeLocal("PROG.DWN", image);
        QCOMPARE(rl.downfile(1, "PROG.DWN"), 1);
        QCOMPARE(qbytes(fx.sim->file("prog.dwn")), qbytes(Bytes(image.begin() + offset, image.end())));
    }

    void programImageFetch()
    {
        const Bytes data = patternBytes(300, 4);
        fx.sim->putFile("prog.dwn", data);
        QCOMPARE(rl.upfile(1, "prog.dwn"), 1);
        // A fetched program image gets 1 MiB of zero bytes put in front, the counterpart of what a
        // send leaves out. The 300 bytes here become a local file of 1048876.
        Bytes expected(1048576, 0);
        expected.insert(expected.end(), data.begin(), data.end());
        QVERIFY(LinkFixture::readLocal("prog.dwn") == expected);
        QVERIFY(!QFileInfo::exists("mem.up"));
    }

    void fetchFaults_data()
    {
        QTest::addColumn<bool>("onTerminal");
        QTest::addColumn<Faults>("faults");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("sendings");
        const Bytes P{'P'};
        // The content is 5000 bytes, two blocks of 4096 and 904. Three 'P' answers cost three
        // extra sendings, 2 + 3 = 5; the fourth ends the fetch with 205, whether or not an 'O'
        // would have followed.
        QTest::newRow("'P' three times, then 'O'") << true << Faults{fault("T.status", Kind::Wrong, P, 3)} << 1 << 5;
        QTest::newRow("'P' four times, then 'O'") << true << Faults{fault("T.status", Kind::Wrong, P, 4)} << 205 << 4;
        QTest::newRow("'P' without end") << true << Faults{fault("T.status", Kind::Wrong, P, 1000)} << 205 << 4;
        // Just the first 1000 bytes of the block arrive. The fetch gets the block again instead of
        // failing, so the two blocks take three sendings.
        QTest::newRow("block cut short, sent again") << true << Faults{shortReply("T.block", 1000)} << 1 << 3;
        // Up to three bytes ahead of the STX are skipped without a new sending; the fourth is one
        // too many and gives 204.
        QTest::newRow("three stray bytes before STX")
            << true << Faults{fault("T.stx", Kind::Before, {0x55, 0x00, 0x7E})} << 1 << 2;
        QTest::newRow("four stray bytes before STX")
            << true << Faults{fault("T.stx", Kind::Before, {0x55, 0x00, 0x7E, 0x21})} << 204 << 1;
        QTest::newRow("unknown block status") << true << Faults{fault("T.status", Kind::Wrong, {'X'})} << 202 << 1;
        QTest::newRow("not ready") << true << Faults{fault("T.ready", Kind::Wrong, {'?'})} << 201 << 0;
        QTest::newRow("file not on the terminal") << false << Faults{} << 201 << 0;
        QTest::newRow("length cut short") << true << Faults{shortReply("T.length", 2)} << 201 << 0;
        // Both blocks are in at this point, but without the closing '!' the fetch fails and the
        // older local copy must survive.
        QTest::newRow("no closing '!'") << true << Faults{fault("T.done", Kind::Wrong, {'?'})} << 201 << 2;
    }
    void fetchFaults()
    {
        QFETCH(bool, onTerminal);
        QFETCH(Faults, faults);
        QFETCH(int, expected);
        QFETCH(int, sendings);
        const Bytes content = patternBytes(5000, 9); // two blocks
        if (onTerminal)
            fx.sim->putFile("dian.dbf", content);
        // The older copy has recognisable content, so the checks below can tell a replaced file
        // from one that was left alone.
        LinkFixture::writeLocal("dian.dbf", toBytes("an older copy"));
        for (const auto &f : faults)
            fx.sim->arm(f);

        QCOMPARE(rl.upfile(1, "dian.dbf"), expected);
        const auto fetched = fx.sim->records('T');
        QCOMPARE(int(fetched.size()), 1);
        QCOMPARE(fetched[0].sendings, sendings);
        if (expected == 1) {
            QCOMPARE(qbytes(LinkFixture::readLocal("dian.dbf")), qbytes(content));
            QVERIFY(!QFileInfo::exists("mem.up"));
            QCOMPARE(nextOpenSpeed(), 38400);
        } else {
            // Nothing half-fetched under the real name: the older copy stays
            // as it was. The link stays at the transfer speed, as the
            // terminal does.
            QCOMPARE(qbytes(LinkFixture::readLocal("dian.dbf")), QByteArray("an older copy"));
            QCOMPARE(speedChanges(*fx.sim), QList<uint32_t>{115200});
            // The next open must use 115200 too, or it would not be understood by a terminal that
            // has stayed at that speed.
            QCOMPARE(nextOpenSpeed(), 115200);
        }
    }

    // Nothing is removed before the new file is complete: without a
    // terminal, a file of the name stays as it was.
    void fetchWithoutTerminalKeepsTheLocalFile()
    {
        fx.unplug(1);
        LinkFixture::writeLocal("dian.dbf", toBytes("the last fetch"));
        QCOMPARE(rl.upfile(1, "dian.dbf"), 299);
        QCOMPARE(qbytes(LinkFixture::readLocal("dian.dbf")), QByteArray("the last fetch"));
    }

    // A symbolic link in the way of a file the library writes is refused,
    // never written through; a link in the place of the fetched name is
    // replaced by the file, its target left alone.
    void writesNeverFollowLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("fetched"); // the name fetched
        QTest::addColumn<int>("expected");
        // A link at either working file stops the fetch with 203. A link at the final name is no
        // obstacle, because the finished file takes the name's place without opening what the link
        // points to.
        QTest::newRow("receiving file") << "mem.up" << "dian.dbf" << 203;
        QTest::newRow("copy of a program image") << "prog.dwn.part" << "prog.dwn" << 203;
        QTest::newRow("the fetched name") << "dian.dbf" << "dian.dbf" << 1;
    }
    void writesNeverFollowLinks()
    {
        QFETCH(QString, link);
        QFETCH(QString, fetched);
        QFETCH(int, expected);
        const Bytes content = patternBytes(5000, 5);
        fx.sim->putFile(fetched.toStdString(), content);
        LinkFixture::writeLocal("own.txt", toBytes("the program's own"));
        // Creates a link with the row's name that points to own.txt. The target exists and can be
        // written, so a write through the link would show in its content.
        QVERIFY(QFile::link("own.txt", link));

        QCOMPARE(rl.upfile(1, fetched.toLatin1().constData()), expected);
        QCOMPARE(qbytes(LinkFixture::readLocal("own.txt")), QByteArray("the program's own"));
        if (expected == 1) {
            // Reading through a surviving link could give matching bytes too, so the kind of the
            // directory entry is checked apart from the content.
            QVERIFY(!QFileInfo(fetched).isSymLink());
            QCOMPARE(qbytes(LinkFixture::readLocal(fetched)), qbytes(content));
        }
    }

    // Names in the terminal's code page (GBK) go out byte for byte: the
    // second byte of a character is neither lower-cased nor taken for a
    // folder's "\"; a fetched file keeps the name's bytes, and a delete
    // finds the file by them.
    void gbkNamesGoOutAsGiven_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("读数.dbf") << QByteArray("\xb6\xc1\xca\xfd.dbf") << QByteArray("\xb6\xc1\xca\xfd.dbf");
        // The second byte, 0x5C, has the value of a backslash. Cutting the path there would send
        // ".dbf" alone; just the extension may change here.
        QTest::newRow("乗.DBF: a \\ inside") << QByteArray("\x81\x5c.DBF") << QByteArray("\x81\x5c.dbf");
        // The bytes 81 41 41 must become 81 41 61: the first 0x41 belongs to the two-byte
        // character, the second is a real 'A'. The literal is split because the 'A' would
        // otherwise be read as a further digit of the hex escape.
        QTest::newRow("丂A: a capital inside") << QByteArray("\x81\x41" "A.dbf") << QByteArray("\x81\x41" "a.dbf");
    }
    void gbkNamesGoOutAsGiven()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, wire);
        const Bytes content = patternBytes(300, 8);
        fx.sim->putFile(wire.toStdString(), content);

        QCOMPARE(rl.upfile(1, name.constData()), 1);
        // at(0) throws when no fetch was recorded, where plain indexing of an empty vector would
        // be undefined.
        QCOMPARE(QByteArray(qbytes(fx.sim->records('T').at(0).name)), field(wire.toStdString()));
        const QByteArray got = readByBytes(name);
        std::remove(name.constData()); // a name the folder's own removal cannot spell
        QCOMPARE(got, qbytes(content));

        // Deleted by the wire form and not by name, since a delete sends the name as given and
        // doesn't turn capitals into small letters.
        QCOMPARE(rl.deletefile(1, wire.constData()), 1);
        QVERIFY(!fx.sim->hasFile(wire.toStdString()));
    }

    void fetchedFileIsPutInPlace()
    {
        const Bytes content = patternBytes(5000, 11);
        fx.sim->putFile("dian.dbf", content);

        // The destination folder does not exist: the data stays in mem.up.
        QCOMPARE(rl.upfile(1, "nowhere/dian.dbf"), 203);
        QCOMPARE(qbytes(LinkFixture::readLocal("mem.up")), qbytes(content));
        // This failure is a local one that comes after the terminal has finished, so the link goes
        // back to 38400, unlike after a fetch that broke off.
        QCOMPARE(nextOpenSpeed(), 38400);

        QVERIFY(QDir().mkdir("out"));
        QCOMPARE(rl.uptofile(1, "dian.dbf", "out/copy.dbf"), 1);
        QCOMPARE(qbytes(LinkFixture::readLocal("out/copy.dbf")), qbytes(content));
        // Must be checked before the next call, which leaves a dian.dbf behind on purpose: when
        // the wanted destination can't be written, the data is kept under the terminal's name.
        QVERIFY(!QFileInfo::exists("dian.dbf"));

        QCOMPARE(rl.uptofile(1, "dian.dbf", "nowhere/copy.dbf"), 203);
        QCOMPARE(qbytes(LinkFixture::readLocal("dian.dbf")), qbytes(content));
    }

    void getlist_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<Faults>("faults");
        QTest::addColumn<bool>("plugged");
        QTest::addColumn<int>("expected");
        // The result is the number of files, so 0 is a success and has to leave an empty list
        // file. Failures are told apart by 202 and 299.
        QTest::newRow("empty terminal") << 0 << Faults{} << true << 0;
        QTest::newRow("141 files") << 141 << Faults{} << true << 141;
        QTest::newRow("255 files") << 255 << Faults{} << true << 255;
        // The records are complete by then, so a missing last byte doesn't spoil the list.
        QTest::newRow("closing byte missing") << 3 << Faults{fault("f.end", Kind::Silence)} << true << 3;
        QTest::newRow("list cut short") << 141 << Faults{shortReply("f.records", 100)} << true << 202;
        QTest::newRow("count missing") << 5 << Faults{fault("f.count", Kind::Silence)} << true << 202;
        QTest::newRow("no terminal") << 5 << Faults{} << false << 299;
    }
    void getlist()
    {
        QFETCH(int, files);
        QFETCH(Faults, faults);
        QFETCH(bool, plugged);
        QFETCH(int, expected);
        for (int i = 0; i < files; ++i)
            fx.sim->putFile(QString::asprintf("f%03d.dbf", i).toStdString(), patternBytes(size_t(i), 1));
        for (const auto &f : faults)
            fx.sim->arm(f);
        if (!plugged)
            fx.unplug(1);
        // Lets the failing rows show that a stale list is removed, even when no terminal could be
        // reached.
        LinkFixture::writeLocal("filetmp.tmp", toBytes("an earlier listing"));

        QCOMPARE(rl.getlist(1), expected);
        if (expected == 202 || expected == 299) {
            QVERIFY(!QFileInfo::exists("filetmp.tmp")); // no list, not even the old one
            return;
        }
        const Bytes list = LinkFixture::readLocal("filetmp.tmp");
        // One record takes 24 bytes, so 141 files make a list of 3384.
        QCOMPARE(int(list.size()), expected * 24);
        const auto r = fx.sim->records('f');
        // The list file holds the records just as the terminal sent them, with no conversion.
        QCOMPARE(qbytes(list), qbytes(r.at(0).data));
        QCOMPARE(r[0].echoErrors, 0);
        if (expected > 0)
            QCOMPARE(QByteArray(reinterpret_cast<const char *>(list.data()) + 4, 8), QByteArray("f000.dbf"));
    }

    void deletefileSendsTheNameAsGiven_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("sum");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("left");
        // The letters and the dot of dian.dbf add up to 758; with 288 for the filler, worth nine
        // blanks, that is 1046, whose low byte is 0x16. In capitals the seven letters are 32 lower
        // each: 534 + 288 = 822, low byte 0x36.
        QTest::newRow("dian.dbf") << "dian.dbf" << 0x16 << 1 << "DIAN.DBF";
        QTest::newRow("upper case stays") << "DIAN.DBF" << 0x36 << 1 << "dian.dbf";
        QTest::newRow("not on the terminal") << "none.dbf" << -1 << 201 << "";
    }
    void deletefileSendsTheNameAsGiven()
    {
        QFETCH(QString, name);
        QFETCH(int, sum);
        QFETCH(int, expected);
        QFETCH(QString, left);
        fx.sim->putFile("dian.dbf", toBytes("x"));
        // Both spellings are stored so that a delete that changed the case would remove the wrong
        // one; the "left" column names the one that must remain.
        fx.sim->putFile("DIAN.DBF", toBytes("y"));
        // A longer name went out before: the filler is blank all the same.
        rl.cbjfilelen(1, "abcdefghijklmnop");

        QCOMPARE(rl.deletefile(1, name.toLatin1().constData()), expected);
        const auto z = fx.sim->records('Z');
        QCOMPARE(int(z.size()), 1);
        // The name field comes straight after the command: no '#' preamble.
        QCOMPARE(QByteArray(qbytes(z[0].name)), field(name.toStdString()));
        // The sum runs over the whole field, filler included, so leftovers of the longer name sent
        // before would change it.
        QCOMPARE(z[0].nameSum, int(sum8(z[0].name)));
        if (sum >= 0)
            QCOMPARE(z[0].nameSum, sum);
        if (expected == 1)
            QVERIFY(!fx.sim->hasFile(name.toStdString()));
        if (!left.isEmpty())
            QVERIFY(fx.sim->hasFile(left.toStdString()));
    }

    void wireNameOfAPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("drive, folder, blanks") << "C:\\DATA\\DIAN.DBF   " << field("dian.dbf");
        QTest::newRow("no dot") << "dian" << field("dian");
        QTest::newRow("leading dot") << ".profile" << field(".profile");
        // The one dot stands in a folder's name here, and the name sent then begins at that folder
        // and keeps the backslash after it.
        QTest::newRow("dot in a folder") << "C:\\my.dir\\file" << field("my.dir\\file");
        QTest::newRow("blank before punctuation") << "ab -" << field("ab");
        QTest::newRow("dot then blank") << "abc. " << field("abc.");
        QTest::newRow("posix folders") << "/srv/quorvane/Dian.DBF" << field("dian.dbf");
        // 25 characters are cut to the 18 that the field holds, extension and all, with no room
        // left for filler.
        QTest::newRow("18 or more characters") << "abcdefghijklmnopqrstu.dbf" << QByteArray("abcdefghijklmnopqr");
    }
    void wireNameOfAPath()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, wire);
        // The result doesn't matter: no such file is on the terminal, but the name field has been
        // received by the time it says so.
        rl.cbjfilelen(1, path.toLatin1().constData());
        const auto r = fx.sim->records('\\');
        QCOMPARE(int(r.size()), 1);
        QVERIFY(!r[0].hashes);
        QCOMPARE(QByteArray(qbytes(r[0].name)), wire);
        QVERIFY(r[0].nameSumOk);
    }

    void fileLength_data()
    {
        QTest::addColumn<bool>("onTerminal");
        QTest::addColumn<Faults>("faults");
        QTest::addColumn<bool>("plugged");
        QTest::addColumn<int>("cbj");
        QTest::addColumn<int>("info");
        // cbjfilelen returns a status and getfileinfo the length itself, with 0 for any failure
        // listed here. 70000 is above 65535, so a length cut to 16 bits would show up as 4464.
        QTest::newRow("known file") << true << Faults{} << true << 1 << 70000;
        QTest::newRow("unknown file") << false << Faults{} << true << 202 << 0;
        // The faults in these rows are armed for two replies, one for each of the two calls the
        // test makes in turn.
        QTest::newRow("length cut short") << true << Faults{shortReply("len.length", 3, 2)} << true << 202 << 0;
        QTest::newRow("no closing '!'") << true << Faults{fault("len.done", Kind::Wrong, {'?'}, 2)} << true << 202 << 0;
        QTest::newRow("no answer to the command") << true << Faults{fault("len.ready", Kind::Silence, {}, 2)} << true
                                                  << 201 << 0;
        QTest::newRow("no terminal") << true << Faults{} << false << 299 << 0;
    }
    void fileLength()
    {
        QFETCH(bool, onTerminal);
        QFETCH(Faults, faults);
        QFETCH(bool, plugged);
        QFETCH(int, cbj);
        QFETCH(int, info);
        if (onTerminal)
            fx.sim->putFile("dian.dbf", Bytes(70000, 0x20));
        for (const auto &f : faults)
            fx.sim->arm(f);
        if (!plugged)
            fx.unplug(1);
        QCOMPARE(rl.cbjfilelen(1, "DIAN.DBF"), cbj);
        QCOMPARE(rl.getfileinfo(1, "DIAN.DBF"), info);
    }

    void version_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<Faults>("faults");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QByteArray>("text");
        // The returned number is the digit in fourth place, the 2 of "HT-2.05"; a text too short
        // to have one gives 0.
        QTest::newRow("digit in fourth place") << QByteArray("HT-2.05$") << Faults{} << 2 << QByteArray("HT-2.05");
        QTest::newRow("three characters") << QByteArray("V1$") << Faults{} << 0 << QByteArray("V1");
        QTest::newRow("empty text") << QByteArray("$") << Faults{} << 0 << QByteArray("");
        // Without a '$' the text ends after fifteen characters, so the sixteenth, 'P', is left
        // out. The result is again the fourth character, 7.
        QTest::newRow("fifteen without '$'") << QByteArray("ABC7EFGHIJKLMNOP") << Faults{} << 7
                                             << QByteArray("ABC7EFGHIJKLMNO");
        QTest::newRow("text cut short") << QByteArray("HT-2.05$") << Faults{shortReply("C.text", 5)} << 0
                                        << QByteArray("untouched");
    }
    void version()
    {
        QFETCH(QByteArray, reply);
        QFETCH(Faults, faults);
        QFETCH(int, expected);
        QFETCH(QByteArray, text);
        fx.sim->setVersionReply(Bytes(reply.begin(), reply.end()));
        for (const auto &f : faults)
            fx.sim->arm(f);
        char buffer[32];
        // A marker that shows whether the library wrote to the buffer: when the text is cut short,
        // it must not.
        std::strcpy(buffer, "untouched");
        QCOMPARE(rl.get_ver(1, buffer), expected);
        QCOMPARE(QByteArray(buffer), text);
    }

    void memoryRoundTrip()
    {
        LinkFixture::writeLocal("img.bin", toBytes("0123456789"));
        int32_t progress = -1;
        rl.addr(&progress);
        // The file has ten bytes but sixteen are asked for; the write still succeeds and the last
        // six go out as 0xFF.
        QCOMPARE(rl.memdown(1, 0x1000, 16, "img.bin"), 1);
        QCOMPARE(progress, 15 * 100 / 16);
        Bytes expected = toBytes("0123456789");
        expected.resize(16, 0xFF); // past the end of the file
        QCOMPARE(qbytes(fx.sim->memory(0x1000, 16)), qbytes(expected));
        const auto v = fx.sim->records('V');
        QCOMPARE(qbytes(Bytes(v.at(0).data)), qbytes(expected));

        QCOMPARE(rl.memup(1, 0x1000, 16, "back.bin"), 1);
        QCOMPARE(qbytes(LinkFixture::readLocal("back.bin")), qbytes(expected));
        // A length of zero is no error and still creates the file.
        QCOMPARE(rl.memup(1, 0x1000, 0, "none.bin"), 1);
        QVERIFY(QFileInfo::exists("none.bin"));
        QCOMPARE(QFileInfo("none.bin").size(), 0);

        // The current-port variants use the port of the last handshake.
        fx.unplug(1);
        LinkFixture::plug(2, fx.sim->devicePath());
        // The current port is still 1, used last by memup, and nothing is plugged in there any
        // more. The successful open of port 2 below is what moves it.
        QCOMPARE(rl.uploadmem(0x1000, 4, "cur.bin"), 299);
        QCOMPARE(rl.openport(2), 1);
        QCOMPARE(rl.uploadmem(0x1000, 4, "cur.bin"), 1);
        QCOMPARE(qbytes(LinkFixture::readLocal("cur.bin")), QByteArray("0123"));
        // The length given limits what is taken from the file: three bytes of its ten.
        QCOMPARE(rl.downmem(0x2000, 3, "img.bin"), 1);
        QCOMPARE(qbytes(fx.sim->memory(0x2000, 3)), QByteArray("012"));
    }

    void memoryFaults_data()
    {
        QTest::addColumn<bool>("write");
        QTest::addColumn<Faults>("faults");
        QTest::addColumn<int>("expected");
        // The last data byte equals the sum, so a sum read that is not
        // checked would pass for a good one.
        QTest::newRow("read: data cut short") << false << Faults{shortReply("U.data", 1)} << 201;
        // The sum of 00 and 42 is 0x42, and inverted it arrives as 0xBD. Trouble with the data
        // itself gives 201, trouble with the sum 202.
        QTest::newRow("read: wrong sum") << false << Faults{fault("U.sum", Kind::Corrupt)} << 202;
        QTest::newRow("read: sum missing") << false << Faults{fault("U.sum", Kind::Silence)} << 202;
        QTest::newRow("write: wrong sum") << true << Faults{fault("V.sum", Kind::Corrupt)} << 202;
        QTest::newRow("write: reply missing") << true << Faults{fault("V.sum", Kind::Silence)} << 202;
    }
    void memoryFaults()
    {
        QFETCH(bool, write);
        QFETCH(Faults, faults);
        QFETCH(int, expected);
        const Bytes data{0x00, 0x42};
        fx.sim->writeMemory(0x3000, data);
        LinkFixture::writeLocal("two.bin", data);
        for (const auto &f : faults)
            fx.sim->arm(f);
        if (write)
            QCOMPARE(rl.memdown(1, 0x3000, 2, "two.bin"), expected);
        else
            QCOMPARE(rl.memup(1, 0x3000, 2, "got.bin"), expected);
    }

    void memoryWriteOfMissingFile()
    {
        QCOMPARE(rl.memdown(1, 0x3000, 2, "missing.bin"), 203);
        QVERIFY(fx.sim->records('V').empty());
    }

    void cachedDirectory()
    {
        // With no local copy the call returns before it has a name to store, so a null buffer will
        // do here.
        QCOMPARE(rl.getfilename(1, nullptr), 203); // no copy read yet

        Bytes dir(4096, 0);
        auto entry = [&](int k, uint8_t flag, const std::string &name) {
            // An entry takes 28 bytes: a 'J' first, the flag at 2 and a name of 20 characters,
            // filled up with blanks, at 7. 4096 bytes hold 146 whole entries, 146 * 28 = 4088,
            // with 8 bytes left over.
            dir[size_t(28 * k)] = 'J';
            dir[size_t(28 * k + 2)] = flag;
            std::string padded = name;
            padded.resize(20, ' ');
            std::memcpy(&dir[size_t(28 * k + 7)], padded.data(), 20);
        };
        // The used entries have gaps between them, and entry 5 has its 'J' but a flag of 0, so a
        // count that looked at the 'J' alone would give 4 and not 3.
        entry(0, 0xFF, "first.dbf");
        entry(3, 0xFF, "second.dbf");
        entry(5, 0x00, "not-a-file");
        entry(7, 0xFF, "third.dbf");
        // Flags of a 147th entry within the 4096 bytes; the entry is not whole.
        dir[4088] = 'J';
        dir[4090] = 0xFF;
        fx.sim->writeMemory(0x13000, dir);

        QCOMPARE(rl.getfilecount(1), 3);
        QCOMPARE(QFileInfo("tempmem").size(), 4096);
        char name[32];
        // File numbers start at 1 and skip unused entries: number 2 is the entry at index 3. The
        // name comes back with its blanks, 20 characters and a terminating zero.
        QCOMPARE(rl.getfilename(2, name), 1);
        QCOMPARE(QByteArray(name), QByteArray("second.dbf          "));
        QCOMPARE(rl.getfilename(4, name), 0);
        QCOMPARE(rl.getfilename(0, name), 0);

        // Fills all whole entries. The stray 'J' and flag at 4088 and 4090 are still there, so
        // number 147 has to be turned down by the size limit.
        for (int k = 0; k < 146; ++k)
            entry(k, 0xFF, "f" + std::to_string(k));
        fx.sim->writeMemory(0x13000, dir);
        QCOMPARE(rl.getfilecount(1), 146);
        QCOMPARE(rl.getfilename(146, name), 1);
        QCOMPARE(QByteArray(name).trimmed(), QByteArray("f145"));
        QCOMPARE(rl.getfilename(147, name), 0);

        // Any failed memory read counts as no terminal, and the old copy is gone.
        fx.sim->arm(fault("U.sum", Kind::Corrupt));
        QCOMPARE(rl.getfilecount(1), 299);
        QCOMPARE(rl.getfilename(1, name), 1); // the failed read's partial copy
        // Now not a byte can be read, so no partial copy takes the place of the old one and the
        // lookup has nothing left to read from.
        fx.unplug(1);
        QCOMPARE(rl.getfilecount(1), 299);
        QCOMPARE(rl.getfilename(1, name), 203);
    }
};

// Runs on a QCoreApplication, so no display is needed. The generated moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(ReaderLinkTest)
#include "tst_readerlink.moc"

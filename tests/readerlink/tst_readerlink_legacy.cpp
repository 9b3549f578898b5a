// The older command set against the simulated terminal: port selection and
// search, status, control commands, password, clearing a data area, and the
// program and data-area transfers.
#include "link_fixture.h"

#include <QElapsedTimer>

using Kind = TerminalSim::Fault;

// Runs each older command against a simulated terminal and compares both the number the call
// returns and what the terminal recorded on its side of the line. Qt Test pairs a function with
// its _data companion and calls it once per row, with init() and cleanup() around every run, so a
// selected port or an armed fault does not reach the next row. A test selects a port first, then
// arms its faults, then makes the call under test. Only after that does it read the simulator's
// records, which are keyed by a command letter.
class LegacyCommandsTest : public QObject {
    Q_OBJECT

    LinkFixture fx;
    // Declared after fx because members are initialised in declaration order and this one binds to
    // a part of fx.
    ReaderLinkApi &rl = fx.rl;

    // A successful selection returns the port number itself. QCOMPARE returns only from this
    // helper, so after a failed selection the calling test is marked failed but still runs on.
    void select(int port) { QCOMPARE(rl.hs_state(port), port); }

private slots:
    void init() { fx.setUp(); }
    // Runs after a failed test too, so the fixture is taken down whatever happened.
    void cleanup() { fx.tearDown(); }

    // A good frame is STX (0x02), one value byte and ETX (0x03), and the call returns the value
    // byte as it stands. The rows separate a frame that arrives but is wrong (110) from one that
    // does not arrive whole (120).
    void statusFrame_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<Faults>("faults");
        QTest::addColumn<int>("expected");
        QTest::newRow("valid") << QByteArray("\x02\x05\x03", 3) << Faults{} << 5;
        QTest::newRow("highest valid value") << QByteArray("\x02\x3f\x03", 3) << Faults{} << 63;
        // 0x40 is 64, one above the 63 of the row before, so these two rows pin the upper limit
        // from both sides.
        QTest::newRow("second-highest bit set") << QByteArray("\x02\x40\x03", 3) << Faults{} << 110;
        // The '!' stands where ETX belongs. It is no hex digit, so it also ends the \x05 escape.
        QTest::newRow("no ETX") << QByteArray("\x02\x05!", 3) << Faults{} << 110;
        QTest::newRow("no STX") << QByteArray("!\x05\x03", 3) << Faults{} << 110;
        QTest::newRow("silent") << QByteArray("\x02\x05\x03", 3) << Faults{fault("A.status", Kind::Silence)} << 120;
        // A reply that stops before its end gives the same 120 as no reply at all.
        QTest::newRow("frame cut short") << QByteArray("\x02\x05\x03", 3) << Faults{shortReply("A.status", 2)} << 120;
    }
    void statusFrame()
    {
        QFETCH(QByteArray, frame);
        QFETCH(Faults, faults);
        QFETCH(int, expected);
        QCOMPARE(rl.hs_state(6), 124); // no port selected yet
        // The port is selected before the frame and the faults are set, so only the status query
        // below meets them.
        select(1);
        fx.sim->setStatusFrame(Bytes(frame.begin(), frame.end()));
        for (const auto &f : faults)
            fx.sim->arm(f);
        QCOMPARE(rl.hs_state(6), expected);
    }

    // hs_state takes port numbers and commands through one argument: 1 to 4 select a port, 5
    // searches, 6 asks for the status, 0 and 7 are control commands. That makes -1 and 8 the
    // nearest values outside the range on either side. The line column says what is attached to
    // the port, and an empty text marks a number that is refused.
    void portSelection_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("expected");
        QTest::newRow("2 with a terminal") << 2 << "terminal" << 2;
        QTest::newRow("3 silent") << 3 << "silent" << 119;
        // No branch of the test handles "missing", so nothing is plugged into port 4. That is
        // reported as 124, unlike a port that exists but stays silent (119).
        QTest::newRow("4 missing") << 4 << "missing" << 124;
        QTest::newRow("8") << 8 << "" << 115;
        QTest::newRow("-1") << -1 << "" << 115;
    }
    void portSelection()
    {
        QFETCH(int, operation);
        QFETCH(QString, line);
        QFETCH(int, expected);
        DeadLine dead;
        TerminalSim first;
        if (line == "terminal") {
            // The fixture's terminal moves to the port under test and a second one takes over port
            // 1. With two terminals the checks below can tell which port a call really reached.
            LinkFixture::plug(operation, fx.sim->devicePath());
            LinkFixture::plug(1, first.devicePath());
        } else if (line == "silent") {
            LinkFixture::plug(operation, dead.devicePath());
        } else if (line.isEmpty()) {
            // A working port is selected first, then its traffic is wiped from the records. The
            // empty record list further down therefore shows that the bad number was refused
            // before sending, not that there was no line to send on.
            select(1);
            fx.sim->clearRecords();
        }
        QCOMPARE(rl.hs_state(operation), expected);
        if (line.isEmpty())
            QVERIFY(fx.sim->records().empty()); // nothing went out
        if (line == "terminal") {
            // 5 is the value the simulator reports when no status frame has been set.
            QCOMPARE(rl.hs_state(6), 5); // the selected port stays selected
            // Selecting leaves the newer set's port numbers alone.
            QCOMPARE(rl.openport(1), 1);
            // The one 'Q' record is on the terminal at port 1, so openport(1) went there although
            // port 2 is selected for the older set.
            QCOMPARE(int(first.records('Q').size()), 1);
        }
    }

    // Ports 1 and 2 exist but never answer, so the search has to wait out both before it reaches
    // the terminal on port 3.
    void portSearchFindsTerminalBehindSilentPorts()
    {
        DeadLine one, two;
        LinkFixture::plug(1, one.devicePath());
        LinkFixture::plug(2, two.devicePath());
        LinkFixture::plug(3, fx.sim->devicePath());
        // The lower bound on the elapsed time is written for this setting. It drops to 10 once the
        // measurement is over.
        LinkFixture::setTiming(100);
        QElapsedTimer clock;
        clock.start();
        // The search returns the number of the port it found, just as selecting that port would.
        QCOMPARE(rl.hs_state(5), 3);
        // Two waits of 2 s make 4000 ms; the check accepts 50 ms less.
        const qint64 ms = clock.elapsed();
        // Two status queries wait 2 s each (then up to a second's wait): never
        // less; how much longer a busy machine takes is not the link's to say.
        QVERIFY2(ms >= 3950, qPrintable(QString::number(ms)));
        // The terminal that was found has been asked for its status exactly once.
        QCOMPARE(int(fx.sim->records('A').size()), 1);

        // The found port becomes the current port number.
        LinkFixture::setTiming(10);
        // uploadmem takes no port argument, so the 'U' record on the terminal at port 3 shows that
        // it used the number the search left behind.
        QCOMPARE(rl.uploadmem(0x100, 4, "m.bin"), 1);
        QCOMPARE(int(fx.sim->records('U').size()), 1);
    }

    void portSearchWithoutTerminal()
    {
        DeadLine one;
        // This replaces the fixture's terminal on port 1, so no port has anything that answers.
        LinkFixture::plug(1, one.devicePath());
        // The result is the 119 of a silent port, even though the port left selected would give
        // 124 by itself.
        QCOMPARE(rl.hs_state(5), 119);
        // The search leaves COM4 selected; it is missing.
        QCOMPARE(rl.hs_state(6), 124);
    }

    // Both commands need a selected port and have success codes of their own, 111 for 0 and 121
    // for 7. One 'K' and one 'H' record show that neither was sent twice.
    void controlCommands()
    {
        QCOMPARE(rl.hs_state(0), 124);
        QCOMPARE(rl.hs_state(7), 124);
        select(1);
        QCOMPARE(rl.hs_state(0), 111);
        QCOMPARE(rl.hs_state(7), 121);
        QCOMPARE(int(fx.sim->records('K').size()), 1);
        QCOMPARE(int(fx.sim->records('H').size()), 1);
    }

    // The sent column holds the password as the terminal must receive it. Left empty, it means
    // that the record is not looked at.
    void password_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<Faults>("faults");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QByteArray>("sent");
        // Five characters are filled up with three blanks to eight.
        QTest::newRow("five characters") << QByteArray("abcde") << Faults{} << 122 << QByteArray("abcde   ");
        // Eight is a minimum length, not a limit: ten characters go out uncut and without blanks.
        QTest::newRow("ten characters") << QByteArray("abcdefghij") << Faults{} << 122 << QByteArray("abcdefghij");
        QTest::newRow("not ready") << QByteArray("abcde") << Faults{fault("I.ready", Kind::Wrong, {'?'})} << 110
                                   << QByteArray();
        QTest::newRow("no answer") << QByteArray("abcde") << Faults{fault("I.ready", Kind::Silence)} << 119
                                   << QByteArray();
        // The refusal comes after the password has been transferred, so its bytes are checked here
        // although the call fails.
        QTest::newRow("refused") << QByteArray("abcde") << Faults{fault("I.done", Kind::Wrong, {'?'})} << 110
                                 << QByteArray("abcde   ");
    }
    void password()
    {
        QFETCH(QByteArray, text);
        QFETCH(Faults, faults);
        QFETCH(int, expected);
        QFETCH(QByteArray, sent);
        select(1);
        for (const auto &f : faults)
            fx.sim->arm(f);
        QCOMPARE(rl.down_psd(text.constData()), expected);
        if (!sent.isEmpty()) {
            const auto r = fx.sim->records('I');
            QVERIFY(r.at(0).hashes);
            QCOMPARE(qbytes(r[0].data), sent);
        }
    }

    // Areas 1, 3 and 8 are accepted while 0, 7 and -1 give 115, so the valid numbers are not one
    // unbroken range up to 8.
    void clearArea_data()
    {
        QTest::addColumn<int>("area");
        QTest::addColumn<Faults>("faults");
        QTest::addColumn<int>("expected");
        QTest::newRow("1") << 1 << Faults{} << 117;
        QTest::newRow("8") << 8 << Faults{} << 117;
        // The result is 117 even without an answer, so that code tells the caller that the command
        // went out, not that the terminal confirmed it.
        QTest::newRow("3, unanswered") << 3 << Faults{fault("F.reply", Kind::Silence)} << 117;
        QTest::newRow("7") << 7 << Faults{} << 115;
        QTest::newRow("0") << 0 << Faults{} << 115;
        QTest::newRow("-1") << -1 << Faults{} << 115;
    }
    void clearArea()
    {
        QFETCH(int, area);
        QFETCH(Faults, faults);
        QFETCH(int, expected);
        QCOMPARE(rl.del_dbf(1), 124); // no port selected yet
        select(1);
        for (const auto &f : faults)
            fx.sim->arm(f);
        // The area is filled first; otherwise finding it empty afterwards would prove nothing.
        fx.sim->setArea(area, toBytes("old"));
        QCOMPARE(rl.del_dbf(area), expected);
        const auto r = fx.sim->records('F');
        if (expected == 117) {
            QCOMPARE(int(r.size()), 1);
            // The area travels as an ASCII digit: area 8 is sent as '0' + 8 = 56, the character
            // '8'.
            QCOMPARE(int(r[0].data.at(0)), '0' + area);
            QVERIFY(fx.sim->area(area).empty());
        } else {
            QVERIFY(r.empty());
        }
    }

    // The text starts with eight hex digits, a start and an end address, followed by the data. The
    // end is exclusive: 80008010 means 0x8000 up to 0x8010, which is 16 data bytes. With the four
    // header bytes, 20 bytes go over the line.
    void programText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<Faults>("faults");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QByteArray>("sent"); // as hex
        const QByteArray program = "80008010" "00112233445566778899AABBCCDDEEFF";
        // Written in lower case because toHex() produces lower-case digits and the comparison is
        // exact.
        const QByteArray wire = "8000801000112233445566778899aabbccddeeff";
        QTest::newRow("header and sixteen bytes") << program << true << Faults{} << 116 << wire;
        QTest::newRow("lower-case digits") << QByteArray("80008002abcd") << true << Faults{} << 116
                                           << QByteArray("80008002abcd");
        // Same situation as the next row except for the first digit, yet the result is 123 and not
        // 124. The leading 9 is therefore rejected before the port is looked at.
        QTest::newRow("begins with 9, no port selected")
            << QByteArray("90008010" "00112233445566778899AABBCCDDEEFF") << false << Faults{} << 123 << QByteArray();
        QTest::newRow("begins with 8, no port selected") << program << false << Faults{} << 124 << QByteArray();
        QTest::newRow("not ready") << program << true << Faults{fault("J.ready", Kind::Wrong, {'?'})} << 110
                                   << QByteArray();
        // Five echoes pass and the sixth is wrong. The terminal then holds six bytes, four of
        // header and two of data, because a byte is recorded before its echo is judged and no
        // further byte follows a bad echo.
        QTest::newRow("wrong echo") << program << true << Faults{fault("J.echo", Kind::Wrong, {0x00}, 1, 5)} << 110
                                    << QByteArray("800080100011");
        QTest::newRow("no echo") << program << true << Faults{fault("J.echo", Kind::Silence, {}, 1, 5)} << 119
                                 << QByteArray("800080100011");
        QTest::newRow("refused at the end") << program << true << Faults{fault("J.done", Kind::Wrong, {'?'})} << 110
                                            << wire;
        // The start 0x8010 lies above the end 0x8000. This row and the next are refused with 114
        // before any program byte is sent.
        QTest::newRow("end not above start") << QByteArray("80108000" "0011") << true << Faults{} << 114 << QByteArray();
        // The header promises 16 bytes but only two follow.
        QTest::newRow("shorter than its header") << QByteArray("80008010" "0011") << true << Faults{} << 114
                                                 << QByteArray();
    }
    void programText()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, selected);
        QFETCH(Faults, faults);
        QFETCH(int, expected);
        QFETCH(QByteArray, sent);
        if (selected)
            select(1);
        for (const auto &f : faults)
            fx.sim->arm(f);
        LinkFixture::writeLocal("prog.hex", Bytes(text.begin(), text.end()));
        QCOMPARE(rl.down_prg("prog.hex"), expected);
        const auto r = fx.sim->records('J');
        // With no expected bytes, a 110 row ("not ready") leaves the record unexamined; the
        // remaining rows must show that no program byte arrived.
        if (!sent.isEmpty()) {
            QCOMPARE(int(r.size()), 1);
            QVERIFY(r[0].hashes);
            QCOMPARE(qbytes(r[0].data).toHex(), sent);
        } else if (expected != 110) {
            QVERIFY(r.empty() || r[0].data.empty()); // no program byte went out
        }
    }

    // This file takes another route than prog.hex above: the result is 1 instead of 116, and no
    // port is selected beforehand. The first 1,048,576 bytes are not sent, so the terminal's file
    // holds just the last 10, under the name in lower case.
    void programImageGoesThroughFileSend()
    {
        const Bytes image = patternBytes(1048576 + 10, 5);
        LinkFixture::writeLocal("PROG.DWN", image);
        QCOMPARE(rl.down_prg("PROG.DWN"), 1);
        QCOMPARE(qbytes(fx.sim->file("prog.dwn")), qbytes(Bytes(image.end() - 10, image.end())));
    }

    // The name column is the name field as the terminal receives it: the file name without folder
    // and extension, filled with zero bytes to eight. The lengths are given explicitly because a
    // literal would otherwise end at its first zero byte. An empty name means that the record is
    // not checked.
    void dataAreaSend_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("size"); // -1: no local file
        QTest::addColumn<Faults>("faults");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QByteArray>("name");
        const Bytes N{'N'}, P{'P'};
        QTest::newRow("DATA.DBF in a folder") << "sub/DATA.DBF" << 5000 << Faults{} << 107
                                              << QByteArray("DATA\0\0\0\0", 8);
        // Nine characters are neither cut nor filled up. The last byte equals the low byte of
        // their sum: the codes add up to 642, which is 0x282, leaving 0x82.
        QTest::newRow("name of nine characters") << "LONGNAME1.DBF" << 100 << Faults{} << 107
                                                 << QByteArray("LONGNAME1\x82", 10);
        QTest::newRow("exactly 520,000 bytes") << "big.dat" << 520000 << Faults{} << 107
                                               << QByteArray("big\0\0\0\0\0", 8);
        // The limit of 520,000 is inclusive. The name is still expected on the terminal, so the
        // size is refused only after the name has been transferred.
        QTest::newRow("one byte more") << "big.dat" << 520001 << Faults{} << 113 << QByteArray("big\0\0\0\0\0", 8);
        // Name and block refusals occur in one transfer here: 1 + 3 = 4 are survived, while the
        // next row's 1 + 4 = 5 end it with 110.
        QTest::newRow("one name and three block resends")
            << "d.dat" << 5000 << Faults{wrongAt("B.name", 1, 'N'), wrongAt("B.status", 1, 'P', 3)} << 107
            << QByteArray("d\0\0\0\0\0\0\0", 8);
        QTest::newRow("one name and four block resends")
            << "d.dat" << 5000 << Faults{wrongAt("B.name", 1, 'N'), wrongAt("B.status", 1, 'P', 4)} << 110
            << QByteArray("d\0\0\0\0\0\0\0", 8);
        QTest::newRow("area not acknowledged") << "d.dat" << 10 << Faults{wrongAt("B.ready", 1, '9')} << 110
                                               << QByteArray();
        QTest::newRow("no answer to the command") << "d.dat" << 10 << Faults{fault("B.ready", Kind::Silence)} << 119
                                                  << QByteArray();
        QTest::newRow("local file missing") << "none.dat" << -1 << Faults{} << 108 << QByteArray();
    }
    void dataAreaSend()
    {
        QFETCH(QString, path);
        QFETCH(int, size);
        QFETCH(Faults, faults);
        QFETCH(int, expected);
        QFETCH(QByteArray, name);
        select(1);
        for (const auto &f : faults)
            fx.sim->arm(f);
        // The -1 of a missing file must be raised to 0 first; converted to size_t it would ask for
        // an enormous buffer.
        const Bytes content = patternBytes(size_t(std::max(size, 0)), 13);
        if (path.contains('/'))
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        if (size >= 0)
            LinkFixture::writeLocal(path, content);

        QCOMPARE(rl.down_dbf(path.toLatin1().constData(), 3), expected);
        const auto r = fx.sim->records('B');
        if (!name.isEmpty()) {
            QCOMPARE(int(r.size()), 1);
            QVERIFY(r[0].hashes);
            QCOMPARE(qbytes(r[0].name), name);
            QVERIFY(r[0].nameSumOk);
        }
        // After any other result the area must be empty, even when blocks had already been
        // exchanged, so a broken transfer leaves no partial content behind.
        if (expected == 107)
            QCOMPARE(qbytes(fx.sim->area(3)), qbytes(content));
        else
            QVERIFY(fx.sim->area(3).empty());
    }

    // fileLeft says whether the local file exists after the call. Failures during the transfer
    // remove it; a failure after the last data byte does not.
    void dataAreaFetch_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<Faults>("faults");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("fileLeft");
        QTest::newRow("5000 bytes") << 5000 << Faults{} << 106 << true;
        QTest::newRow("empty area") << 0 << Faults{} << 106 << true;
        // Four bad sums are made good by repeating; the fifth, in the next row, gives up and
        // removes the file.
        QTest::newRow("four bad sums") << 5000 << Faults{fault("D.sum", Kind::Corrupt, {}, 4)} << 106 << true;
        QTest::newRow("five bad sums") << 5000 << Faults{fault("D.sum", Kind::Corrupt, {}, 5)} << 110 << false;
        QTest::newRow("'#' then a blank") << 5000 << Faults{wrongAt("D.hash", 1, ' ')} << 112 << false;
        QTest::newRow("preamble cut short") << 5000 << Faults{shortReply("D.hash", 3)} << 120 << false;
        // All the data has arrived by the time the closing '!' is due, so the complete file stays
        // although the call reports 110.
        QTest::newRow("no closing '!'") << 5000 << Faults{fault("D.done", Kind::Wrong, {'?'})} << 110 << true;
    }
    void dataAreaFetch()
    {
        QFETCH(int, size);
        QFETCH(Faults, faults);
        QFETCH(int, expected);
        QFETCH(bool, fileLeft);
        select(1);
        const Bytes content = patternBytes(size_t(size), 17);
        fx.sim->setArea(2, content);
        for (const auto &f : faults)
            fx.sim->arm(f);
        // An older file is already there. Where fileLeft is false it must be gone as well, and
        // where it is true its content must have been replaced.
        LinkFixture::writeLocal("got.dat", toBytes("older"));

        QCOMPARE(rl.up_dbf("got.dat", 2), expected);
        QCOMPARE(QFileInfo::exists("got.dat"), fileLeft);
        if (fileLeft)
            QCOMPARE(qbytes(LinkFixture::readLocal("got.dat")), qbytes(content));
        const auto r = fx.sim->records('D');
        QCOMPARE(int(r.at(0).data.at(0)), int('2'));
        // The simulator compares what the link echoes back, and no echo may differ.
        QCOMPARE(r[0].echoErrors, 0);
    }
};

// Runs with a QCoreApplication, so no display is needed. The .moc include below has to stay
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(LegacyCommandsTest)
#include "tst_readerlink_legacy.moc"

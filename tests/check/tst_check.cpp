// kelvanto-check as a user runs it: the real program, on the simulated ports
// and on a test library whose plug is broken in chosen ways (faultyio.cpp,
// swapped in through LD_LIBRARY_PATH as a third party's library would be).
// The program under test is the simulated flavour, so that whatever happens,
// no real port is ever reached.
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <utility>

namespace {

// Holds what one finished process left behind, read after it ended, so the tests compare plain
// values and no live process. The json member is filled when the arguments held --json, and record
// when the test library wrote its file. Either may be empty, and a test that relies on one has to
// make sure of it first, as loopback() and access() do with record.
struct Run
{
    // Stays -1 when the program did not start or did not finish in time. No exit code and no 128
    // plus signal number equals it, so a comparison with an expected status fails for such a run
    // instead of passing by chance.
    int status = -1;
    QString out, err;
    QJsonObject json;
    // The text is a row of name=value items separated by spaces, which Field() takes apart. It is
    // empty for a run without the test library.
    QString record; // what the test library saw of 378h at the end
};

// Starts one process per call and blocks until it ends, so runs follow each other and can share
// one temporary folder. What keeps them apart is the numbered port file and the removal of the
// last run's record. The object has to outlive any port file that a test hands from one run to the
// next, because the folder goes with it.
class Runner
{
public:
    // Runs kelvanto-check-sim with `args`; with `faulty`, over the test
    // library, with its variables `env`. Each run has simulated ports of its
    // own, fresh, unless `env` names a port file (KELVANTO_SIM_PORT).
    Run operator()(const QStringList &args, bool faulty = false, const QStringList &env = {}, bool ignoreHangUp = false)
    {
        const QString recordFile = m_dir.filePath(QStringLiteral("record.txt"));
        // The record has the same path in each run. Were the last one left there, a run in which
        // the test library was not loaded would be judged by its predecessor's registers.
        QFile::remove(recordFile);
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The counter gives run-1, run-2 and so on, so no run finds registers that an earlier one
        // set. This default has to go in before the caller's variables, which may replace it with
        // a port file that several runs share.
        environment.insert(QStringLiteral("KELVANTO_SIM_PORT"), PortFile(QStringLiteral("run-%1").arg(++m_runs)));
        // The folder replaces whatever LD_LIBRARY_PATH the tests were started with, and for the
        // child process alone. The record variable is set along with it, so a run on the simulated
        // ports leaves no record.
        if (faulty) {
            environment.insert(QStringLiteral("LD_LIBRARY_PATH"), QStringLiteral(KELVANTO_FAULTY_DIR));
            environment.insert(QStringLiteral("KELVANTO_TEST_RECORD"), recordFile);
        }
        // Splits at the first equals sign: field 0 is the name, and everything from field 1 on is
        // the value, further equals signs included. "KELVANTO_TEST_LIST=" thus gives a variable
        // that is set but empty. This comes last because insert() replaces a value already there,
        // which lets a test override the defaults above.
        for (const QString &variable : env)
            environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
        process.setProcessEnvironment(environment);
        // The modifier runs in the child between fork and exec. An ignored signal stays ignored
        // across exec, while a handler would be reset, so the program starts with SIGHUP already
        // ignored. It has to be set before start(), and the test process keeps its own handling of
        // the signal.
        if (ignoreHangUp) // as nohup starts it
            process.setChildProcessModifier([] { std::signal(SIGHUP, SIG_IGN); });
        process.start(QStringLiteral(KELVANTO_CHECK_SIM), args);
        Run run;
        // False means that the program failed to start or still ran after 60 seconds. The
        // untouched Run goes back with status -1, and the destructor of QProcess kills a child
        // that is still running, so a hung program does not hang the tests.
        if (!process.waitForFinished(60000))
            return run;
        // Ended by a signal: the status a shell gives it.
        run.status = process.exitCode() + (process.exitStatus() == QProcess::CrashExit ? 128 : 0);
        // QProcess gathers both streams while it waits, so a long report cannot fill a pipe and
        // block the child. They are kept apart because many tests require that a message is on one
        // of them and that the other is empty.
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(process.readAllStandardError());
        // Looks for the exact argument. The output of other runs is not parsed, and their json
        // stays an empty object.
        if (args.contains(QStringLiteral("--json"))) {
            QJsonParseError error{};
            run.json = QJsonDocument::fromJson(run.out.toUtf8(), &error).object();
            // A parse error leaves an object with the one key "invalid" and the parser's message.
            // Lookups of result or exit_status then find nothing and the comparisons fail, and
            // ports() looks for the key itself so that the failure shows the raw output.
            if (error.error != QJsonParseError::NoError)
                run.json = QJsonObject{{QStringLiteral("invalid"), error.errorString()}};
        }
        // Read after the process has ended, when the test library has had its last word. Trimming
        // takes off the line end, which would otherwise stick to the value of the last item and
        // spoil a comparison such as "CB".
        QFile file(recordFile);
        if (file.open(QIODevice::ReadOnly))
            run.record = QString::fromUtf8(file.readAll()).trimmed();
        return run;
    }

    // Builds a path and creates nothing. A test that needs the folder itself to exist has to make
    // it, as unsharedWhereNoFileCanBeHad() does.
    QString PortFile(const QString &name) const { return m_dir.filePath(QStringLiteral("ports/") + name); }

private:
    // Removed with everything in it when the Runner is destroyed, which is at the end of the test
    // object. Port files therefore last from one process to the next within a test.
    QTemporaryDir m_dir;
    int m_runs = 0;
};

// Returns the value of one item of the record, or an empty string when there is none. An absent
// item differs from "0", but toInt() would turn it into 0 and a test for "not 0" would hold, so
// callers that do either check first that the record is not empty.
QString Field(const QString &record, const QString &name)
{
    // The name is matched at the start of an item and with its equals sign. Asking for "writes"
    // therefore does not find "status_writes=0" or "late_writes=0", whichever comes first in the
    // record.
    for (const QString &item : record.split(u' '))
        if (item.startsWith(name + u'='))
            return item.mid(name.size() + 1);
    return {};
}

// Data and Command before the program starts, in hexadecimal. Neither is zero, so registers that
// were merely cleared do not pass for put back. Command reads back as CBh, since bits 6 and 7 read
// as ones here: 0Bh with C0h added.
const QStringList Start{QStringLiteral("KELVANTO_TEST_START=5A,0B")};

} // namespace

// Qt Test calls each private slot as a test, and runs a slot named X once for each row that
// X_data() filled in. The rows hold inputs and expected results, and the slot starts the program
// and compares. A failed comparison returns from the slot, so later checks of that row are skipped
// and the next row still runs. A helper placed among the slots would be run as a test too.
class TestCheck : public QObject
{
    Q_OBJECT

private slots:
    void loopback_data()
    {
        QTest::addColumn<QStringList>("env");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("result");
        // The list is empty where no wire was judged. The order matters, since it is compared as a
        // whole with the verdicts in the JSON document.
        QTest::addColumn<QStringList>("verdicts"); // per wire 17-11, 16-10, 14-12, 1-13, 2-15
        QTest::addColumn<QStringList>("says");
        QTest::addColumn<bool>("writes");

        // Also used by a row that fails: a faulty Data latch leaves the five wire verdicts at ok
        // and still makes the exit status 1.
        const QStringList allOk{"ok", "ok", "ok", "ok", "ok"};
        // The five entries say what each input is joined to, in the order of pins 11, 10, 12, 13
        // and 15. The CheckIt plug is thus 17,16,14,1,2, and an entry may also be "open" or
        // "ground".
        const auto plug = [](const char *wires) { return QStringList{QStringLiteral("KELVANTO_TEST_PLUG=") + wires}; };
        // With no plug variable the test library has a good CheckIt plug, and with no address the
        // program tests 378h. This is the base that the faulty rows below depart from by one
        // change each or a few.
        QTest::newRow("good plug") << QStringList() << QString() << 0 << "pass" << allOk
                                   << QStringList{"Put back Data 5Ah and Command CBh; read back Data 5Ah and "
                                                  "Command CBh.",
                                                  "PASS: all 5 wires and the Data latch of the port at 378h work."}
                                   << true;
        // Through ppdev another program could take the port while it is idle
        // between two writes, were the claim not kept.
        QTest::newRow("the claim kept for the whole test")
            << QStringList{"KELVANTO_TEST_TAKEN=3"} << QString() << 0 << "pass" << allOk
            << QStringList{"PASS: all 5 wires"} << true;
        // 37Ah is 378h plus 2, inside the port and not its base. The row asks for the correct base
        // to be named and for no write at all, because writes counted from 37Ah would land on
        // other registers than those meant.
        QTest::newRow("an address inside a port")
            << QStringList() << "37a" << 2 << "cannot-test" << QStringList()
            << QStringList{"CANNOT TEST: 37Ah is the Command register of the port at 378h: give the port's base, 378."}
            << false;
        // The two pairs in the text are the levels expected and the levels read while pin 17 is
        // driven high, then low. An unconnected input reads high both times, which is how open is
        // told from stuck low.
        QTest::newRow("17-11 open") << plug("open,16,14,1,2") << QString() << 1 << "fail"
                                    << QStringList{"open", "ok", "ok", "ok", "ok"}
                                    << QStringList{"17-11  nSelectIn (C3)  Busy (S7)      high,low   high,high  open:",
                                                   "FAIL: 1 of 5 wires faulty (17-11 open)."}
                                    << true;
        QTest::newRow("16-10 open") << plug("17,open,14,1,2") << QString() << 1 << "fail"
                                    << QStringList{"ok", "open", "ok", "ok", "ok"}
                                    << QStringList{"FAIL: 1 of 5 wires faulty (16-10 open)."} << true;
        QTest::newRow("14-12 open") << plug("17,16,open,1,2") << QString() << 1 << "fail"
                                    << QStringList{"ok", "ok", "open", "ok", "ok"}
                                    << QStringList{"FAIL: 1 of 5 wires faulty (14-12 open)."} << true;
        QTest::newRow("1-13 open") << plug("17,16,14,open,2") << QString() << 1 << "fail"
                                   << QStringList{"ok", "ok", "ok", "open", "ok"}
                                   << QStringList{"FAIL: 1 of 5 wires faulty (1-13 open)."} << true;
        QTest::newRow("2-15 open") << plug("17,16,14,1,open") << QString() << 1 << "fail"
                                   << QStringList{"ok", "ok", "ok", "ok", "open"}
                                   << QStringList{"FAIL: 1 of 5 wires faulty (2-15 open)."} << true;
        // The same pair of levels for a grounded input: high,low was expected and low,low came
        // back. Pin 15 follows D0, which is not inverted, and the row after next to it covers
        // Busy, whose bit is.
        QTest::newRow("2-15 shorted to ground")
            << plug("17,16,14,1,ground") << QString() << 1 << "fail" << QStringList{"ok", "ok", "ok", "ok", "stuck-low"}
            << QStringList{"2-15   D0              nError (S3)    high,low   low,low    stuck low",
                           "FAIL: 1 of 5 wires faulty (2-15 stuck-low)."}
            << true;
        QTest::newRow("17-11 shorted to ground (Busy reads inverted)")
            << plug("ground,16,14,1,2") << QString() << 1 << "fail" << QStringList{"stuck-low", "ok", "ok", "ok", "ok"}
            << QStringList{"FAIL: 1 of 5 wires faulty (17-11 stuck-low)."} << true;
        // Pins 12 and 13 have exchanged their outputs. Each input does change, so looking for
        // inputs that stand still would not find this fault: it takes patterns in which pins 1 and
        // 14 differ. It counts as two faulty wires.
        QTest::newRow("14-12 and 1-13 crossed")
            << plug("17,16,1,14,2") << QString() << 1 << "fail" << QStringList{"ok", "ok", "crossed", "crossed", "ok"}
            << QStringList{"crossed: follows pin 1 instead of pin 14", "crossed: follows pin 14 instead of pin 1",
                           "FAIL: 2 of 5 wires faulty (14-12 crossed, 1-13 crossed)."}
            << true;
        // Another kind of plug is found when the CheckIt plug's test fails,
        // and tested as what it is; a wiring that no known plug has is named.
        QTest::newRow("a Norton/PassMark plug")
            << plug("6,5,4,3,2") << QString() << 0 << "pass" << allOk
            << QStringList{"  pin 10 nAck (S6)      follows pin 5 D3",
                           "This is a Norton/PassMark plug, not a CheckIt plug, and is tested as one.",
                           "PASS: all 5 wires of the Norton/PassMark plug and the Data latch of the port at 378h work."}
            << true;
        // Pin 10 is the second entry of the plug variable, but the open wire is the fourth
        // verdict. Verdicts for this plug do not follow the CheckIt order of the column's comment,
        // so an expected list must not be copied from one plug to the other.
        QTest::newRow("a Norton/PassMark plug with 5-10 open")
            << plug("6,open,4,3,2") << QString() << 1 << "fail" << QStringList{"ok", "ok", "ok", "open", "ok"}
            << QStringList{"4 of the 5 wires of the Norton/PassMark plug were found",
                           "FAIL: 1 of 5 wires of the Norton/PassMark plug faulty (5-10 open)."}
            << true;
        // Pin 11 follows pin 7 and pin 10 follows pin 8. The wires work, but the program has no
        // plug to judge them by, so the status is 2 for "no verdict" and not 1 for "faulty". The
        // outputs were driven in the search, hence the writes.
        QTest::newRow("a harness of one's own")
            << plug("7,8,open,open,open") << QString() << 2 << "unknown-plug" << QStringList()
            << QStringList{"UNKNOWN PLUG: The plug in the port at 378h joins pins 8-10,7-11 (output-input), as no "
                           "plug that this program knows does. Test it as it is with --map, or name its wires with "
                           "--plug 8-10,7-11."}
            << true;
        // Five open wires together give status 2, where a single one gives 1. The Data latch
        // reading back is what separates a port without a plug from an address where nothing
        // answers.
        QTest::newRow("no plug") << plug("open,open,open,open,open") << QString() << 2 << "no-loopback"
                                 << QStringList{"open", "open", "open", "open", "open"}
                                 << QStringList{"NO LOOPBACK: The port at 378h answers (its Data latch reads back), "
                                                "but no input follows any output: no loopback plug in it"}
                                 << true;
        // Mask 08h is bit 3, and Data bit n is on pin n + 2, so the report names pin 5. The
        // CheckIt plug uses no Data pin but pin 2, which is why all its wires still pass.
        QTest::newRow("Data bit 3 stuck high")
            << QStringList{"KELVANTO_TEST_LATCH_HIGH=08"} << QString() << 1 << "fail" << allOk
            << QStringList{"Data latch (pins 2-9): bit 3 (pin 5) stuck high; wrote 00h, read 08h",
                           "FAIL: the Data latch is faulty."}
            << true;
        // A held port has to be refused before the first write, for the other program may be in
        // the middle of using it. The row expects the holder to be named and the record to count
        // no writes.
        QTest::newRow("held by another program")
            << QStringList{"KELVANTO_TEST_HELD=ppdev1"} << QString() << 2 << "cannot-test" << QStringList()
            << QStringList{"CANNOT TEST: The parallel port at 378h (/dev/parport0) is in use by another program: "
                           "ppdev1, "
                           "a program using /dev/parport1."}
            << false;
        QTest::newRow("no port at the address")
            << QStringList() << "2e8" << 2 << "cannot-test" << QStringList()
            << QStringList{"CANNOT TEST: There is no parallel port at 2E8h that this user can reach: the kernel knows "
                           "no port there."}
            << false;
        QTest::newRow("no driver, not in group lp")
            << QStringList{"KELVANTO_TEST_NO_DRIVER=lp"} << QString() << 2 << "cannot-test" << QStringList()
            << QStringList{"CANNOT TEST: This user may not use the parallel port: the /dev/parport device opens only "
                           "for members of group lp. Add the user to the group: sudo usermod -aG lp $USER"}
            << false;
    }
    // Each row runs the program twice in separate processes, once for the text and once for the
    // JSON document, from the same starting registers. Both have to give the same exit status.
    void loopback()
    {
        QFETCH(QStringList, env);
        QFETCH(QString, address);
        QFETCH(QStringList, verdicts);
        QFETCH(bool, writes);
        QStringList args{QStringLiteral("loopback")};
        // An empty address leaves the argument out altogether. Passing an empty string instead
        // would be an argument that the program has to parse as an address.
        if (!address.isEmpty())
            args << address;

        const Run plain = runner(args, true, Start + env);
        QTEST(plain.status, "status");
        QFETCH(QStringList, says);
        for (const QString &text : says)
            QVERIFY2(plain.out.contains(text), qPrintable(plain.out));

        const Run json = runner(QStringList{QStringLiteral("--json")} + args, true, Start + env);
        QTEST(json.status, "status");
        QTEST(json.json.value(u"result").toString(), "result");
        // Every verdict and cause is in the document: nothing on standard
        // error, from the program or the library.
        QCOMPARE(json.err, QString());
        // The document repeats the process's own exit status, so a reader of saved output needs no
        // shell variable to know how the run ended.
        QTEST(json.json.value(u"exit_status").toInt(), "status");
        QStringList found;
        // A document without a wires array gives an empty list here, which is what the cannot-test
        // rows expect. For the others the comparison checks number, order and verdicts at once.
        for (const QJsonValue &wire : json.json.value(u"wires").toArray())
            found << wire.toObject().value(u"verdict").toString();
        QCOMPARE(found, verdicts);

        // Data and Command as found, Status never written.
        for (const Run &run : {plain, json}) {
            // Has to come before the comparisons below. With an empty record the count of writes
            // is an empty string, which differs from "0" and would look as if the program had
            // written.
            QVERIFY2(!run.record.isEmpty(), "the test library was not the one loaded");
            QCOMPARE(Field(run.record, QStringLiteral("status_writes")), QStringLiteral("0"));
            QCOMPARE(Field(run.record, QStringLiteral("writes")) != QStringLiteral("0"), writes);
        }
        // Two separate claims are tested: the document's "found" values equal the registers at the
        // end, and these equal the known start. The first alone would hold if the program both
        // read and restored a wrong value. Rows without writes have nothing to put back.
        if (writes) {
            const QJsonObject before = json.json.value(u"found").toObject();
            QCOMPARE(Field(json.record, QStringLiteral("data")), before.value(u"data").toString());
            QCOMPARE(Field(json.record, QStringLiteral("command")), before.value(u"command").toString());
            QCOMPARE(Field(json.record, QStringLiteral("data")), QStringLiteral("5A"));
            QCOMPARE(Field(json.record, QStringLiteral("command")), QStringLiteral("CB"));
        }
    }

    // Interrupted at a port call in the middle of the wires, and of the walk
    // through the Data latch: the program still puts both registers back.
    void interrupted_data()
    {
        QTest::addColumn<int>("signal");
        // The number of the port call at which the test library raises the signal. Counting calls
        // instead of time puts the signal in the same phase of the test on a slow machine and on a
        // fast one.
        QTest::addColumn<int>("atCall");
        QTest::addColumn<QStringList>("plug");
        // An empty plug list leaves the library's good CheckIt plug in place. Call 10 is early in
        // the roughly 90 calls of that plug's test.
        QTest::newRow("SIGINT among the wires") << int(SIGINT) << 10 << QStringList();
        QTest::newRow("SIGTERM in the Data latch") << int(SIGTERM) << 70 << QStringList();
        QTest::newRow("SIGHUP (the terminal closed) among the wires") << int(SIGHUP) << 20 << QStringList();
        // The CheckIt plug's test takes about 90 calls; then the search for
        // the wiring drives the twelve outputs.
        QTest::newRow("SIGINT while the wiring is looked for")
            << int(SIGINT) << 140 << QStringList{QStringLiteral("KELVANTO_TEST_PLUG=6,5,4,3,2")};
        // Without the IRQ variable the interrupts are not counted. With it, the interrupt trial
        // follows the plug's test, and call 100 lies just past the roughly 90 calls of that test.
        QTest::newRow("SIGTERM while the interrupt line is tried")
            << int(SIGTERM) << 100 << QStringList{QStringLiteral("KELVANTO_TEST_IRQ=each")};
    }
    void interrupted()
    {
        QFETCH(int, signal);
        QFETCH(int, atCall);
        QFETCH(QStringList, plug);
        // The variable is "signal:call". For the first row SIGINT is 2, so the library gets 2:10,
        // and the status expected is 128 + 2 = 130. SIGHUP gives 129 and SIGTERM 143.
        const Run run =
            runner({QStringLiteral("loopback")}, true,
                   Start + plug + QStringList{QStringLiteral("KELVANTO_TEST_SIGNAL=%1:%2").arg(signal).arg(atCall)});
        QCOMPARE(run.status, 128 + signal);
        QVERIFY2(run.err.contains(u"interrupted; Data and Command put back"), qPrintable(run.err));
        QCOMPARE(Field(run.record, QStringLiteral("data")), QStringLiteral("5A"));
        QCOMPARE(Field(run.record, QStringLiteral("command")), QStringLiteral("CB"));
        // An interrupted test has judged part of the wires at most, so the word for success must
        // not have been printed before the signal came.
        QVERIFY(!run.out.contains(u"PASS"));

        // Repeated because the JSON path has an ending of its own: the document has to be complete
        // and valid even though the process ends by a signal, and its exit_status holds 128 plus
        // the signal as a number.
        const Run json =
            runner({QStringLiteral("--json"), QStringLiteral("loopback")}, true,
                   Start + plug + QStringList{QStringLiteral("KELVANTO_TEST_SIGNAL=%1:%2").arg(signal).arg(atCall)});
        QCOMPARE(json.status, 128 + signal);
        QCOMPARE(json.json.value(u"result").toString(), QStringLiteral("interrupted"));
        QCOMPARE(json.json.value(u"exit_status").toInt(), 128 + signal);
        QCOMPARE(Field(json.record, QStringLiteral("command")), QStringLiteral("CB"));
    }

    // The port goes away among the wires, in the Data latch, or goes and
    // comes back between two of the program's looks: no verdict on the
    // wires, exit 2 with that reason, and nothing written over what the
    // kernel set up when the port came back.
    void goneMidRun_data()
    {
        // Call counts, as for the signals: "20" takes the port away at call 20 for good, and
        // "20:22" brings it back at call 22. The last case is the hard one, because the port
        // answers again by the time the program next looks.
        QTest::addColumn<QString>("gone");
        QTest::newRow("gone among the wires") << "20";
        QTest::newRow("gone in the Data latch") << "70";
        QTest::newRow("gone and back within one pattern") << "20:22";
    }
    void goneMidRun()
    {
        QFETCH(QString, gone);
        // The same starting registers as elsewhere, but here they are not expected at the end:
        // once the port has gone, what is in the registers belongs to the kernel's setup.
        const QStringList env = Start + QStringList{QStringLiteral("KELVANTO_TEST_GONE=") + gone};
        const QString reason = QStringLiteral("The port at 378h went away during the test (its card pulled, or its "
                                              "driver unbound or unloaded): what was read says nothing about the "
                                              "wires.");
        const Run plain = runner({QStringLiteral("loopback")}, true, env);
        QCOMPARE(plain.status, 2);
        QVERIFY2(plain.out.contains(QStringLiteral("CANNOT TEST: ") + reason), qPrintable(plain.out));
        // None of these words may appear. Levels read from a missing port look like open or stuck
        // wires, so a verdict would blame the plug, and "Put back" would claim a restore that
        // could not be made.
        for (const char *verdict : {"PASS", "FAIL", "NO LOOPBACK", "verdict", "Put back"})
            QVERIFY2(!plain.out.contains(QLatin1String(verdict)), qPrintable(plain.out));
        // Counts writes made after the port went. An attempt to restore the old values would show
        // up here, in the text run and in the JSON run alike.
        QCOMPARE(Field(plain.record, QStringLiteral("late_writes")), QStringLiteral("0"));

        const Run json = runner({QStringLiteral("--json"), QStringLiteral("loopback")}, true, env);
        QCOMPARE(json.status, 2);
        QCOMPARE(json.json.value(u"result").toString(), QStringLiteral("cannot-test"));
        QCOMPARE(json.json.value(u"reason").toString(), reason);
        QCOMPARE(json.json.value(u"wires").toArray().size(), 0);
        QCOMPARE(json.json.value(u"put_back").toBool(), false);
        QCOMPARE(Field(json.record, QStringLiteral("late_writes")), QStringLiteral("0"));
    }

    // Started with SIGHUP ignored (nohup), the test goes on when the
    // terminal closes, to its verdict.
    void hangUpIgnored()
    {
        // The signal and the call are those of the SIGHUP row in interrupted_data(), which ends
        // with 129. The last argument starts the program with the signal ignored, and the same run
        // now has to end with 0: the program must not install its handler over an ignored SIGHUP.
        const Run run = runner({QStringLiteral("loopback")}, true,
                               Start + QStringList{QStringLiteral("KELVANTO_TEST_SIGNAL=%1:20").arg(SIGHUP)}, true);
        QCOMPARE(run.status, 0);
        QVERIFY2(run.out.contains(u"PASS"), qPrintable(run.out));
        QCOMPARE(Field(run.record, QStringLiteral("command")), QStringLiteral("CB"));
    }

    // --map tests the wiring found, whatever it is; --plug the wires given.
    void plugChoice_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("env");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("plug"); // its name; empty for none
        // The wires as the document lists them, output pin first, whichever way round they were
        // typed.
        QTest::addColumn<QStringList>("wires");
        QTest::addColumn<QStringList>("verdicts");
        QTest::addColumn<QString>("says");
        const QStringList map{QStringLiteral("--map")};
        const QStringList checkIt{"17-11", "16-10", "14-12", "1-13", "2-15"};
        const QStringList twoOk{"ok", "ok"};
        const auto plug = [](const char *wires) { return QStringList{QStringLiteral("KELVANTO_TEST_PLUG=") + wires}; };
        QTest::newRow("--map finds the CheckIt plug")
            << map << QStringList() << 0 << "CheckIt" << checkIt << QStringList{"ok", "ok", "ok", "ok", "ok"}
            << "This is the CheckIt plug.";
        // The same harness as in loopback_data(), where it ends with status 2 as an unknown plug.
        // With --map the wiring found is itself the standard, so two working wires are a pass, and
        // the plug's name stays empty.
        QTest::newRow("--map finds a harness of one's own")
            << map << plug("7,8,open,open,open") << 0 << QString() << QStringList{"8-10", "7-11"} << twoOk
            << "PASS: all 2 wires found and the Data latch";
        // Pins 13 and 15 both follow pin 1, so one output makes two wires. Pin 10 is grounded and
        // pin 12 open: they follow nothing, are named in the text and are not counted as faults,
        // since with --map there is no list of wires that ought to exist.
        QTest::newRow("--map names what it cannot follow")
            << map << plug("7,ground,open,1,1") << 0 << QString() << QStringList{"7-11", "1-13", "1-15"}
            << QStringList{"ok", "ok", "ok"} << "  pin 10 nAck (S6)      follows no output: reads low";
        // Differs from the plain test without a plug, which reports five open wires: here no wire
        // was found, so there is none to give a verdict on.
        QTest::newRow("--map with no plug") << map << plug("open,open,open,open,open") << 2 << QString()
                                            << QStringList() << QStringList() << "NO LOOPBACK: The port at 378h";
        // "11-7" is taken and listed as "7-11". The list keeps the order in which the wires were
        // typed, while --map lists the same harness as 8-10, 7-11.
        QTest::newRow("--plug, a wire in either order")
            << QStringList{"--plug", "11-7,8-10"} << plug("7,8,open,open,open") << 0 << QString()
            << QStringList{"7-11", "8-10"} << twoOk << "PASS: all 2 wires given";
        // Uses the form with an equals sign, where the row above passes the wires as a separate
        // argument. Pin 10 is open in the library, so the named wire 8-10 fails: unlike --map,
        // --plug says what should be there.
        QTest::newRow("--plug with a broken wire")
            << QStringList{"--plug=7-11,8-10"} << plug("7,open,open,open,open") << 1 << QString()
            << QStringList{"7-11", "8-10"} << QStringList{"ok", "open"}
            << "FAIL: 1 of 2 wires given faulty (8-10 open)";
        // A list of wires that matches a known plug gets that plug's name, although the user typed
        // pins alone.
        QTest::newRow("--plug naming a known plug's wires")
            << QStringList{"--plug", "6-11,5-10,4-12,3-13,2-15"} << plug("6,5,4,3,2") << 0 << "Norton/PassMark"
            << QStringList{"6-11", "5-10", "4-12", "3-13", "2-15"} << QStringList{"ok", "ok", "ok", "ok", "ok"}
            << "PASS: all 5 wires of the Norton/PassMark plug";
    }
    void plugChoice()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, env);
        QFETCH(QString, says);
        const Run plain = runner(QStringList{QStringLiteral("loopback")} + args, true, Start + env);
        QTEST(plain.status, "status");
        QVERIFY2(plain.out.contains(says), qPrintable(plain.out));

        const Run json =
            runner(QStringList{QStringLiteral("--json"), QStringLiteral("loopback")} + args, true, Start + env);
        QTEST(json.status, "status");
        QCOMPARE(json.err, QString());
        const QJsonObject plug = json.json.value(u"plug").toObject();
        QTEST(plug.value(u"name").toString(), "plug");
        QStringList wires, verdicts;
        for (const QJsonValue &wire : plug.value(u"wires").toArray())
            wires << wire.toString();
        for (const QJsonValue &wire : json.json.value(u"wires").toArray())
            verdicts << wire.toObject().value(u"verdict").toString();
        // Wires are compared for rows with verdicts. The verdicts themselves are compared in each
        // row below, so a document that lost them cannot slip through by skipping this check.
        if (!verdicts.isEmpty())
            QTEST(wires, "wires");
        QTEST(verdicts, "verdicts");
        // The map is in the document exactly when --map was the whole choice. With --plug the user
        // has said what the wires are, and no wiring_found array may appear.
        QCOMPARE(json.json.value(u"wiring_found").isArray(), args == QStringList{QStringLiteral("--map")});
        // Holds for each row, also the one that finds no plug: looking for the wiring drives the
        // outputs too, so the registers have to be restored whatever was found.
        for (const Run &run : {plain, json}) {
            QCOMPARE(Field(run.record, QStringLiteral("data")), QStringLiteral("5A"));
            QCOMPARE(Field(run.record, QStringLiteral("command")), QStringLiteral("CB"));
        }
    }

    // The interrupt line: the output wired to nAck pulsed, or strobes with
    // no wire to pin 10; the verdict is told, the exit status is the wires'.
    void interrupts_data()
    {
        QTest::addColumn<QStringList>("env");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("verdict");
        // The output that was pulsed to raise the interrupt: 16 through the CheckIt plug's wire to
        // pin 10, 1 for strobes, and -1 where nothing was pulsed.
        QTest::addColumn<int>("pin");
        QTest::addColumn<QString>("says");
        // A CheckIt plug with its wire to pin 10 missing. No output can then move nAck, so the
        // program has to fall back on strobes.
        const QStringList noAckWire{QStringLiteral("KELVANTO_TEST_PLUG=17,open,14,1,2")};
        const auto irq = [](const char *mode) { return QStringList{QStringLiteral("KELVANTO_TEST_IRQ=") + mode}; };
        QTest::newRow("every nAck edge interrupts")
            << irq("each") << 0 << "ok" << 16 << "IRQ 7: 20 of 20 nAck edges interrupted.";
        // The interrupts are all answered, yet the status is 1, because the missing wire 16-10 is
        // a fault of the plug. The two results are independent.
        QTest::newRow("no wire to nAck: strobes, answered")
            << irq("each") + noAckWire << 1 << "ok" << 1 << "IRQ 7: 20 of 20 strobes interrupted.";
        // Ten of twenty arrive and the verdict is "lost", but the status stays 0: an interrupt
        // problem is told and does not turn a pass of the wires into a failure. The two rows below
        // keep to the same rule.
        QTest::newRow("interrupts lost") << irq("half") << 0 << "lost" << 16
                                         << "IRQ 7: only 10 of 20 nAck edges interrupted: interrupts are lost.";
        QTest::newRow("no interrupt") << irq("none") << 0 << "none" << 16
                                      << "IRQ 7: no interrupt came in 20 nAck edges: the interrupt does not arrive.";
        QTest::newRow("a flood") << irq("flood") << 0 << "flood" << 16 << "IRQ 7: an interrupt flood: ";
        // No IRQ variable is given, so the library offers no count. The verdict has to say that,
        // since "none" would claim that interrupts were waited for and failed to come.
        QTest::newRow("not countable (raw I/O)")
            << QStringList() << 0 << "not-counted" << -1 << "IRQ 7: not counted: only a port reached through";
    }
    void interrupts()
    {
        QFETCH(QStringList, env);
        QFETCH(QString, says);
        const Run plain = runner({QStringLiteral("loopback")}, true, Start + env);
        QTEST(plain.status, "status");
        QVERIFY2(plain.out.contains(says), qPrintable(plain.out));
        const Run json = runner({QStringLiteral("--json"), QStringLiteral("loopback")}, true, Start + env);
        const QJsonObject irq = json.json.value(u"interrupt").toObject();
        QTEST(irq.value(u"verdict").toString(), "verdict");
        // The default of -1 stands for a document without pulsed_pin, which is how the row that
        // counts nothing passes. Pin 0 would be a misleading default, since it looks like a value
        // that was reported.
        QTEST(irq.value(u"pulsed_pin").toInt(-1), "pin");
        QCOMPARE(irq.value(u"irq").toInt(), 7);
        // Put back as found, after the pulses too.
        QCOMPARE(Field(json.record, QStringLiteral("data")), QStringLiteral("5A"));
        QCOMPARE(Field(json.record, QStringLiteral("command")), QStringLiteral("CB"));
    }

    void simulatedPlugPasses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("LPT1 by default") << QString();
        QTest::newRow("LPT2") << "278";
        QTest::newRow("LPT3, typed as 3bch") << "3bch";
        // Not an address but a marker: simulatedPlugPasses() turns it into the variable that
        // selects the simulated plug, and tests the default port.
        QTest::newRow("a Norton/PassMark plug") << "norton";
    }
    void simulatedPlugPasses()
    {
        QFETCH(QString, address);
        QStringList args{QStringLiteral("loopback")};
        QStringList env;
        if (address == u"norton")
            env << QStringLiteral("KELVANTO_SIM_PLUG=norton");
        else if (!address.isEmpty())
            args << address;
        const Run run = runner(args, false, env);
        QCOMPARE(run.status, 0);
        // Counts the lines that end in the verdict ok, one for each wire of the plug. PASS alone
        // would not show that five wires were looked at.
        QCOMPARE(run.out.count(u"  ok\n"), 5);
        QVERIFY2(run.out.contains(u"PASS: "), qPrintable(run.out));
    }

    void ports_data()
    {
        QTest::addColumn<bool>("faulty");
        // The kind of port list that the test library is to report. It means nothing to the
        // simulated ports, which have a list of their own.
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("usable");
        QTest::addColumn<QStringList>("says");
        QTest::newRow("the simulated ports")
            << false << QString() << 0 << 3
            << QStringList{"sim0  -       378", "sim1  -       278", "sim2  -       3BC", "3 of 3 ports usable"};
        // One usable port is enough for status 0. The USB printer is listed with the reason it
        // cannot be used, so a user who sees /dev/usb/lp0 learns why it is no help.
        QTest::newRow("a usable port and a USB printer")
            << true << QString() << 0 << 1
            << QStringList{"parport0  /dev/parport0  378      778      PCSPP,TRISTATE,EPP  7     free     usable",
                           "lp0       /dev/usb/lp0   USB      -        -                   none  free     not usable: "
                           "no register access (a USB printer cable prints data only)",
                           "1 of 2 ports usable by this user."};
        // The kernel has a port here, but this user may not open it. The status is 1 as for a
        // machine without ports, and what differs is the advice: a group to join here, a module to
        // load in the row below.
        QTest::newRow("a port for group lp only, held by the printer driver")
            << true << "denied" << 1 << 0
            << QStringList{"  lp0      not usable: only members of group lp may use it (sudo usermod -aG lp $USER, "
                           "then log in again)",
                           "No port is usable by this user."};
        QTest::newRow("no port at all") << true << "empty" << 1 << 0
                                        << QStringList{"The kernel knows no parallel port.",
                                                       "sudo modprobe parport_pc"};
        // Names come from another library as any bytes; the JSON stays valid.
        QTest::newRow("a port name that is not UTF-8")
            << true << "latin1" << 0 << 1 << QStringList{"/dev/parport0  378", "1 of 2 ports usable by this user."};
        // A count no computer has: the program takes the ports filled in and
        // does not try to make room for four thousand million.
        QTest::newRow("a library that counts 2^32-1 ports")
            << true << "huge" << 0 << 1
            << QStringList{"parport0  /dev/parport0  378", "1 of 2 ports usable by this user."};
    }
    void ports()
    {
        QFETCH(bool, faulty);
        QFETCH(QString, list);
        QFETCH(QStringList, says);
        const QStringList env{QStringLiteral("KELVANTO_TEST_LIST=") + list};
        // Without any argument the program lists the ports, so both command lines have to give the
        // same report and the same status.
        for (const QStringList &args : {QStringList(), QStringList{QStringLiteral("ports")}}) {
            const Run run = runner(args, faulty, env);
            QTEST(run.status, "status");
            for (const QString &text : says)
                QVERIFY2(run.out.contains(text), qPrintable(run.out));
            // The guide it points to is there, installed or, from the build
            // tree, in the sources.
            for (const QString &line : run.out.split(u'\n'))
                if (line.startsWith(u"More: "))
                    QVERIFY2(QFile::exists(line.mid(6)), qPrintable(line));
        }
        const Run json = runner({QStringLiteral("--json"), QStringLiteral("ports")}, faulty, env);
        QTEST(json.status, "status");
        QTEST(json.json.value(u"usable").toInt(), "usable");
        QTEST(json.json.value(u"exit_status").toInt(), "status");
        // Ties the word to the number: "ok" goes with status 0 and "no-usable-port" with any
        // other, whichever list the row asked for.
        QCOMPARE(json.json.value(u"result").toString(), json.status == 0 ? "ok" : "no-usable-port");
        // Checked by name because a port's name may hold bytes that are not UTF-8. If they reached
        // the document unconverted, the parser would refuse it, and the raw output is shown for
        // the cause.
        QVERIFY2(!json.json.contains(u"invalid"), qPrintable(json.out));
        QCOMPARE(json.json.value(u"command").toString(), QStringLiteral("ports"));
    }

    // Another library in the process exports functions under the names of
    // the optional exports: the answers still come from the port library.
    void otherLibraryIsNotAsked_data()
    {
        // The rows ask for the port list, for the state of an address and for a driver problem,
        // the subjects of the three functions that the preloaded library exports. Two of them run
        // over the test library and one over the simulated ports.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("faulty");
        QTest::addColumn<QStringList>("env");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("says");
        QTest::newRow("ports") << QStringList{"ports"} << false << QStringList() << 0
                               << QStringList{"sim0  -       378", "3 of 3 ports usable"};
        QTest::newRow("loopback at an address with no port")
            << QStringList{"loopback", "2e8"} << true << QStringList() << 2
            << QStringList{"CANNOT TEST: There is no parallel port at 2E8h"};
        QTest::newRow("driver problem") << QStringList{"ports"} << true
                                        << QStringList{"KELVANTO_TEST_NO_DRIVER=lp", "KELVANTO_TEST_LIST=empty"} << 1
                                        << QStringList{"group lp"};
    }
    void otherLibraryIsNotAsked()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, faulty);
        QFETCH(QStringList, env);
        QFETCH(QStringList, says);
        // A preloaded library comes before the others in the dynamic linker's search order, so a
        // lookup by name through the whole process would find the impostor first. The lookup has
        // to be made in the port library itself for these rows to pass.
        const Run run = runner(args, faulty, env + QStringList{QStringLiteral("LD_PRELOAD=" KELVANTO_IMPOSTOR)});
        QTEST(run.status, "status");
        for (const QString &text : says)
            QVERIFY2(run.out.contains(text), qPrintable(run.out));
        // The impostor fills its answers with the letter A, so a run of them in the output is a
        // name or a text that it supplied. The expected sentences alone would not exclude that
        // some of its answers were mixed in.
        QVERIFY2(!run.out.contains(u"AAAA") && !run.out.contains(u"unknown"), qPrintable(run.out));
    }

    // timing on the simulated ports, with their plug and without: the
    // report's parts and the exit status of --max-late, never the figures
    // themselves, which are this machine's load.
    void timing_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("env");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("input"); // the pin the plug returns pin 2 on; 0: none
        QTest::addColumn<QStringList>("says");

        // Twenty pulses at 2 ms take about 40 ms, so each row stays short. The width of 500 us is
        // a quarter of the period and leaves time for the fall before the next rise.
        const QStringList quick{"--count", "20", "--every", "2ms", "--width", "500us"};
        const QStringList noPlug{"KELVANTO_SIM_PLUG=none"};
        // The CheckIt plug joins pin 2 to pin 15, so the program finds its input there without
        // being told. The names of the report's parts are expected, and no figure that depends on
        // the machine.
        QTest::newRow("through the CheckIt plug")
            << quick << QStringList() << 0 << "ok" << 15
            << QStringList{"20 pulses on pin 2 (D0), one every 2.000 ms, 500.0 us wide",
                           "Through the plug, pin 2 comes back on pin 15 (nError).",
                           "Input showed it after",
                           "Rise after deadline",
                           "Width missed by",
                           "How late the rises came:",
                           "  under 10 us ",
                           "  10 ms or more ",
                           "under 62 us, one sample of an amplifier at 16 kHz: held for",
                           "under 1 ms, an EEG trigger's bound: held for",
                           "What this cannot see: the cable",
                           "Port access: "};
        QTest::newRow("without a plug: the writes alone")
            << quick << noPlug << 0 << "ok" << 0
            << QStringList{"No input followed pin 2: no loopback plug in the port. The input side was not measured"};
        QTest::newRow("at LPT2, by name") << QStringList{"sim1"} + quick << QStringList() << 0 << "ok" << 15
                                          << QStringList{"Timing of the port at 278h"};
        // A rise cannot happen before its deadline has passed, and the time to make the write is
        // more than 0 ns, so this bound is exceeded on any machine. It gives a dependable case for
        // status 1.
        QTest::newRow("no rise is on time to the nanosecond")
            << quick + QStringList{"--max-late", "0"} << QStringList() << 1 << "too-late" << 15
            << QStringList{"after its deadline, more than --max-late 0 ns"};
        // The opposite end: a rise 60 seconds late would outlast the time that the Runner waits
        // for the whole program, so a run that finishes at all is within the bound.
        QTest::newRow("--max-late 60s holds")
            << quick + QStringList{"--max-late", "60s"} << noPlug << 0 << "ok" << 0 << QStringList();
        QTest::newRow("no port there") << QStringList{"2e8"} + quick << QStringList() << 2 << "cannot-use" << 0
                                       << QStringList{"no parallel port at 2E8h"};
    }
    void timing()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, env);
        QFETCH(int, input);
        QFETCH(QString, result);
        QFETCH(int, status);
        const QStringList timing = QStringList{QStringLiteral("timing")} + args;

        const Run plain = runner(timing, false, env);
        QCOMPARE(plain.status, status);
        QFETCH(QStringList, says);
        // Both streams are searched, since a row may end with a report, with a bound exceeded or
        // with a port that cannot be used, and the column does not say on which stream its text
        // comes.
        for (const QString &text : says)
            QVERIFY2((plain.out + plain.err).contains(text), qPrintable(plain.out + plain.err));
        if (status == 0 && !input)
            QVERIFY(!plain.out.contains(u"Input showed it after"));

        const Run json = runner(QStringList{QStringLiteral("--json")} + timing, false, env);
        QCOMPARE(json.status, status);
        QCOMPARE(json.json.value(u"result").toString(), result);
        QCOMPARE(json.json.value(u"exit_status").toInt(), status);
        QCOMPARE(json.err, QString());
        // With no usable port there are no measurements, so the document ends with its result and
        // status, and the checks below would look for keys that have no reason to be there.
        if (status == 2)
            return;
        const QJsonObject &d = json.json;
        QCOMPARE(d.value(u"pulses").toInt(), 20);
        QCOMPARE(d.value(u"output").toObject().value(u"pin").toInt(), 2);
        QCOMPARE(d.value(u"input").toObject().value(u"pin").toInt(), input);
        QCOMPARE(d.value(u"input_measured").toBool(), input != 0);
        QCOMPARE(d.value(u"input_delay_ns").isObject(), input != 0);
        // With a plug the count has to be present and 0. Without one it has to be absent, which
        // the default of -1 shows: a 0 there would claim that all pulses were seen on an input.
        QCOMPARE(d.value(u"inputs_missed").toInt(-1), input ? 0 : -1);
        // The durations are in nanoseconds whatever unit was typed: 2 ms is 2,000,000 and 500 us
        // is 500,000.
        QCOMPARE(d.value(u"every_ns").toInteger(), 2'000'000);
        QCOMPARE(d.value(u"width_ns").toInteger(), 500'000);
        QVERIFY(d.value(u"simulated").toBool());
        // Each spread in order, and the histogram holds every pulse once.
        for (const char *spread : {"late_ns", "width_miss_ns", "input_delay_ns"}) {
            const QJsonObject s = d.value(QLatin1String(spread)).toObject();
            // An empty object is accepted for the input delay alone, and then just when no input
            // followed. An empty late_ns or width_miss_ns goes on to the next check, where its
            // median reads as -1 and fails.
            if (s.isEmpty() && QLatin1String(spread) == u"input_delay_ns" && !input)
                continue;
            QVERIFY2(s.value(u"median").toInteger(-1) >= 0, spread);
            // The absolute figures depend on the machine's load, but the order of the percentiles
            // does not. A mistake in sorting or in choosing the index would break it.
            QVERIFY(s.value(u"median").toInteger() <= s.value(u"p90").toInteger());
            QVERIFY(s.value(u"p90").toInteger() <= s.value(u"p99").toInteger());
            QVERIFY(s.value(u"p99").toInteger() <= s.value(u"worst").toInteger());
        }
        // Walks the bands with the end of the last one in hand: the first has to start at 0 and
        // each next one where its predecessor ended, so there is no gap and no overlap. The counts
        // then have to add up to the 20 pulses sent.
        qint64 pulses = 0, from = 0;
        const QJsonArray histogram = d.value(u"late_histogram").toArray();
        QCOMPARE(histogram.size(), 10);
        for (const QJsonValue &band : histogram) {
            QCOMPARE(band.toObject().value(u"from_ns").toInteger(), from);
            from = band.toObject().value(u"to_ns").toInteger();
            pulses += band.toObject().value(u"pulses").toInteger();
        }
        QCOMPARE(pulses, 20);
        // The last band has no upper end, so the latest rise still falls in it. Its null end is
        // read as 0 by the loop above, which does no harm because no band follows.
        QVERIFY(histogram.last().toObject().value(u"to_ns").isNull());
        for (const char *key : {"read", "write"})
            QVERIFY(d.value(u"access_ns").toObject().value(QLatin1String(key)).toInteger(-1) >= 0);
        // Whether real-time scheduling is granted depends on the user's rights, so both policies
        // are accepted. The reason for a refusal has to be there exactly when SCHED_FIFO was not
        // obtained, and the locked memory below follows the same rule.
        const QJsonObject scheduling = d.value(u"scheduling").toObject();
        const bool fifo = scheduling.value(u"policy").toString() == u"SCHED_FIFO";
        QVERIFY(fifo || scheduling.value(u"policy").toString() == u"SCHED_OTHER");
        QCOMPARE(scheduling.value(u"realtime_refused").isString(), !fifo);
        QCOMPARE(scheduling.value(u"lock_refused").isString(), !scheduling.value(u"memory_locked").toBool());
        // The answer is the largest share of the pulses that met the class's bound. Which one it
        // is depends on the machine, so any of the five words is accepted, but a missing class
        // gives an empty string and fails.
        for (const char *key : {"eeg", "sample-16khz", "linuxcnc-usable", "linuxcnc-very-good"})
            QVERIFY2(QStringList({"all", "p99", "p90", "median", "none"})
                         .contains(d.value(u"classes")
                                       .toObject()
                                       .value(QLatin1String(key))
                                       .toObject()
                                       .value(u"held_for")
                                       .toString()),
                     key);
    }
    // Data is put back as found, also when a signal ends the run; each pulse
    // was a rise and a fall of pin 2 alone.
    void timingPutsBack_data()
    {
        QTest::addColumn<QStringList>("env");
        QTest::addColumn<int>("status");
        QTest::newRow("to the end") << QStringList() << 0;
        // Past the thousand calls that time the port's access, among the
        // pulses (three calls each).
        QTest::newRow("ended by SIGTERM") << QStringList{"KELVANTO_TEST_SIGNAL=15:1100"} << 143;
    }
    void timingPutsBack()
    {
        QFETCH(QStringList, env);
        // Data starts at 5Bh, with bit 0 set, so pin 2 is high beforehand. The fall of the last
        // pulse leaves 5Ah, and a missing put-back would therefore show. In the signal row, call
        // 1100 is about 100 calls past the timing of the access, at three calls each near the 33rd
        // of the 100 pulses.
        const Run run = runner({"timing", "--count", "100", "--every", "1ms", "--width", "200us"}, true,
                               QStringList{"KELVANTO_TEST_START=5B,0B"} + env);
        QTEST(run.status, "status");
        QCOMPARE(Field(run.record, QStringLiteral("data")), QStringLiteral("5B"));
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        // 64 is EX_USAGE of sysexits.h and means that the command line was refused before the port
        // was touched. It is kept apart from 1 for a test that failed and 2 for a port that cannot
        // be used.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("says"); // on stdout for 0, on stderr for 64
        QTest::newRow("--help") << QStringList{"--help"} << 0 << "Usage: kelvanto-check-sim [--json] [ports]";
        QTest::newRow("--help names every command")
            << QStringList{"--help"} << 0
            << "List this computer's parallel ports, test one with a loopback plug, read, set\n"
               "and pulse its pins, and record its inputs to a waveform file.";
        QTest::newRow("-h after a command: its own help")
            << QStringList{"loopback", "-h"} << 0
            << "Usage: kelvanto-check-sim [--json] loopback [--map | --plug WIRES] [ADDRESS]\n\n";
        QTest::newRow("help record") << QStringList{"help", "record"} << 0 << "  -o FILE, -oFILE, --output FILE";
        QTest::newRow("record --help") << QStringList{"record", "--help"} << 0 << "73 FILE cannot be written";
        QTest::newRow("pulse --help") << QStringList{"pulse", "--help"} << 0 << "  --tolerance DURATION";
        QTest::newRow("help of no command") << QStringList{"help", "test"} << 64 << "no command test";
        QTest::newRow("--version") << QStringList{"--version"} << 0 << "kelvanto-check-sim " KELVANTO_VERSION "\n";
        QTest::newRow("unknown command") << QStringList{"test"} << 64 << "unknown command test";
        QTest::newRow("unknown option") << QStringList{"--verbose"} << 64 << "unknown option --verbose";
        QTest::newRow("ports with an argument") << QStringList{"ports", "378"} << 64 << "ports takes no argument";
        QTest::newRow("address 0") << QStringList{"loopback", "0"} << 64 << "not a port address: 0";
        QTest::newRow("address too long") << QStringList{"loopback", "10000"} << 64 << "not a port address";
        // A port takes three addresses from its base. FFFDh is the highest base that fits, with
        // Command at FFFFh, while for FFFEh the Command register would come out at 10000h, which
        // in 16 bits is 0000h.
        QTest::newRow("address with 0x, above FFFDh")
            << QStringList{"loopback", "0xFFFE"} << 64 << "not a port address: 0xFFFE is above FFFDh";
        QTest::newRow("address of no listed port") << QStringList{"loopback", "parport9"} << 64 << "not a port address";
        QTest::newRow("address of a port with no registers")
            << QStringList{"loopback", "lp0"} << 64 << "lp0 has no registers to reach";
        // The number has twenty digits and is about 10 to the 20th, above 2^64, which is about 1.8
        // times 10 to the 19th. It has to be refused and not wrapped or cut to the largest value.
        QTest::newRow("record: --edges beyond 2^64")
            << QStringList{"record", "-o", "-", "--edges", "99999999999999999999"} << 64 << "more than the most taken";
        QTest::newRow("record: --edges +5")
            << QStringList{"record", "-o", "-", "--edges", "+5"} << 64 << "--edges: not a number: +5";
        QTest::newRow("record: --edges with a space")
            << QStringList{"record", "-o", "-", "--edges", " -1"} << 64 << "--edges: not a number";
        // 4294967307 is 2^32 + 11. Cut to 32 bits it would be 11, a valid input, and the program
        // would quietly wait for an edge on a pin that nobody named.
        QTest::newRow("record: --trigger on pin 2^32 + 11")
            << QStringList{"record", "-o", "-", "--trigger", "4294967307:rise"} << 64 << "no pin 4294967307";
        // A day has 86,400 seconds, so 100,000 is over the limit although the number itself is
        // easily held.
        QTest::newRow("record: --for over a day")
            << QStringList{"record", "-o", "-", "--for", "100000s"} << 64 << "100000s is longer than a day";
        QTest::newRow("record: --for -5ms")
            << QStringList{"record", "-o", "-", "--for", "-5ms"} << 64 << "--for: not a duration: -5ms";
        QTest::newRow("timing --help") << QStringList{"timing", "--help"} << 0 << "  --max-late DURATION";
        QTest::newRow("timing: --count 0")
            << QStringList{"timing", "--count", "0"} << 64 << "--count: not a number: 0 (1 or more)";
        QTest::newRow("timing: --count beyond what is kept")
            << QStringList{"timing", "--count=1000001"} << 64 << "--count: 1000001 pulses are more than the most";
        QTest::newRow("timing: --every without a unit")
            << QStringList{"timing", "--every", "5"} << 64 << "--every: not a duration: 5 (a number and its unit";
        QTest::newRow("timing: --width 0")
            << QStringList{"timing", "--width", "0"} << 64 << "--width: not a duration: 0";
        QTest::newRow("timing: --max-late -1ms")
            << QStringList{"timing", "--max-late", "-1ms"} << 64 << "--max-late: not a duration: -1ms";
        // Equal values are refused too: a pulse as wide as the period would end at the moment the
        // next one starts, and the pin would have no time at its resting level.
        QTest::newRow("timing: --width not shorter than --every")
            << QStringList{"timing", "--every", "5ms", "--width", "5ms"} << 64
            << "--width 5.000 ms is not shorter than --every 5.000 ms";
        QTest::newRow("timing: a word after the address")
            << QStringList{"timing", "378", "fast"} << 64 << "timing takes at most an address";
        QTest::newRow("timing: an unknown option")
            << QStringList{"timing", "--pin", "3"} << 64 << "unknown option --pin";

        QTest::newRow("two addresses") << QStringList{"loopback", "378", "278"} << 64 << "one address";
        // Pins 2 and 3 are D0 and D1, two outputs that would drive against each other. The message
        // repeats the whole list and then names the wire at fault, since the first one given is
        // good.
        QTest::newRow("--plug: a wire of two outputs") << QStringList{"loopback", "--plug", "2-15,2-3"} << 64
                                                       << "--plug: not a plug's wires: 2-15,2-3: 2-3 joins two outputs";
        // An input with two outputs on it could not be said to follow either. The reverse, one
        // output on two inputs, is a wiring that --map finds and tests.
        QTest::newRow("--plug: an input joined twice")
            << QStringList{"loopback", "--plug", "2-15,3-15"} << 64 << "pin 15 is joined twice";
        QTest::newRow("--plug: a ground pin")
            << QStringList{"loopback", "--plug", "2-20"} << 64 << "pin 20 is a ground pin";
        // The comma at the end leaves an empty second wire. It is refused as an incomplete list
        // and not ignored, since a wire may have been forgotten.
        QTest::newRow("--plug: one pin, an empty wire")
            << QStringList{"loopback", "--plug", "2-15,"} << 64 << "give each wire as two pins, output first";
        QTest::newRow("--plug: no pin 26") << QStringList{"loopback", "--plug", "26-15"} << 64 << "no pin 26";
        QTest::newRow("--map and --plug")
            << QStringList{"loopback", "--map", "--plug", "2-15"} << 64 << "give one of --map and --plug, once";
        QTest::newRow("--map with a value") << QStringList{"loopback", "--map=yes"} << 64 << "--map takes no value";
    }
    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, says);
        // Runs on the test library although most rows concern text alone, because its record can
        // show that neither a refused command line nor a request for help wrote to the port.
        const Run run = runner(args, true, Start);
        QTEST(run.status, "status");
        // Help and version belong on standard output, where they can be piped, and refusals on
        // standard error. The status of the run decides which of the two is searched.
        QVERIFY2((run.status == 0 ? run.out : run.err).contains(says), qPrintable(run.out + run.err));
        if (run.status == 64)
            QVERIFY(run.err.contains(u"Usage:"));
        QCOMPARE(Field(run.record, QStringLiteral("writes")), QStringLiteral("0")); // no port touched
    }

    // get: the registers, and each inverted pin at both levels, through the
    // plug (pin 11 follows 17), shown as the pin's level with its bit.
    void get_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("pins"); // "pin:level:bit" of pins 1, 11, 14, 17
        QTest::addColumn<QString>("registers");
        QTest::addColumn<QString>("says");
        // Bits 0, 1 and 3 are set and inverted on the connector, so their pins are low. Through
        // the plug pins 11, 12 and 13 are low, pin 10 follows pin 16, low as bit 2 is 0, and pin
        // 15 follows D0, 0 in 5Ah. Only Busy's inverted bit is then 1 among the five inputs, and
        // with the low three bits read as ones Status is 87h.
        QTest::newRow("Command 0Bh: pins 1, 14, 17 low")
            << "5A,0B" << QStringList{"1:low:1", "11:low:1", "14:low:1", "17:low:1"} << "5A 87 CB"
            << " 11  Busy       low    Status bit 7 = 1, inverted";
        // The reverse of the row above: bits 0, 1 and 3 are clear, so their pins are high, and pin
        // 16 is high too. Bits 6, 5 and 4 of Status are 1, the inverted bit 7 is 0 and bit 3 is
        // still 0, which gives 77h.
        QTest::newRow("Command 04h: pins 1, 14, 17 high")
            << "5A,04" << QStringList{"1:high:0", "11:high:0", "14:high:0", "17:high:0"} << "5A 77 C4"
            << "  1  nStrobe    high   Command bit 0 = 0, inverted";
    }
    void get()
    {
        QFETCH(QString, start);
        QFETCH(QStringList, pins);
        QFETCH(QString, says);
        const QStringList env{QStringLiteral("KELVANTO_TEST_START=") + start};
        const Run plain = runner({QStringLiteral("get")}, true, env);
        QCOMPARE(plain.status, 0);
        QVERIFY2(plain.out.contains(says), qPrintable(plain.out));
        QCOMPARE(plain.out.count(u'\n'), 19); // the registers, a heading, 17 pins

        // Gives the address that the text run leaves out, so the pair also shows that the default
        // is the port at 378h.
        const Run json = runner({QStringLiteral("--json"), QStringLiteral("get"), QStringLiteral("378")}, true, env);
        QCOMPARE(json.status, 0);
        const QJsonObject registers = json.json.value(u"registers").toObject();
        QTEST(QStringList({registers.value(u"data").toString(), registers.value(u"status").toString(),
                           registers.value(u"command").toString()})
                  .join(u' '),
              "registers");
        QVERIFY2(plain.out.startsWith(QStringLiteral("Port 378h: Data ") + registers.value(u"data").toString()),
                 qPrintable(plain.out));
        const QJsonArray all = json.json.value(u"pins").toArray();
        QCOMPARE(all.size(), 17);
        QStringList found;
        for (int pin : {1, 11, 14, 17}) {
            // The array has to be in pin order from pin 1, so pin n is at index n - 1. The pin
            // number inside each object is compared as well, which catches a shifted list.
            const QJsonObject p = all.at(pin - 1).toObject();
            QCOMPARE(p.value(u"pin").toInt(), pin);
            QVERIFY(p.value(u"inverted").toBool());
            found << QStringLiteral("%1:%2:%3")
                         .arg(pin)
                         .arg(p.value(u"level").toString())
                         .arg(p.value(u"bit_value").toInt());
        }
        QCOMPARE(found, pins);
        // Reading has to leave the port as it is: no register may be written, not even with the
        // value it already holds.
        for (const Run &run : {plain, json})
            QCOMPARE(Field(run.record, QStringLiteral("writes")), QStringLiteral("0"));
    }

    // set, pulse and get, each row on the test library from Data 5Ah and
    // the Command it starts with: the value forms, each inverted pin, pins
    // that cannot be set, a port that cannot be used.
    void access_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("env");
        QTest::addColumn<int>("status");
        // Both as the library holds them at the end, Command with bits 6 and 7 reading as ones: a
        // row that writes 04h expects C4.
        QTest::addColumn<QString>("after"); // Data and Command at the end, "" when no write at all
        // The exact number of writes to the port. It tells a value that was left alone from one
        // that was written and put back, which the registers at the end cannot do.
        QTest::addColumn<int>("writes");
        QTest::addColumn<QString>("says"); // on stdout, or stderr when not 0

        // Two starting points are needed because a write shows just where it changes something:
        // pins 1, 14 and 17 are driven high from the first and low from the second.
        const QStringList rest{"KELVANTO_TEST_START=5A,0B"}; // pins 1, 14, 17 low
        const QStringList high{"KELVANTO_TEST_START=5A,04"}; // pins 1, 14, 17 high
        const QString none;
        // Splits the words at spaces, so a row reads like a command line. An argument that itself
        // holds a space cannot be given this way.
        const auto set = [](const char *words) { return QStringList{"set"} + QString::fromLatin1(words).split(u' '); };
        // A busy machine may hold a pulse up by far more than the default
        // tolerance: these rows are not about the width.
        const auto pulse = [](const char *words) {
            return QStringList{"pulse"} + QString::fromLatin1(words).split(u' ') + QStringList{"--tolerance", "600s"};
        };

        QTest::newRow("set data, hex 0x")
            << set("data=0xA5") << rest << 0 << "A5 CB" << 1 << "data=0xA5: wrote Data A5h";
        QTest::newRow("set data, hex h") << set("data=A5h") << rest << 0 << "A5 CB" << 1 << "Read back: Data A5h";
        QTest::newRow("set data, binary") << set("data=0b10100101") << rest << 0 << "A5 CB" << 1 << "wrote Data A5h";
        QTest::newRow("set data, decimal") << set("data=165") << rest << 0 << "A5 CB" << 1 << "wrote Data A5h";
        QTest::newRow("set command, address typed") << set("378 command=4") << rest << 0 << "5A C4" << 1 << "Port 378h";
        QTest::newRow("set command") << set("command=0x04") << rest << 0 << "5A C4" << 1 << "wrote Command 04h";
        // The program has to read Command, change one bit and write the rest back. From CBh, pin 1
        // high means clearing bit 0, because the pin is inverted, and the result is CAh. The rows
        // below do the same for bits 1 and 3: C9h and C3h.
        QTest::newRow("pin 1 high: Command bit 0 clear")
            << set("pin=1:high") << rest << 0 << "5A CA" << 1 << "pin=1:high: wrote Command CAh (pin 1, nStrobe, high)";
        QTest::newRow("pin 14 high: Command bit 1 clear") << set("pin=14:high") << rest << 0 << "5A C9" << 1 << "";
        QTest::newRow("pin 17 high: Command bit 3 clear") << set("pin=17:high") << rest << 0 << "5A C3" << 1 << "";
        QTest::newRow("pin 1 low: Command bit 0 set") << set("pin=1:low") << high << 0 << "5A C5" << 1 << "";
        QTest::newRow("pin 14 low: Command bit 1 set") << set("pin=14:low") << high << 0 << "5A C6" << 1 << "";
        QTest::newRow("pin 17 low: Command bit 3 set") << set("pin=17:low") << high << 0 << "5A CC" << 1 << "";
        // Pin 16 is the one Command output that is not inverted, so high means setting its bit:
        // CBh with bit 2 added is CFh. Treating the register's four outputs alike would leave this
        // row unchanged at CBh.
        QTest::newRow("pin 16 high: Command bit 2 set") << set("pin=16:high") << rest << 0 << "5A CF" << 1 << "";
        QTest::newRow("pin 2 high: D0 set") << set("pin=2:high") << rest << 0 << "5B CB" << 1 << "";
        QTest::newRow("pin 5 low: D3 clear") << set("pin=5:low") << rest << 0 << "52 CB" << 1 << "";
        // The assignments are applied one after the other, each on the result of the last: FFh,
        // then bit 0 cleared gives FEh. In the row below the order is turned round, the whole byte
        // overwrites the pin, and FFh remains. Both take two writes, so they are not merged into
        // one.
        QTest::newRow("in order: data, then pin 2") << set("data=0xFF pin=2:low") << rest << 0 << "FE CB" << 2 << "";
        QTest::newRow("in order: pin 2, then data") << set("pin=2:low data=0xFF") << rest << 0 << "FF CB" << 2 << "";
        // The pin is changed on top of the command just written, not on the value from before the
        // run: 00h with bit 3 set is 08h, which reads as C8h. Starting from the old CBh would give
        // CBh.
        QTest::newRow("pin and command together") << set("command=0 pin=17:low") << rest << 0 << "5A C8" << 2 << "";

        for (const auto &[pin, words] :
             {std::pair{10, "nAck, an input (Status bit 6)"}, std::pair{11, "Busy, an input (Status bit 7)"},
              std::pair{12, "PaperOut, an input (Status bit 5)"}, std::pair{13, "Select, an input (Status bit 4)"},
              std::pair{15, "nError, an input (Status bit 3)"}}) {
            const QString assignment = QStringLiteral("pin=%1:high").arg(pin);
            // The name is built from the pin so that each of the five inputs is a row of its own
            // in the report. The whole sentence is expected, since it tells the user which Status
            // bit the pin can be read from.
            QTest::addRow("set pin %d refused", pin)
                << QStringList{"set", assignment} << rest << 64 << none << 0
                << QStringLiteral("pin %1 is %2: it cannot be set").arg(pin).arg(words);
        }
        QTest::newRow("set pin 18 refused: ground")
            << set("pin=18:low") << rest << 64 << none << 0 << "pin 18 is ground: it cannot be set";
        QTest::newRow("set pin 25 refused: ground")
            << set("pin=25:low") << rest << 64 << none << 0 << "pin 25 is ground";
        QTest::newRow("no pin 26") << set("pin=26:low") << rest << 64 << none << 0 << "no pin 26";
        QTest::newRow("no pin 0") << set("pin=0:low") << rest << 64 << none << 0 << "no pin 0";
        QTest::newRow("set pin without a level") << set("pin=2") << rest << 64 << none << 0 << "pin 2 needs a level";
        QTest::newRow("set pin with a wrong level")
            << set("pin=2:up") << rest << 64 << none << 0 << "pin 2 needs a level";
        QTest::newRow("data out of range")
            << set("data=256") << rest << 64 << none << 0 << "256 is more than a byte holds";
        // "0B" at the start could also announce a binary number. The h at the end decides: 0Bh is
        // eleven. In the row below 0B5h is B5h, of which Command reads back F5h, bits 6 and 7
        // being ones.
        QTest::newRow("command=0Bh is hex") << set("command=0Bh") << rest << 0 << "5A CB" << 1 << "wrote Command 0Bh";
        QTest::newRow("command=0B5h is hex") << set("command=0B5h") << rest << 0 << "5A F5" << 1 << "wrote Command B5h";
        QTest::newRow("upper case") << set("DATA=0X5B PIN=1:HIGH") << rest << 0 << "5B CA" << 2 << "wrote Data 5Bh";
        // Data ends at 00h, but the line about pin 2 has to report the 5Bh that its own write
        // left. Describing the pin from the registers at the end would say low for an assignment
        // that did its work.
        QTest::newRow("a pin's level is what its own write left")
            << set("pin=2:high data=0") << rest << 0 << "00 CB" << 2 << "pin=2:high: wrote Data 5Bh (pin 2, D0, high)";
        QTest::newRow("address by the port's name")
            << set("parport0 data=1") << rest << 0 << "01 CB" << 1 << "Port 378h";
        QTest::newRow("address by the port's device")
            << QStringList{"get", "/dev/parport0"} << rest << 0 << none << 0 << "Port 378h: Data 5Ah";
        QTest::newRow("address with 0x") << set("0x378 data=2") << rest << 0 << "02 CB" << 1 << "Port 378h";
        // Status 2 and not 64: 37A is a well-formed address, and it is the look at the machine
        // that shows it to be inside a port. The row with FFFE, refused from the number alone,
        // gives 64.
        QTest::newRow("set at the Command register of a port")
            << set("37A data=1") << rest << 2 << none << 0
            << "37Ah is the Command register of the port at 378h: give the port's base, 378.";
        QTest::newRow("get at the Status register of a port") << QStringList{"get", "379h"} << rest << 2 << none << 0
                                                              << "379h is the Status register of the port at 378h";
        QTest::newRow("pulse at the Command register of a port")
            << pulse("37A data=1 1ms") << rest << 2 << none << 0 << "37Ah is the Command register";
        QTest::newRow("set above FFFDh: no wrap to 0000h")
            << set("FFFE command=05h") << rest << 64 << none << 0 << "FFFE is above FFFDh";
        QTest::newRow("set keeps its claim between its writes")
            << set("data=1 data=2") << QStringList{"KELVANTO_TEST_TAKEN=2"} + rest << 0 << "02 CB" << 2 << "";
        // The first write went through, so Data is 01h and one write is counted. The second must
        // not be made, and the status is 2, because the command was carried out in part.
        QTest::newRow("set: the port goes away between the writes")
            << set("data=1 data=2") << QStringList{"KELVANTO_TEST_GONE=5"} + rest << 2 << "01 CB" << 1
            << "The port at 378h went away during the writes";
        // 5A cannot be a decimal number, but guessing hexadecimal would make a value such as 10
        // ambiguous. The program asks for 0x or h instead.
        QTest::newRow("hex digits without a mark") << set("data=5A") << rest << 64 << none << 0 << "not a byte: 5A";
        QTest::newRow("Status refused") << set("status=0") << rest << 64 << none << 0
                                        << "the Status register is the port's inputs";
        QTest::newRow("no such register") << set("control=1") << rest << 64 << none << 0 << "no register control";
        QTest::newRow("set without assignments")
            << QStringList{"set"} << rest << 64 << none << 0 << "set needs at least one assignment";
        // The whole line has to be checked before the port is touched. Were the assignments
        // carried out as they are read, Data would already be 01h when the bad pin is found.
        QTest::newRow("a bad assignment after a good one: nothing written")
            << set("data=1 pin=10:high") << rest << 64 << none << 0 << "pin 10 is nAck";
        QTest::newRow("set on a held port")
            << set("data=1") << QStringList{"KELVANTO_TEST_HELD=ppdev1"} + rest << 2 << none << 0
            << "The parallel port at 378h (/dev/parport0) is in use by another program: ppdev1, a program using "
               "/dev/parport1. It cannot be written until that program lets go of it.";
        QTest::newRow("set with no driver") << set("data=1") << QStringList{"KELVANTO_TEST_NO_DRIVER=lp"} + rest << 2
                                            << none << 0 << "sudo usermod -aG lp $USER";
        QTest::newRow("set where there is no port") << set("2e8 data=1") << rest << 2 << none << 0
                                                    << "There is no parallel port at 2E8h that this user can reach";
        // Raw I/O's guard: another driver's registers are neither read nor
        // written, and the sentence names the driver.
        QTest::newRow("set on another device's registers")
            << set("64 data=0xFE") << QStringList{"KELVANTO_TEST_FOREIGN=64"} + rest << 2 << none << 0
            << "64h belongs to the keyboard controller (driver `keyboard`, 64h-64h): Kelvanto does not touch another "
               "device's registers.";
        QTest::newRow("get on another device's registers")
            << QStringList{"get", "64"} << QStringList{"KELVANTO_TEST_FOREIGN=64"} + rest << 2 << none << 0
            << "64h belongs to the keyboard controller";
        // Reading is refused on a held port too, and the sentence says "read" where the one for
        // set says "written".
        QTest::newRow("get on a held port")
            << QStringList{"get"} << QStringList{"KELVANTO_TEST_HELD=ppdev1"} + rest << 2 << none << 0
            << "is in use by another program: ppdev1, a program using /dev/parport1. It cannot be read";
        QTest::newRow("get with two addresses")
            << QStringList{"get", "378", "278"} << rest << 64 << none << 0 << "get takes one address";

        // A pulse is two writes, the value and the put-back, so the registers at the end equal
        // those at the start. The count of writes is what shows that a pulse took place.
        QTest::newRow("pulse data") << pulse("data=0xFF 1ms") << rest << 0 << "5A CB" << 2
                                    << "Port 378h: Data FFh for 1.000 ms, then back to Data 5Ah.";
        // Without a level the pulse goes to the opposite of what the pin has now. Command 0Bh
        // holds pin 1 low, so the pulse is high, and pin 17 goes the other way from the second
        // starting point below.
        QTest::newRow("pulse pin 1 (low, so high)")
            << pulse("pin=1 200us") << rest << 0 << "5A CB" << 2
            << "pin 1 (nStrobe) high for 200.0 us, then back to pin 1 (nStrobe) low";
        QTest::newRow("pulse pin 14 low") << pulse("pin=14:low 100us") << high << 0 << "5A C4" << 2 << "";
        QTest::newRow("pulse pin 17 (high, so low)") << pulse("pin=17 100us") << high << 0 << "5A C4" << 2 << "";
        QTest::newRow("pulse pin 9, at 378h") << pulse("378 pin=9 50us") << rest << 0 << "5A CB" << 2 << "";
        QTest::newRow("pulse pin 11 refused") << pulse("pin=11 1ms") << rest << 64 << none << 0 << "pin 11 is Busy";
        QTest::newRow("pulse pin 19 refused") << pulse("pin=19 1ms") << rest << 64 << none << 0 << "pin 19 is ground";
        QTest::newRow("pulse width without a unit")
            << pulse("data=1 5") << rest << 64 << none << 0 << "width: not a duration: 5";
        QTest::newRow("pulse width below zero")
            << pulse("data=1 -5ms") << rest << 64 << none << 0 << "width: not a duration: -5ms";
        QTest::newRow("pulse with a bad tolerance") << QStringList{"pulse", "data=1", "1ms", "--tolerance", "5"} << rest
                                                    << 64 << none << 0 << "--tolerance: not a duration: 5";
        // Three reads to reach the port, five to time an access: the ninth
        // call is the first write, the tenth the put-back.
        QTest::newRow("pulse keeps its claim until the put-back")
            << pulse("data=0xFF 1ms") << QStringList{"KELVANTO_TEST_TAKEN=2"} + rest << 0 << "5A CB" << 2
            << "Read back after the put-back: Data 5Ah.";
        // Call 10 is the put-back, so the port is gone after the pulse has started. Data stays at
        // the pulse's 11h with one write counted, and the program has to say so with status 2
        // instead of reporting a finished pulse.
        QTest::newRow("pulse: the port goes away before the put-back")
            << pulse("data=0x11 1ms") << QStringList{"KELVANTO_TEST_GONE=10"} + rest << 2 << "11 CB" << 1
            << "The port at 378h went away during the pulse";
        // The delay falls on call 9, the first write, and stretches the pulse well beyond the 1 ms
        // asked. The status is 1, since the width was missed, but the register is still put back,
        // hence two writes. This row keeps the default tolerance that the helper above raises.
        QTest::newRow("pulse wider than the tolerance")
            << QStringList{"pulse", "data=0xFF", "1ms"} << QStringList{"KELVANTO_TEST_STALL=9:5000"} + rest << 1
            << "5A CB" << 2 << "off the 1.000 ms asked, more than the tolerance of 100.0 us";
        QTest::newRow("pulse without a width")
            << pulse("data=1") << rest << 64 << none << 0 << "pulse takes one assignment and a width";
        // Data holds 5Ah from the start, so writing it would make no edge on any pin. The program
        // has to find this out from a read and end without a write, and not report a pulse that
        // nobody could see.
        QTest::newRow("pulse to the value already there") << pulse("data=0x5A 1ms") << rest << 1 << none << 0
                                                          << "Data 5Ah already: a pulse to it would change nothing";
        // The library makes each access slow, so that one takes longer than the whole pulse. The
        // program learns this from the accesses that it times beforehand, and refuses before the
        // first write.
        QTest::newRow("pulse shorter than the port can do")
            << pulse("data=1 10us") << QStringList{"KELVANTO_TEST_SLOW=200"} + rest << 1 << none << 0
            << "a pulse of 10.0 us is shorter than this port can do: one access to it takes";
        QTest::newRow("pulse on a held port")
            << pulse("data=1 1ms") << QStringList{"KELVANTO_TEST_HELD=lp0"} + rest << 2 << none << 0
            << "is in use by another program: lp0, the kernel's printer driver.";
    }
    void access()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, env);
        QFETCH(QString, after);
        QFETCH(int, writes);
        QFETCH(QString, says);
        const Run plain = runner(args, true, env);
        QTEST(plain.status, "status");
        QVERIFY2((plain.status == 0 ? plain.out : plain.err).contains(says), qPrintable(plain.out + plain.err));
        // The cause is said once, by kelvanto-check: not again by the library.
        if (plain.status == 2)
            QVERIFY2(plain.err.count(u'\n') == 1 && plain.err.startsWith(u"kelvanto-check-sim: "),
                     qPrintable(plain.err));
        // The usage only for a bad command line.
        QCOMPARE(plain.err.contains(u"Usage:"), plain.status == 64);
        const Run json = runner(QStringList{QStringLiteral("--json")} + args, true, env);
        QTEST(json.status, "status");
        QTEST(json.json.value(u"exit_status").toInt(), "status");
        // The rows start with the command's name, so the first argument is what the document has
        // to repeat, for a refused command line too.
        QCOMPARE(json.json.value(u"command").toString(), args.first());
        const QString result = json.json.value(u"result").toString();
        // A refused command line may still explain itself on standard error with --json. In every
        // other ending standard error has to be empty.
        if (json.status == 64)
            QCOMPARE(result, QStringLiteral("bad-command-line"));
        else
            QCOMPARE(json.err, QString()); // the cause is in the document alone
        if (json.status == 0)
            QCOMPARE(result, QStringLiteral("ok"));
        // Applies to documents without read_back. One that does have it comes from a run that got
        // far enough to read the registers again, and its result may have another name.
        if (json.status == 2 && !json.json.contains(u"read_back"))
            QCOMPARE(result, QStringLiteral("cannot-use"));
        QVERIFY2(!result.isEmpty(), qPrintable(json.out));
        for (const Run &run : {plain, json}) {
            // Checked first because many rows expect 0 writes, and an empty record would give just
            // that number through toInt().
            QVERIFY2(!run.record.isEmpty(), "the test library was not the one loaded");
            QCOMPARE(Field(run.record, QStringLiteral("writes")).toInt(), writes);
            QCOMPARE(Field(run.record, QStringLiteral("status_writes")), QStringLiteral("0"));
            // An empty column stands for rows that make no write. Their registers are not
            // compared, and the count of 0 writes above already settles the matter.
            if (!after.isEmpty())
                QCOMPARE(Field(run.record, QStringLiteral("data")) + u' '
                             + Field(run.record, QStringLiteral("command")),
                         after);
        }
        if (args.first() == u"set" && json.status == 0) {
            // What the program says it read back has to agree with what the library held at the
            // end, so a report made from the values that were meant to be written would be found
            // out.
            const QJsonObject back = json.json.value(u"read_back").toObject();
            QCOMPARE(back.value(u"data").toString() + u' ' + back.value(u"command").toString(), after);
        }
        if (args.first() == u"pulse" && json.status == 0) {
            const qint64 width = json.json.value(u"width_ns").toInteger();
            QVERIFY(width > 0);
            // A pulse may be longer than asked, within the tolerance, but not shorter: the
            // put-back is made after the width has passed. That makes the lower bound exact even
            // on a loaded machine.
            QVERIFY2(json.json.value(u"measured_ns").toInteger() >= width, qPrintable(json.out));
            QCOMPARE(json.json.value(u"read_back").toString(), json.json.value(u"before").toString());
            // The value during the pulse has to differ from the one before, or the equality above
            // would also hold for a pulse that changed nothing.
            QCOMPARE(json.json.value(u"before").toString() == json.json.value(u"during").toString(), false);
        }
    }

    // The simulated ports are one for every program using the same port
    // file: each command runs in a process of its own, and a get in yet
    // another finds what they left.
    void sharedBetweenPrograms_data()
    {
        QTest::addColumn<QList<QStringList>>("commands");
        QTest::addColumn<QString>("registers"); // Data, Status, Command of 378h at the end
        using Commands = QList<QStringList>;
        // With Command 0Ch pin 17 is low and pins 16, 14 and 1 are high. Through the CheckIt plug
        // that sets bits 7 to 4 of Status, bit 3 follows D0 and is 0, and the low three bits read
        // as ones: F7h. In the next row D0 is 1 and Status becomes FFh.
        QTest::newRow("nothing yet: as a machine starts") << Commands{} << "00 F7 CC";
        QTest::newRow("set, then get") << Commands{{"set", "data=0xFF"}} << "FF FF CC";
        // The second process has to build on what the first left: clearing bit 3 of CCh gives C4h,
        // and clearing bit 2 of that gives C0h. Status follows: pin 11 is high and pin 10 low, so
        // bits 7 and 6 are 0 and 37h is read.
        QTest::newRow("two sets, one pin each")
            << Commands{{"set", "pin=17:high"}, {"set", "pin=16:low"}} << "00 37 C0";
        QTest::newRow("pulse puts back what set left")
            << Commands{{"set", "data=0x5A"}, {"pulse", "data=0xFF", "1ms", "--tolerance", "600s"}} << "5A F7 CC";
        QTest::newRow("another port's set") << Commands{{"set", "278", "data=1"}} << "00 F7 CC";
        // The reset has to reach ports other than the default one as well, since all of them are
        // kept in the same file. Data and Command of 378h return to the values of the first row.
        QTest::newRow("reset after sets")
            << Commands{{"set", "data=0xFF", "command=0"}, {"set", "3BC", "data=7"}, {"reset"}} << "00 F7 CC";
    }
    void sharedBetweenPrograms()
    {
        QFETCH(QList<QStringList>, commands);
        // The row's name is part of the file's name, so each row starts with a file that does not
        // exist yet. The variable replaces the numbered file that the Runner would choose, and the
        // same list goes to all the runs of a row.
        const QStringList env{QStringLiteral("KELVANTO_SIM_PORT=")
                              + runner.PortFile(QStringLiteral("shared-") + QTest::currentDataTag())};
        for (const QStringList &command : commands) {
            const Run run = runner(command, false, env);
            QCOMPARE(run.status, 0);
            // A program that could not share its ports says so on standard error. An empty stream
            // therefore also shows that the port file was really used.
            QCOMPARE(run.err, QString());
        }
        const Run get = runner({QStringLiteral("--json"), QStringLiteral("get")}, false, env);
        const QJsonObject registers = get.json.value(u"registers").toObject();
        QTEST(QStringList({registers.value(u"data").toString(), registers.value(u"status").toString(),
                           registers.value(u"command").toString()})
                  .join(u' '),
              "registers");
        // True for the one row whose single command sets the port at 278h. The first comparison
        // shows that 378h was left alone, and this further process shows that the write did arrive
        // at its own port.
        if (commands.size() == 1 && commands.first().contains(u"278")) {
            const Run other =
                runner({QStringLiteral("--json"), QStringLiteral("get"), QStringLiteral("278")}, false, env);
            QCOMPARE(other.json.value(u"registers").toObject().value(u"data").toString(), QStringLiteral("01"));
        }
    }

    // Where the port file cannot be had (its folder is open to others), the
    // program still works, on simulated ports of its own, and says so.
    void unsharedWhereNoFileCanBeHad()
    {
        const QString folder = runner.PortFile(QStringLiteral("open-to-all"));
        QVERIFY(QDir().mkpath(folder));
        // Qt's permission flags are hexadecimal digits, so 0x7777 gives read, write and search to
        // owner, user, group and others. That openness is what makes the program refuse to keep
        // its file there.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::Permissions(0x7777)));
        const QStringList env{QStringLiteral("KELVANTO_SIM_PORT=") + folder + QStringLiteral("/ports")};
        // The status has to be 0 and the value has to read back: refusing the folder costs the
        // sharing between programs, not the command itself.
        const Run set = runner({QStringLiteral("set"), QStringLiteral("data=0xFF")}, false, env);
        QCOMPARE(set.status, 0);
        QVERIFY2(set.out.contains(u"Read back: Data FFh"), qPrintable(set.out));
        QVERIFY2(set.err.contains(QStringLiteral("shared with no other program: ") + folder
                                  + QStringLiteral(": not a folder of this user's alone")),
                 qPrintable(set.err));
        // A second process reads 00h and not the FFh just set, because the first one's ports ended
        // with it. The check below makes sure that no file was left in the open folder.
        const Run get = runner({QStringLiteral("--json"), QStringLiteral("get")}, false, env);
        QCOMPARE(get.json.value(u"registers").toObject().value(u"data").toString(), QStringLiteral("00"));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/ports")));
    }

    // A pulse that a signal ends puts the register back at once, and the
    // program ends by the signal.
    void pulseInterrupted()
    {
        // Three reads to reach the port, five to time an access: the ninth
        // call is the first write.
        const QStringList env{QStringLiteral("KELVANTO_TEST_START=5A,0B"),
                              QStringLiteral("KELVANTO_TEST_SIGNAL=%1:9").arg(SIGTERM)};
        // The width of ten seconds is far longer than the program needs to react, so the signal
        // raised at the first write falls inside the pulse and the put-back cannot be the ordinary
        // one at its end.
        const Run run =
            runner({QStringLiteral("pulse"), QStringLiteral("data=0xFF"), QStringLiteral("10s")}, true, env);
        QCOMPARE(run.status, 128 + SIGTERM);
        QVERIFY2(run.err.contains(u"interrupted; Data put back to 5Ah"), qPrintable(run.err));
        // One write for the pulse and one for the put-back. A count of 1 would mean that the
        // pulse's level was left standing, and more would mean that the handler and the normal
        // path both restored it.
        QCOMPARE(Field(run.record, QStringLiteral("writes")), QStringLiteral("2"));
        QCOMPARE(Field(run.record, QStringLiteral("data")), QStringLiteral("5A"));
    }

    // record takes -oFILE, --pre 0 and an edge in upper case; a SIGTERM
    // ends it, as Ctrl+C would, with a complete file.
    void recordOptions()
    {
        // The value joined to -o is a lone dash, standard output. The signal comes at call 2000,
        // when recording is under way, and the pins of the test library stay still, so the trigger
        // cannot have come before it.
        const Run run = runner({QStringLiteral("record"), QStringLiteral("-o-"), QStringLiteral("--trigger"),
                                QStringLiteral("11:RISE"), QStringLiteral("--pre"), QStringLiteral("0")},
                               true, Start + QStringList{QStringLiteral("KELVANTO_TEST_SIGNAL=%1:2000").arg(SIGTERM)});
        // For a recording a signal is an ordinary way to stop, so the status is 0, where an
        // interrupted loopback test gives 128 plus the signal.
        QCOMPARE(run.status, 0);
        QVERIFY2(run.out.startsWith(u"$date") && run.out.contains(u"$enddefinitions"), qPrintable(run.out + run.err));
        QVERIFY2(run.err.contains(u"The trigger never came"), qPrintable(run.err));
    }

    // Every document holds its result and the exit status, a failure's and
    // a bad command line's too; and a failure says nothing that reads as
    // success before it.
    void everyEnding_data()
    {
        QTest::addColumn<QStringList>("args");
        // The values above 2 follow sysexits.h: 73 is EX_CANTCREAT, for a file that could not be
        // opened, and 74 is EX_IOERR, for one that failed while it was written.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("says"); // first on standard error, without --json
        QTest::newRow("an unknown option before the command")
            << QStringList{"--bogus", "get"} << 64 << "bad-command-line"
            << "kelvanto-check-sim: unknown option --bogus";
        QTest::newRow("record to a folder that is not there")
            << QStringList{"record", "-o", "/nonexistent/x.vcd", "--for", "1ms"} << 73 << "cannot-create"
            << "kelvanto-check-sim: cannot write /nonexistent/x.vcd: No such file or directory";
        // On Linux /dev/full can be opened, but each write to it fails as on a full disk. The
        // failure therefore comes after recording has begun, and the message has to say that the
        // file is incomplete.
        QTest::newRow("record to a full disk")
            << QStringList{"record", "--output", "/dev/full", "--for", "5ms"} << 74 << "write-error"
            << "kelvanto-check-sim: writing /dev/full failed: No space left on device; the file is incomplete";
        QTest::newRow("record with --json and -o -")
            << QStringList{"record", "-o", "-"} << 64 << "bad-command-line"
            << "kelvanto-check-sim: --json and -o - would both write to standard output";
    }
    void everyEnding()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, says);
        const Run json = runner(QStringList{QStringLiteral("--json")} + args, true, Start);
        QTEST(json.status, "status");
        QTEST(json.json.value(u"result").toString(), "result");
        QTEST(json.json.value(u"exit_status").toInt(), "status");
        // Matches the lone dash as a whole argument. Two outputs compete for one stream only when
        // --json is given, so without it the same command line is a valid recording and the
        // expected status would not apply.
        if (args.contains(QStringLiteral("-")))
            return; // the text alone is not wrong
        const Run plain = runner(args, true, Start);
        QTEST(plain.status, "status");
        // The message has to come first on the stream, so nothing printed earlier can be taken for
        // the outcome. The two checks below exclude a report of success and any text on standard
        // output.
        QVERIFY2(plain.err.startsWith(says), qPrintable(plain.err));
        QVERIFY2(!plain.err.contains(u"Recorded"), qPrintable(plain.err));
        QCOMPARE(plain.out, QString());
    }

private:
    // One object for all the tests, so its run counter goes on from test to test and no port file
    // name comes twice. It is declared outside the slots, where Qt Test does not look for
    // functions to call.
    Runner runner;
};

// Makes a main() with a QCoreApplication and no window system, so the tests run on a machine
// without a display. The generated code included below it is needed because the class with
// Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestCheck)
#include "tst_check.moc"

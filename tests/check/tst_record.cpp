// kelvanto-check record as a user runs it: the real program on the simulated
// ports and on a port whose Status follows a scripted timeline
// (timelineio.cpp), its files read back by the programs people open them
// with: sigrok-cli (PulseView's library) and GTKWave's vcd2fst.
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>

namespace {

// One wire's levels in a VCD file: (time in ns, level), the first at 0.
using Levels = QList<std::pair<qint64, bool>>;

struct Vcd
{
    QMap<QString, Levels> wires;
    qint64 unitNs = 0;
    qint64 endNs = -1; // the last timestamp
    QString problem;   // what makes it no VCD a viewer reads whole
};

// A VCD as this program and sigrok-cli write it: one-character codes,
// scalar values; times in the file's unit.
Vcd ParseVcd(const QByteArray &bytes)
{
    Vcd vcd;
    const QString text = QString::fromUtf8(bytes);
    if (!text.endsWith(u'\n'))
        vcd.problem = QStringLiteral("no newline at the end");
    const QRegularExpression timescale(QStringLiteral(R"(\$timescale\s+(\d+)\s*(ns|us|ms|s)\s+\$end)"));
    if (const auto match = timescale.match(text); match.hasMatch()) {
        const QString unit = match.captured(2);
        vcd.unitNs = match.captured(1).toLongLong()
                     * (unit == u"ns"   ? 1
                        : unit == u"us" ? 1000
                        : unit == u"ms" ? 1000000
                                        : 1000000000);
    }
    QMap<QString, QString> names; // code -> name
    const QRegularExpression var(QStringLiteral(R"(\$var\s+wire\s+1\s+(\S+)\s+(\S+)\s+\$end)"));
    for (auto it = var.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        names[match.captured(1)] = match.captured(2);
    }
    const qsizetype body = text.indexOf(QStringLiteral("$enddefinitions"));
    if (body < 0) {
        vcd.problem = QStringLiteral("no $enddefinitions");
        return vcd;
    }
    if (text.indexOf(QStringLiteral("$comment"), body) >= 0)
        vcd.problem = QStringLiteral("a comment among the values");
    qint64 time = -1;
    const QStringList tokens =
        text.mid(body + 15).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (const QString &token : tokens) {
        if (token.startsWith(u'#')) {
            const qint64 next = token.mid(1).toLongLong() * vcd.unitNs;
            if (next <= time && vcd.problem.isEmpty())
                vcd.problem = QStringLiteral("time goes back at ") + token;
            time = next;
        } else if ((token[0] == u'0' || token[0] == u'1') && names.contains(token.mid(1))) {
            Levels &levels = vcd.wires[names[token.mid(1)]];
            if (!levels.isEmpty() && levels.last().first == time && vcd.problem.isEmpty())
                vcd.problem = QStringLiteral("a wire changes twice at ") + QString::number(time);
            levels.append({time, token[0] == u'1'});
        }
    }
    vcd.endNs = time;
    for (auto it = vcd.wires.cbegin(); it != vcd.wires.cend(); ++it)
        if (it->isEmpty() || it->first().first != 0 || it->last().first >= vcd.endNs)
            vcd.problem = it.key() + QStringLiteral(": no first level at 0, or no length for its last");
    if (names.size() != vcd.wires.size())
        vcd.problem = QStringLiteral("a wire without levels");
    return vcd;
}

struct Result
{
    int status = -1;
    QString err;
    QJsonObject json;
};

// A port whose pins 10, 11, 12, 13 and 15 follow these levels: (microseconds
// from the first read, pin, level), from all at rest.
struct Change
{
    qint64 us;
    int pin;
    bool high;
};

constexpr int kInputs[] = {10, 11, 12, 13, 15};

QString Timeline(const QList<Change> &changes)
{
    QMap<int, bool> level{{10, true}, {11, false}, {12, false}, {13, true}, {15, true}};
    const auto status = [&level] {
        return (level[10] << 6) | (!level[11] << 7) | (level[12] << 5) | (level[13] << 4) | (level[15] << 3);
    };
    QString text = QStringLiteral("0:%1").arg(status(), 2, 16, QLatin1Char('0'));
    for (const Change &change : changes) {
        level[change.pin] = change.high;
        text += QStringLiteral(",%1:%2").arg(change.us).arg(status(), 2, 16, QLatin1Char('0'));
    }
    return text;
}

// A line that rises and stays (the trigger of the tests that need the
// timeline's time), an acknowledge pulse of 40 us (a frame of the screen is
// 16,700 us), a switch that bounces four times before it stays closed, a
// pulse of 5 us, a line that falls at the end.
const QList<Change> kTimeline{
    {10000, 12, true},  {12000, 10, false}, {12040, 10, true},                                         //
    {20000, 11, true},  {20080, 11, false}, {20150, 11, true},  {20260, 11, false}, {20300, 11, true}, //
    {32000, 15, false}, {32005, 15, true},  {40000, 13, false},
};

class Runner
{
public:
    // Runs kelvanto-check-sim (see Prepare).
    Result Run(const QStringList &args, const QString &timeline = {}, const QStringList &env = {})
    {
        QProcess process;
        Prepare(process, timeline, env);
        process.start(QStringLiteral(KELVANTO_CHECK_SIM), args);
        if (!WaitToEnd(process))
            return {};
        return Finish(process, args);
    }

    // Whether the program ended within a limit that a loaded machine keeps
    // too; if not, it is ended, and what it wrote is shown.
    static bool WaitToEnd(QProcess &process)
    {
        constexpr int limitMs = 120000;
        if (process.waitForFinished(limitMs))
            return true;
        process.kill();
        process.waitForFinished();
        qWarning("kelvanto-check-sim %s: still running after %d s\nstandard output:\n%s\nstandard error:\n%s",
                 qPrintable(process.arguments().join(u' ')), limitMs / 1000,
                 process.readAllStandardOutput().constData(), process.readAllStandardError().constData());
        return false;
    }

    // Over the timeline library with its timeline, or over the faulty one
    // when `env` sets its variables; more variables in `env`. On the
    // simulated ports, each run has fresh ones of its own, unless SharePorts
    // was called.
    void Prepare(QProcess &process, const QString &timeline, const QStringList &env = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(
            QStringLiteral("KELVANTO_SIM_PORT"),
            File(m_shared ? QStringLiteral("ports/shared") : QStringLiteral("ports/run-%1").arg(++m_runs)));
        if (!timeline.isEmpty()) {
            environment.insert(QStringLiteral("LD_LIBRARY_PATH"), QStringLiteral(KELVANTO_TIMELINE_DIR));
            environment.insert(QStringLiteral("KELVANTO_TEST_TIMELINE"), timeline);
        } else if (!env.isEmpty()) {
            environment.insert(QStringLiteral("LD_LIBRARY_PATH"), QStringLiteral(KELVANTO_FAULTY_DIR));
        }
        for (const QString &variable : env)
            environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
        process.setProcessEnvironment(environment);
    }

    static Result Finish(QProcess &process, const QStringList &args)
    {
        Result result;
        result.status = process.exitStatus() == QProcess::CrashExit ? 128 : process.exitCode();
        result.err = QString::fromUtf8(process.readAllStandardError());
        if (args.contains(QStringLiteral("--json")))
            result.json = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
        return result;
    }

    QString File(const QString &name) const { return m_dir.filePath(name); }

    // The runs from now on share one set of simulated ports.
    void SharePorts() { m_shared = true; }

private:
    QTemporaryDir m_dir;
    int m_runs = 0;
    bool m_shared = false;
};

QByteArray Read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What sigrok-cli makes of the file, as the VCD it writes back; empty with
// its complaint in `error` when it does not read it.
Vcd ThroughSigrok(const QString &path, QString &error)
{
    QProcess sigrok;
    sigrok.start(QStringLiteral("sigrok-cli"), {QStringLiteral("-I"), QStringLiteral("vcd"), QStringLiteral("-i"), path,
                                                QStringLiteral("-O"), QStringLiteral("vcd")});
    if (!sigrok.waitForFinished(60000) || sigrok.exitCode() != 0) {
        error = QString::fromUtf8(sigrok.readAllStandardError());
        return {};
    }
    return ParseVcd(sigrok.readAllStandardOutput());
}

// Whether the process has a handler for the signal now.
bool Catches(qint64 pid, int signal)
{
    for (const QByteArray &line : Read(QStringLiteral("/proc/%1/status").arg(pid)).split('\n'))
        if (line.startsWith("SigCgt:"))
            return line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1) & 1;
    return false;
}

// The edges of a wire: (time in ns, new level).
Levels Edges(const Levels &levels)
{
    return levels.mid(1);
}

QString Pin(int pin)
{
    static const QMap<int, QString> names{{10, QStringLiteral("pin10_nAck")},
                                          {11, QStringLiteral("pin11_Busy")},
                                          {12, QStringLiteral("pin12_PaperOut")},
                                          {13, QStringLiteral("pin13_Select")},
                                          {15, QStringLiteral("pin15_nError")}};
    return names.value(pin);
}

// Whether a marked gap covers the time (give or take `slackNs`).
bool InGap(const Vcd &vcd, qint64 ns, qint64 slackNs)
{
    const Levels gap = vcd.wires.value(QStringLiteral("sampling_gap"));
    for (qsizetype i = 0; i < gap.size(); ++i)
        if (gap[i].second) {
            const qint64 end = i + 1 < gap.size() ? gap[i + 1].first : vcd.endNs;
            if (ns >= gap[i].first - slackNs && ns <= end + slackNs)
                return true;
        }
    return false;
}

// Whether the edges sigrok-cli saw are the timeline's, in the same order
// and each the same way; empty when they are.
QString SameEdges(const Vcd &seen, const QList<Change> &timeline)
{
    QList<std::pair<qint64, Change>> edges; // (time, what) over all pins
    for (int pin : kInputs)
        for (const auto &[ns, high] : Edges(seen.wires.value(Pin(pin))))
            edges.append({ns, {0, pin, high}});
    std::stable_sort(edges.begin(), edges.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    if (edges.size() != timeline.size())
        return QStringLiteral("%1 edges, not %2").arg(edges.size()).arg(timeline.size());
    for (qsizetype i = 0; i < edges.size(); ++i)
        if (edges[i].second.pin != timeline[i].pin || edges[i].second.high != timeline[i].high)
            return QStringLiteral("edge %1 is pin %2 going %3")
                .arg(i)
                .arg(edges[i].second.pin)
                .arg(edges[i].second.high);
    return {};
}

// Whether a marked gap ends at the time: what was seen then may have come
// earlier.
bool GapEndsAt(const Vcd &vcd, qint64 ns, qint64 slackNs)
{
    const Levels gap = vcd.wires.value(QStringLiteral("sampling_gap"));
    for (qsizetype i = 1; i < gap.size(); ++i)
        if (!gap[i].second && qAbs(gap[i].first - ns) <= slackNs)
            return true;
    return false;
}

// Whether every edge of the timeline (at `originUs` in the file) is in the
// file at its time, give or take `slackNs` (a step and a look at the clock),
// lies in a marked gap, or comes after the file's end (where the program
// started late, the timeline runs on past it); and whether every edge in the
// file is one of these, or the level found at the end of a gap. Empty when
// so.
QString AtTheirTimes(const Vcd &seen, const QList<Change> &timeline, qint64 originUs, qint64 slackNs)
{
    for (int pin : kInputs) {
        QList<std::pair<qint64, bool>> want;
        for (const Change &change : timeline)
            if (change.pin == pin)
                want.append({(change.us - originUs) * 1000, change.high});
        const Levels got = Edges(seen.wires.value(Pin(pin)));
        qsizetype i = 0, j = 0;
        while (i < want.size() || j < got.size()) {
            if (i < want.size() && j < got.size() && qAbs(got[j].first - want[i].first) <= slackNs
                && got[j].second == want[i].second) {
                ++i, ++j;
            } else if (i < want.size()
                       && (InGap(seen, want[i].first, slackNs) || want[i].first > seen.endNs - slackNs)) {
                ++i; // missed while the program was not reading (the file says so), or after it
            } else if (j < got.size() && InGap(seen, got[j].first, slackNs)) {
                ++j; // found when reading again
            } else {
                // What the file holds, so that a failure on a busy machine
                // can be read from its message alone.
                QString held = QStringLiteral(" (the file's edges of pin %1:").arg(pin);
                for (const auto &[ns, high] : got)
                    held += QStringLiteral(" %1 ns %2").arg(ns).arg(high ? "up" : "down");
                held += QStringLiteral("; gaps:");
                const Levels gaps = seen.wires.value(QStringLiteral("sampling_gap"));
                for (qsizetype g = 0; g < gaps.size(); ++g)
                    if (gaps[g].second)
                        held += QStringLiteral(" %1-%2 ns")
                                    .arg(gaps[g].first)
                                    .arg(g + 1 < gaps.size() ? gaps[g + 1].first : seen.endNs);
                held += QStringLiteral("; origin %1 us, slack %2 ns)").arg(originUs).arg(slackNs);
                return (i < want.size()
                            ? QStringLiteral("pin %1: the edge at %2 ns is not in the file").arg(pin).arg(want[i].first)
                            : QStringLiteral("pin %1: an edge at %2 ns that is no edge of the timeline")
                                  .arg(pin)
                                  .arg(got[j].first))
                       + held;
            }
        }
    }
    return {};
}

// Whether no pin changes inside a marked gap (at its end, the levels found
// then may); empty when none does.
QString NoEdgeInGaps(const Vcd &vcd)
{
    const Levels gap = vcd.wires.value(QStringLiteral("sampling_gap"));
    for (qsizetype i = 0; i < gap.size(); ++i) {
        if (!gap[i].second)
            continue;
        const qint64 end = i + 1 < gap.size() ? gap[i + 1].first : vcd.endNs;
        for (int pin : kInputs)
            for (const auto &[ns, high] : Edges(vcd.wires.value(Pin(pin))))
                if (ns > gap[i].first && ns < end)
                    return QStringLiteral("pin %1 goes %2 at %3 ns, inside the gap from %4 to %5 ns")
                        .arg(pin)
                        .arg(high)
                        .arg(ns)
                        .arg(gap[i].first)
                        .arg(end);
    }
    return {};
}

// How far from its time an edge may be in a file of this run: a pause below
// the gap threshold is no gap, and an edge seen after it is late by it; and a
// step and a look at the clock.
qint64 Slack(const Result &result)
{
    return qRound64(result.json.value("gap_threshold_us").toDouble() * 1000) + 3000;
}

} // namespace

class tst_Record : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        for (const char *tool : {"sigrok-cli", "vcd2fst", "fst2vcd"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QFAIL(qPrintable(QStringLiteral("%1 is not installed: scripts/setup.sh test").arg(tool)));
    }

    // Every file is one that sigrok-cli and GTKWave read whole.
    void consumers_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("timeline");
        QTest::addColumn<int>("wires");
        QTest::newRow("a quiet port: no edges") << QStringList{"--for", "50ms"} << QString() << 6;
        QTest::newRow("a quiet port, all 17 pins") << QStringList{"--for", "50ms", "--all"} << QString() << 18;
        QTest::newRow("the timeline") << QStringList{"--for", "80ms"} << Timeline(kTimeline) << 6;
        QTest::newRow("the timeline, all 17 pins")
            << QStringList{"--for", "80ms", "--all"} << Timeline(kTimeline) << 18;
    }
    void consumers()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, timeline);
        QFETCH(int, wires);
        Runner runner;
        const QString path = runner.File(QStringLiteral("rec.vcd"));
        const Result result = runner.Run(QStringList{"--json", "record", "-o", path} + options, timeline);
        QCOMPARE(result.status, 0);
        QCOMPARE(result.json.value("ended_by").toString(), QStringLiteral("duration"));

        const Vcd own = ParseVcd(Read(path));
        QVERIFY2(own.problem.isEmpty(), qPrintable(own.problem));
        QVERIFY(own.unitNs == 100 || own.unitNs == 1000);
        QCOMPARE(own.wires.size(), wires);
        QVERIFY(own.wires.contains(QStringLiteral("sampling_gap")));

        QString error;
        const Vcd seen = ThroughSigrok(path, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(seen.wires.keys(), own.wires.keys());
        for (auto it = own.wires.cbegin(); it != own.wires.cend(); ++it) {
            QCOMPARE(seen.wires.value(it.key()), it.value());
            if (timeline.isEmpty() && it.key() != u"sampling_gap")
                QCOMPARE(it->size(), 1); // the first level, and no edge
        }

        // GTKWave's save file beside it opens this file, with every wire.
        QCOMPARE(result.json.value("gtkwave_save_file").toString(), runner.File(QStringLiteral("rec.gtkw")));
        const QList<QByteArray> save = Read(runner.File(QStringLiteral("rec.gtkw"))).split('\n');
        QVERIFY(save.contains("[dumpfile] \"" + QFileInfo(path).canonicalFilePath().toUtf8() + '"'));
        QStringList shown;
        for (const QByteArray &line : save)
            if (line.startsWith("parport."))
                shown.append(QString::fromUtf8(line.mid(8)));
        QCOMPARE(shown.size(), wires);
        for (const QString &wire : shown)
            QVERIFY2(own.wires.contains(wire), qPrintable(wire));
        QVERIFY(Read(path).contains("$scope module parport $end"));

        const QString fst = runner.File(QStringLiteral("rec.fst"));
        QCOMPARE(QProcess::execute(QStringLiteral("vcd2fst"), {path, fst}), 0);
        QProcess back;
        back.start(QStringLiteral("fst2vcd"), {fst});
        QVERIFY(back.waitForFinished(60000));
        const Vcd gtkwave = ParseVcd(back.readAllStandardOutput());
        QCOMPARE(gtkwave.wires.size(), wires);
    }

    // The edges sigrok-cli reports are the timeline's, one for one, even a
    // pulse one read wide (far shorter than a step of the file). Here the
    // timeline counts reads, so no edge can pass unseen.
    void edgesAreTheTimelines_data()
    {
        QTest::addColumn<QStringList>("env");
        QTest::newRow("a library that cannot tell whether the port is there") << QStringList();
        // Its samples that look like a gone port's (F8h when pin 12 rises)
        // are held back until the library would have noticed, then written.
        QTest::newRow("a library that tells the port is there")
            << QStringList{QStringLiteral("KELVANTO_TEST_TIMELINE_GONE=999999999999:999999999999:999999999999")};
    }
    void edgesAreTheTimelines()
    {
        QFETCH(QStringList, env);
        QList<Change> byReads;
        for (const Change &change : kTimeline)
            byReads.append({change.us * 1000, change.pin, change.high});
        byReads.append({byReads.last().us + 1, 13, true}); // one read wide
        Runner runner;
        const QString path = runner.File(QStringLiteral("rec.vcd"));
        const Result result = runner.Run({"--json", "record", "-o", path, "--edges", QString::number(byReads.size())},
                                         Timeline(byReads), QStringList{"KELVANTO_TEST_TIMELINE_CLOCK=reads"} + env);
        QCOMPARE(result.status, 0);
        QString error;
        const Vcd seen = ThroughSigrok(path, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QString difference = SameEdges(seen, byReads);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        const QJsonObject edges = result.json.value("edges").toObject();
        for (int pin : kInputs)
            QCOMPARE(edges.value(Pin(pin)).toInt(), int(Edges(seen.wires.value(Pin(pin))).size()));
    }

    // In real time, every edge is in the file at its time, or in a gap that
    // the file marks: the program may be descheduled, but never silently.
    // The trigger on the timeline's first edge puts its time in the file.
    void edgesAtTheirTimes()
    {
        for (int attempt = 1;; ++attempt) {
            Runner runner;
            const QString path = runner.File(QStringLiteral("rec.vcd"));
            // Over and over, as a line that goes on changing would. Every
            // pause marked: an unmarked one may hide the pulses of 40 and 5 us.
            const Result result =
                runner.Run({"--json", "record", "-o", path, "--trigger", "12:rise", "--pre", "5ms", "--for", "35ms",
                            "--gap", "1us"},
                           Timeline(kTimeline), {QStringLiteral("KELVANTO_TEST_TIMELINE_REPEAT=50000")});
            QCOMPARE(result.status, 0);
            QVERIFY(result.json.value("triggered").toBool());
            QString error;
            const Vcd seen = ThroughSigrok(path, error);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            const Levels rise = Edges(seen.wires.value(Pin(12)));
            QVERIFY(!rise.isEmpty());
            const qint64 slackNs = Slack(result);
            if (GapEndsAt(seen, rise.first().first, slackNs) && attempt < 20) {
                qInfo("attempt %d: the trigger's edge fell in a gap", attempt);
                continue; // the trigger came late: the file's times are not the timeline's
            }
            const qint64 originUs = kTimeline.first().us - rise.first().first / 1000;
            const QString difference = AtTheirTimes(seen, kTimeline, originUs, slackNs);
            QVERIFY2(difference.isEmpty(), qPrintable(difference));
            qInfo("%d gaps, the longest %.0f us", result.json.value("gaps").toInt(),
                  result.json.value("longest_gap_us").toDouble());
            return;
        }
    }

    // A pause right after a read, before the loop looks at the clock: Busy
    // rises in it. The gap ends with the levels of a read made after the
    // pause, so the rise is at the gap's end (the level found then), not a
    // look later outside the gap, where the file would claim it came.
    // Slow reads make every read the last before a look.
    void edgeInAPauseAfterARead()
    {
        Runner runner;
        const QString path = runner.File(QStringLiteral("rec.vcd"));
        const Result result =
            runner.Run({"--json", "record", "-o", path, "--for", "200ms", "--gap", "100us"},
                       Timeline({{100000, 11, true}}), {QStringLiteral("KELVANTO_TEST_TIMELINE_SLOW=20:99950:500")});
        QCOMPARE(result.status, 0);
        QVERIFY(result.json.value("longest_gap_us").toDouble() >= 400);
        const Vcd own = ParseVcd(Read(path));
        QVERIFY2(own.problem.isEmpty(), qPrintable(own.problem));
        const Levels busy = Edges(own.wires.value(Pin(11)));
        QCOMPARE(busy.size(), 1);
        QVERIFY2(InGap(own, busy.first().first, 0),
                 qPrintable(QStringLiteral("Busy rose at %1 ns, outside every gap").arg(busy.first().first)));
    }

    // A port that goes away (its card pulled, its driver unbound) reads 00h
    // until the library notices, FFh after: a gap in the file from when it
    // may have gone to when it is back, counted as the port's, with none of
    // those readings as edges. The times are the timeline's, in us: the port
    // goes, the library notices, it is back.
    void portGoesAway_data()
    {
        QTest::addColumn<QString>("gone");
        QTest::addColumn<QList<qint64>>("inGap"); // times the gap covers, clear of the file's timing
        QTest::addColumn<qint64>("goneUs");       // at least
        QTest::addColumn<QList<bool>>("last");    // pins 10, 11, 12, 13 and 15 at the end of the file
        const QList<bool> back{false, true, false, true, false}, before{true, true, false, true, true};
        QTest::newRow("gone, noticed, back")
            << "100000:250000:400000" << QList<qint64>{105000, 200000, 300000, 395000} << qint64(150000) << back;
        QTest::newRow("noticed only 240 ms later")
            << "100000:340000:400000" << QList<qint64>{105000, 200000, 395000} << qint64(60000) << back;
        QTest::newRow("gone and back between two looks at the library")
            << "100000:103000:103000" << QList<qint64>{101500} << qint64(0) << back;
        QTest::newRow("gone for good") << "100000:250000:999999999" << QList<qint64>{105000, 300000, 540000}
                                       << qint64(400000) << before;
    }
    void portGoesAway()
    {
        QFETCH(QString, gone);
        QFETCH(QList<qint64>, inGap);
        QFETCH(qint64, goneUs);
        QFETCH(QList<bool>, last);
        // Busy rises before, nAck falls while the port is gone, nError
        // falls once it is back; no level that a gone port reads.
        const QList<Change> changes{{50000, 11, true}, {200000, 10, false}, {450000, 15, false}};
        for (int attempt = 1;; ++attempt) {
            Runner runner;
            const QString path = runner.File(QStringLiteral("rec.vcd"));
            const Result result = runner.Run({"--json", "record", "-o", path, "--for", "550ms"}, Timeline(changes),
                                             {QStringLiteral("KELVANTO_TEST_TIMELINE_GONE=") + gone});
            QCOMPARE(result.status, 0);
            QCOMPARE(result.json.value("port_gone").toInt(), 1);
            QVERIFY(result.json.value("gaps").toInt() >= 1);
            QVERIFY(result.json.value("port_gone_s").toDouble() * 1e6 >= double(goneUs));
            const Vcd own = ParseVcd(Read(path));
            QVERIFY2(own.problem.isEmpty(), qPrintable(own.problem));
            QString error;
            const Vcd seen = ThroughSigrok(path, error);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            const QString inside = NoEdgeInGaps(seen);
            QVERIFY2(inside.isEmpty(), qPrintable(inside));
            // Each pin changes once at most in the timeline: the file has
            // that change or none, and never what the port read while gone.
            // None only where a gap hides the change (below): a pause over
            // Busy's rise that lasts until the port is gone for good leaves
            // Busy low to the end.
            const QList<bool> first{true, false, false, true, true};
            for (int i = 0; i < 5; ++i) {
                const Levels edges = Edges(seen.wires.value(Pin(kInputs[i])));
                QVERIFY2(edges.size() <= qsizetype(last[i] != first[i]), qPrintable(Pin(kInputs[i])));
                if (!edges.isEmpty())
                    QCOMPARE(edges.first().second, last[i]);
            }

            // The timeline starts with the file's first sample: its times are
            // the file's, unless the program paused right there (the file
            // then begins in a gap). Busy's rise gives them then, unless it
            // too was seen only after a pause.
            const Levels busy = Edges(seen.wires.value(Pin(11)));
            const qint64 slackNs = Slack(result);
            qint64 originUs = 0;
            if (InGap(seen, 0, slackNs)) {
                if ((busy.isEmpty() || GapEndsAt(seen, busy.first().first, slackNs)) && attempt < 20) {
                    qInfo("attempt %d: the file began in a gap and Busy's rise fell in one", attempt);
                    continue;
                }
                QVERIFY(!busy.isEmpty());
                originUs = changes.first().us - busy.first().first / 1000;
            }
            const QString difference = AtTheirTimes(seen, changes, originUs, slackNs);
            QVERIFY2(difference.isEmpty(), qPrintable(difference));
            // A time past the file's end (the timeline started late) is
            // looked for at the end: a port gone for good is gone there.
            for (qint64 us : inGap)
                QVERIFY2(InGap(seen, std::min((us - originUs) * 1000, seen.endNs), 0), qPrintable(QString::number(us)));
            return;
        }
    }

    // --edges N writes N edges: not one more when samples were held back
    // (the hold of 4,096 filled), nor when pins change in the same read as
    // the last one. The timeline counts reads.
    void edgesExactly_data()
    {
        QTest::addColumn<QString>("timeline");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("env");
        QTest::addColumn<int>("pin"); // with an edge in the file, or 0
        const QStringList watched{QStringLiteral("KELVANTO_TEST_TIMELINE_GONE=999999999999:999999999999:999999999999"),
                                  QStringLiteral("KELVANTO_TEST_TIMELINE_REPEAT=8")};
        // One edge at every read, through eight levels: the first change is
        // to F8h, a gone port's reading, and from there every sample is held
        // back until the hold is full.
        for (const char *edges : {"3", "4", "5"})
            QTest::addRow("held back until the hold filled, --edges %s", edges)
                << "0:78,1:f8,2:d8,3:58,4:48,5:40,6:60,7:70" << QStringList{"--edges", edges} << watched << 11;
        const QString together = Timeline({{1000, 10, false}, {2000, 12, true}, {2000, 13, false}});
        QTest::newRow("two pins in the read of the last edge")
            << together << QStringList{"--edges", "2"} << QStringList() << 10;
        QTest::newRow("the trigger's pin and another in its read, one edge")
            << together << QStringList{"--trigger", "13:fall", "--edges", "1"} << QStringList() << 13;
    }
    void edgesExactly()
    {
        QFETCH(QString, timeline);
        QFETCH(QStringList, options);
        QFETCH(QStringList, env);
        QFETCH(int, pin);
        Runner runner;
        const QString path = runner.File(QStringLiteral("rec.vcd"));
        const Result result = runner.Run(QStringList{"--json", "record", "-o", path} + options, timeline,
                                         QStringList{"KELVANTO_TEST_TIMELINE_CLOCK=reads"} + env);
        QCOMPARE(result.status, 0);
        QCOMPARE(result.json.value("ended_by").toString(), QStringLiteral("edges"));
        const Vcd own = ParseVcd(Read(path));
        QVERIFY2(own.problem.isEmpty(), qPrintable(own.problem));
        qsizetype edges = 0;
        for (int input : kInputs)
            edges += Edges(own.wires.value(Pin(input))).size();
        QCOMPARE(edges, options.last().toLongLong());
        QVERIFY(!Edges(own.wires.value(Pin(pin))).isEmpty());
    }

    // A wire that changes at every read, faster than the file's step: the
    // file's time keeps to the clock, with the changes it cannot show in
    // gaps, and --for holds. A run that the machine slowed below a change a
    // step, or whose measured pace (and so its threshold) a busy moment
    // stretched, may end before the file runs a threshold ahead: it is run
    // again, a few times at most.
    void fasterThanAStep()
    {
        bool outpaced = false; // a run read faster than the file's steps
        for (int attempt = 1;; ++attempt) {
            Runner runner;
            const QString path = runner.File(QStringLiteral("rec.vcd"));
            const Result result = runner.Run({"--json", "record", "-o", path, "--for", "10ms"}, "0:f8,1:78",
                                             {"KELVANTO_TEST_TIMELINE_CLOCK=reads", "KELVANTO_TEST_TIMELINE_REPEAT=2"});
            QCOMPARE(result.status, 0);
            const Vcd own = ParseVcd(Read(path));
            QVERIFY2(own.problem.isEmpty(), qPrintable(own.problem));
            const qint64 lateNs = qRound64(result.json.value("gap_threshold_us").toDouble() * 1000) + 2 * own.unitNs;
            QVERIFY2(own.endNs <= 10'000'000 + lateNs, qPrintable(QString::number(own.endNs)));
            QVERIFY(Edges(own.wires.value(Pin(11))).size() > 10);
            outpaced |= result.json.value("reads_per_second").toDouble() * own.unitNs > 1e9;
            if (result.json.value("gaps").toInt() == 0 && attempt < 5) {
                qInfo("attempt %d: %.0f reads a second, threshold %.1f us: no gap yet", attempt,
                      result.json.value("reads_per_second").toDouble(),
                      result.json.value("gap_threshold_us").toDouble());
                continue;
            }
            // A build whose reads are slower than a step (with the address
            // sanitizer, on a busy machine) never changes faster than one.
            if (result.json.value("gaps").toInt() == 0 && !outpaced)
                QSKIP("every run read slower than a step of its file: no change came faster than one");
            QVERIFY(result.json.value("gaps").toInt() >= 1);
            return;
        }
    }

    // Every pause between two reads is counted; only those of --gap or
    // longer are marked in the file. A stall of 500 us after a read.
    void pausesAndGaps_data()
    {
        QTest::addColumn<QString>("gap");
        QTest::addColumn<qint64>("gapNs");
        QTest::addColumn<bool>("marked");
        QTest::newRow("a gap from 100us: marked") << "100us" << qint64(100'000) << true;
        QTest::newRow("a gap from 50ms: only counted") << "50ms" << qint64(50'000'000) << false;
    }
    void pausesAndGaps()
    {
        QFETCH(QString, gap);
        QFETCH(qint64, gapNs);
        QFETCH(bool, marked);
        Runner runner;
        const QString path = runner.File(QStringLiteral("rec.vcd"));
        const Result result =
            runner.Run({"--json", "record", "-o", path, "--for", "200ms", "--gap", gap}, Timeline({{100000, 11, true}}),
                       {QStringLiteral("KELVANTO_TEST_TIMELINE_SLOW=1:99950:500")});
        QCOMPARE(result.status, 0);
        QVERIFY(result.json.value("pauses").toInt() >= 1);
        QVERIFY(result.json.value("longest_pause_us").toDouble() >= 400);
        const qint64 thresholdNs = qRound64(result.json.value("gap_threshold_us").toDouble() * 1000);
        QVERIFY(thresholdNs >= gapNs);
        const Vcd own = ParseVcd(Read(path));
        QVERIFY2(own.problem.isEmpty(), qPrintable(own.problem));
        const Levels gaps = own.wires.value(QStringLiteral("sampling_gap"));
        qint64 longest = 0;
        for (qsizetype i = 0; i < gaps.size(); ++i)
            if (gaps[i].second) {
                const bool ended = i + 1 < gaps.size();
                const qint64 ns = (ended ? gaps[i + 1].first : own.endNs) - gaps[i].first;
                // A pause that the end of --for cut short leaves a shorter
                // gap at the end of the file.
                QVERIFY2(!ended || ns + own.unitNs >= thresholdNs, qPrintable(QString::number(ns)));
                longest = std::max(longest, ns);
            }
        if (marked)
            QVERIFY(longest >= 400'000);
    }

    // With standard input, output or error closed, the file still gets a
    // number of its own: an old file is emptied and holds the VCD alone,
    // not the JSON document too.
    void closedStandardFiles_data()
    {
        QTest::addColumn<QString>("closed");
        QTest::newRow("standard output") << "1>&-";
        QTest::newRow("standard input and output") << "0<&- 1>&-";
        QTest::newRow("all three") << "0<&- 1>&- 2>&-";
    }
    void closedStandardFiles()
    {
        QFETCH(QString, closed);
        Runner runner;
        const QString path = runner.File(QStringLiteral("old.vcd"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(300'000, 'x'));
        }
        QProcess process;
        runner.Prepare(process, {});
        process.start(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$@\" ") + closed,
                       QStringLiteral(KELVANTO_CHECK_SIM), "--json", "record", "-o", path, "--for", "5ms"});
        QVERIFY(Runner::WaitToEnd(process));
        QCOMPARE(process.exitCode(), 0);
        const QByteArray written = Read(path);
        QVERIFY(written.startsWith("$date"));
        QVERIFY(!written.contains("exit_status") && !written.contains('x'));
        const Vcd own = ParseVcd(written);
        QVERIFY2(own.problem.isEmpty(), qPrintable(own.problem));
    }

    // The progress line is for a terminal: none in a pipe, as here.
    void noProgressOffATerminal()
    {
        Runner runner;
        const Result result =
            runner.Run({"record", "-o", runner.File(QStringLiteral("rec.vcd")), "--for", "700ms"}, QString());
        QCOMPARE(result.status, 0);
        QVERIFY2(!result.err.contains(u'\r') && !result.err.contains(u'\x1b') && !result.err.contains("recording "),
                 qPrintable(result.err));
        QVERIFY(result.err.contains(QStringLiteral("gtkwave ") + runner.File(QStringLiteral("rec.gtkw"))));
    }

    // The trigger starts the file with what came just before it.
    void trigger()
    {
        Runner runner;
        const QString path = runner.File(QStringLiteral("rec.vcd"));
        const Result result =
            runner.Run({"--json", "record", "-o", path, "--trigger", "11:rise", "--pre", "2ms", "--for", "5ms"},
                       Timeline(kTimeline));
        QCOMPARE(result.status, 0);
        QVERIFY(result.json.value("triggered").toBool());
        QString error;
        const Vcd seen = ThroughSigrok(path, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const Levels busy = Edges(seen.wires.value(Pin(11)));
        QVERIFY(!busy.isEmpty());
        QVERIFY2(qAbs(busy.first().first - 2'000'000) <= 1000, qPrintable(QString::number(busy.first().first)));
        QVERIFY(busy.first().second);
        QVERIFY(Edges(seen.wires.value(Pin(10))).isEmpty()); // 8 ms before: outside the window
        QVERIFY(qAbs(seen.endNs - 7'000'000) <= 1000);
    }

    // However it ends, the file is complete, and the command ends with 0.
    void endings_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("endedBy");
        QTest::newRow("--for") << QStringList{"--for", "30ms"} << 0 << "duration";
        QTest::newRow("--edges 3") << QStringList{"--edges", "3"} << 0 << "edges";
        QTest::newRow("Ctrl+C") << QStringList() << SIGINT << "SIGINT";
        QTest::newRow("SIGTERM") << QStringList() << SIGTERM << "SIGTERM";
        QTest::newRow("SIGHUP") << QStringList() << SIGHUP << "SIGHUP";
        QTest::newRow("Ctrl+C before the trigger came")
            << QStringList{"--trigger", "13:fall", "--pre", "1ms"} << SIGINT << "SIGINT";
    }
    void endings()
    {
        QFETCH(QStringList, options);
        QFETCH(int, signal);
        QFETCH(QString, endedBy);
        Runner runner;
        const QString path = runner.File(QStringLiteral("rec.vcd"));
        const QStringList args = QStringList{"--json", "record", "-o", path} + options;
        QProcess process;
        // A pulse on pin 10 every millisecond, for as long as it takes.
        runner.Prepare(process, Timeline({{500, 10, false}, {600, 10, true}}),
                       {QStringLiteral("KELVANTO_TEST_TIMELINE_REPEAT=1000")});
        process.start(QStringLiteral(KELVANTO_CHECK_SIM), args);
        QVERIFY(process.waitForStarted());
        if (signal) {
            // Recording: the file has begun, or, before a trigger, the
            // signal is caught.
            QTRY_VERIFY_WITH_TIMEOUT(
                Read(path).contains("$dumpvars")
                    || (options.contains(QStringLiteral("--trigger")) && Catches(process.processId(), signal)),
                20000);
            ::kill(pid_t(process.processId()), signal);
        }
        QVERIFY(Runner::WaitToEnd(process));
        const Result result = Runner::Finish(process, args);
        QCOMPARE(result.status, 0);
        QCOMPARE(result.json.value("ended_by").toString(), endedBy);
        const Vcd own = ParseVcd(Read(path));
        QVERIFY2(own.problem.isEmpty(), qPrintable(own.problem));
        QString error;
        ThroughSigrok(path, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        if (endedBy == u"edges")
            QCOMPARE(Edges(own.wires.value(Pin(10))).size(), 3);
        if (options.contains(QStringLiteral("--trigger"))) { // the file holds at most the last millisecond
            QCOMPARE(result.json.value("triggered").toBool(), false);
            QVERIFY(own.endNs > 0 && own.endNs <= 1'001'000);
        }
    }

    // A recording of the simulated port has the edges that other programs
    // make on it: pulses on pin 16, each a process of its own, for as long
    // as the recording runs, reach pin 10 through the plug. It ends after
    // ten edges, which only the pulses can make.
    void edgesOfAnotherProgram()
    {
        Runner runner;
        const QString path = runner.File(QStringLiteral("rec.vcd"));
        runner.SharePorts();
        const QStringList args{"--json", "record", "-o", path, "--edges", "10"};
        QProcess record;
        runner.Prepare(record, {});
        record.start(QStringLiteral(KELVANTO_CHECK_SIM), args);
        QVERIFY(record.waitForStarted());
        // Any width will do: a loaded machine stretches it.
        const QStringList pulse{"pulse", "pin=16", "2ms", "--tolerance", "600s"};
        int pulses = 0;
        for (; pulses < 500 && !record.waitForFinished(0); ++pulses)
            QCOMPARE(runner.Run(pulse).status, 0);
        QVERIFY2(record.state() == QProcess::NotRunning || record.waitForFinished(60000),
                 "the recording saw no pulse of the other program");
        const Result result = Runner::Finish(record, args);
        QCOMPARE(result.status, 0);
        QCOMPARE(result.json.value("ended_by").toString(), QStringLiteral("edges"));
        QString error;
        const Vcd seen = ThroughSigrok(path, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const Levels edges = Edges(seen.wires.value(Pin(10)));
        QCOMPARE(edges.size(), 10);
        for (qsizetype i = 1; i < edges.size(); ++i)
            QVERIFY(edges[i].second != edges[i - 1].second); // falls and rises in turn
        for (int pin : {11, 12, 13, 15})
            QCOMPARE(Edges(seen.wires.value(Pin(pin))).size(), 0);
    }

    // Refused before anything is read: the file is left as it was.
    void refused_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("faulty");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said");
        const QStringList none;
        QTest::newRow("no file") << QStringList{"record", "--for", "1s"} << none << 64 << "needs -o FILE";
        QTest::newRow("a bare number for a duration")
            << QStringList{"record", "-o", "F", "--for", "5"} << none << 64 << "not a duration: 5";
        QTest::newRow("no edges") << QStringList{"record", "-o", "F", "--edges", "0"} << none << 64 << "1 or more";
        QTest::newRow("a trigger on a ground pin")
            << QStringList{"record", "-o", "F", "--trigger", "20:rise"} << none << 64 << "pin 20 is a ground pin";
        QTest::newRow("a trigger on an output, without --all")
            << QStringList{"record", "-o", "F", "--trigger", "2:fall"} << none << 64 << "only with --all";
        QTest::newRow("a trigger without its edge")
            << QStringList{"record", "-o", "F", "--trigger", "10"} << none << 64 << "not a trigger";
        QTest::newRow("--pre alone") << QStringList{"record", "-o", "F", "--pre", "1ms"} << none << 64
                                     << "--pre goes with --trigger";
        QTest::newRow("the file and JSON both on standard output")
            << QStringList{"--json", "record", "-o", "-"} << none << 64 << "both write to standard output";
        QTest::newRow("two addresses") << QStringList{"record", "378", "278", "-o", "F"} << none << 64 << "one address";
        // The test library raises SIGTERM at the first port call: a program
        // that touched the port would end by it.
        QTest::newRow("an unwritable file")
            << QStringList{"record", "-o", "/nonexistent/rec.vcd"} << QStringList{"KELVANTO_TEST_SIGNAL=15:1"} << 73
            << "cannot write /nonexistent/rec.vcd";
        QTest::newRow("a held port") << QStringList{"record", "-o", "F", "--for", "1s"}
                                     << QStringList{"KELVANTO_TEST_HELD=ppdev0"} << 2
                                     << "in use by another program: ppdev0";
        QTest::newRow("no port there") << QStringList{"record", "3F0", "-o", "F", "--for", "1s"} << none << 2
                                       << "There is no parallel port at 3F0h";
    }
    void refused()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, faulty);
        QFETCH(int, status);
        QFETCH(QString, said);
        Runner runner;
        const QString path = runner.File(QStringLiteral("kept.vcd"));
        const QString fresh = runner.File(QStringLiteral("fresh.vcd"));
        const auto to = [&args](const QString &file) {
            QStringList run = args;
            run.replaceInStrings(QRegularExpression(QStringLiteral("^F$")), file);
            return run;
        };
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("an earlier recording\n");
        }
        for (const QStringList &run : {to(path), to(fresh)}) {
            const Result result = runner.Run(run, {}, faulty);
            QCOMPARE(result.status, status);
            QVERIFY2(result.err.contains(said), qPrintable(result.err));
        }
        QCOMPARE(Read(path), QByteArray("an earlier recording\n"));
        QVERIFY(!QFile::exists(fresh));
    }
};

QTEST_GUILESS_MAIN(tst_Record)
#include "tst_record.moc"

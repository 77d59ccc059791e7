// record's three parts, each alone: the sampler over a scripted port and
// clock, the filter between scripted samples and a sink that logs, and the
// writer into a memory file. Times are the script's, never the machine's.
#include "RecordFilter.h"
#include "RecordSampler.h"
#include "RecordWriter.h"

#include <QTest>

#include <sys/mman.h>
#include <unistd.h>

using namespace kelvanto::check;

namespace {

// A port whose samples and clock follow a script: "78 78 j50000 08" reads
// 78h, 78h, then (after the clock jumped 50 us) 08h, and 08h from then on.
// Each read takes 100 ns of the clock; a look at the clock takes none.
struct Script
{
    std::vector<std::pair<int64_t, uint32_t>> reads; // jump before the read, value
    size_t next = 0;
    int64_t clock = 0;
};

struct FakeSource
{
    Script *script;

    uint32_t Sample() const
    {
        Script &s = *script;
        const auto &[jump, value] = s.reads[std::min(s.next, s.reads.size() - 1)];
        s.clock += (s.next < s.reads.size() ? jump : 0) + 100;
        ++s.next;
        return value;
    }
    int64_t Now() const { return script->clock; }
    static constexpr bool LikeGone(uint32_t raw) { return PortSource<false>::LikeGone(raw); }
};

Script ParseScript(const QString &text)
{
    Script script;
    int64_t jump = 0;
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts)) {
        if (word.startsWith(u'j')) {
            jump = word.mid(1).toLongLong();
            continue;
        }
        script.reads.emplace_back(jump, word.toUInt(nullptr, 16));
        jump = 0;
    }
    return script;
}

QString LookText(const Look &look)
{
    QString text =
        QStringLiteral("t=%1 before=%2 raw=%3").arg(look.t).arg(look.before).arg(uint(look.raw), 2, 16, QChar(u'0'));
    if (look.changed)
        text += QStringLiteral(" changed");
    if (look.likeGone)
        text += QStringLiteral(" like-gone");
    if (look.gap)
        text += QStringLiteral(" gap");
    return text;
}

// Each word of a script, "<kind><t>[:<more>:...]", as kind, t and the
// parts after t.
template <typename F>
void Play(const QString &script, F f)
{
    for (const QString &word : script.split(u' ', Qt::SkipEmptyParts)) {
        const QStringList parts = word.mid(1).split(u':');
        f(word[0].toLatin1(), int64_t(parts[0].toLongLong()), parts.mid(1));
    }
}

// What the filter passes on: "B<t0>:<levels> C<t>:<levels> ...", levels in hex.
class LogSink final : public LevelsSink
{
public:
    void Begin(int64_t t0, uint32_t levels) override { Add(u'B', t0, levels); }
    void Change(int64_t t, uint32_t levels) override { Add(u'C', t, levels); }
    QStringList log;

private:
    void Add(QChar kind, int64_t t, uint32_t levels)
    {
        log << kind + QString::number(t) + u':' + QString::number(levels, 16);
    }
};

// The filter's and the writer's wires: pins a (bit 0) and b (bit 1), the gap
// bit 2.
constexpr uint32_t kGapBit = 4;

} // namespace

class TestRecordParts : public QObject
{
    Q_OBJECT

private slots:
    // Each call of Next until the script's port stops changing, with the
    // reads, pauses and gaps the sampler counted. The pace looks at the
    // clock after every read (or every fourth), counts a pause over 10 us and
    // marks one over the gap setting.
    void sampler_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("readsPerCheck");
        QTest::addColumn<qint64>("gapNs");
        QTest::addColumn<QStringList>("looks");
        QTest::addColumn<QString>("counts");
        const auto row = [](const char *tag, const char *script, int readsPerCheck, qint64 gapNs,
                            const QStringList &looks, const char *counts) {
            QTest::newRow(tag) << QString::fromLatin1(script) << readsPerCheck << gapNs << looks
                               << QString::fromLatin1(counts);
        };
        row("a change, timed by the look after its read", "78 78 78 70 70", 1, 0,
            {QStringLiteral("t=400 before=300 raw=70 changed")}, "reads=4 pauses=0");
        row("a change between two looks ends the reads at once", "78 78 70 70 70", 4, 0,
            {QStringLiteral("t=300 before=0 raw=70 changed")}, "reads=3 pauses=0");
        // An edge in a pause after the last read is seen by a read after
        // the pause, and timed there, not a look later.
        row("a pause after the last read: read again, the change at the gap's end", "78 78 j50000 78 70", 1, 0,
            {QStringLiteral("t=50400 before=200 raw=70 changed gap")}, "reads=4 pauses=1");
        row("a pause with no change: a gap with the same levels", "78 78 j50000 78 78", 1, 0,
            {QStringLiteral("t=50400 before=200 raw=78 gap")}, "reads=4 pauses=1");
        row("a pause shorter than --gap: counted, not marked", "78 78 j50000 78 70", 1, 100000,
            {QStringLiteral("t=50400 before=200 raw=70 changed")}, "reads=4 pauses=1");
        // A port that went away reads 00h through ppdev, then FFh from the
        // library: the filter holds these back, the others it passes on.
        row("the port goes away: 00h, then all lines high, like a gone port's", "78 00 F8 08", 1, 0,
            {QStringLiteral("t=200 before=0 raw=00 changed like-gone"),
             QStringLiteral("t=300 before=200 raw=f8 changed like-gone"),
             QStringLiteral("t=400 before=300 raw=08 changed")},
            "reads=4 pauses=0");
    }
    void sampler()
    {
        QFETCH(QString, script);
        QFETCH(int, readsPerCheck);
        QFETCH(qint64, gapNs);
        QFETCH(QString, counts);
        Script port = ParseScript(script);
        Pace pace;
        pace.readsPerCheck = uint32_t(readsPerCheck);
        Sampler<FakeSource> sampler(FakeSource{&port}, pace, gapNs);
        const volatile std::sig_atomic_t stop = 0;
        QCOMPARE(LookText(sampler.Start()), QStringLiteral("t=0 before=0 raw=78"));
        QStringList looks;
        QString counted;
        // The script's last read repeats: past it, only `due` ends a look.
        const int64_t due = int64_t(port.reads.size() + 1) * 100 + 100'000;
        for (Look look = sampler.Next(due, stop); look.t < due; look = sampler.Next(due, stop)) {
            looks << LookText(look);
            counted = QStringLiteral("reads=%1 pauses=%2").arg(sampler.Reads()).arg(sampler.Pauses());
        }
        QTEST(looks, "looks");
        QCOMPARE(counted, counts);
    }

    // What the sampler reads of a gone port, by its registers (Status alone,
    // or all three with --all): only all-zero or all-one lines.
    void likeGone_data()
    {
        QTest::addColumn<bool>("all");
        QTest::addColumn<uint>("raw");
        QTest::addColumn<bool>("likeGone");
        QTest::newRow("Status 00h") << false << 0x00u << true;
        QTest::newRow("Status F8h: every line high") << false << 0xF8u << true;
        QTest::newRow("Status 08h") << false << 0x08u << false;
        QTest::newRow("all: every register 00h") << true << 0x00u << true;
        QTest::newRow("all: every line high") << true << 0x0FFFF8u << true;
        QTest::newRow("all: Status high, Data low") << true << 0x0F00F8u << false;
        QTest::newRow("all: a Command bit low") << true << 0x07FFF8u << false;
    }
    void likeGone()
    {
        QFETCH(bool, all);
        QFETCH(uint, raw);
        QTEST(all ? PortSource<true>::LikeGone(raw) : PortSource<false>::LikeGone(raw), "likeGone");
    }

    // Scripted samples in, the sink's log out. The filter starts at 0 with
    // levels 0 (or as `start` says), on a library that tells where its port
    // is; a trigger is on pin b. Script words:
    //   s<t>:<levels>[g]   a sample at t (read after a look at t - 10); g: like a gone port's
    //   p<t>               the reads paused from t on
    //   y<t>               the levels hold still at t
    //   t<t>:here|gone|none[:<levels>]   the library's word at t (none: it tells
    //                      nothing); a port back is read afresh as <levels>
    //   |                  a mark in the log, with "ask" while the filter asks
    //   e<t>               the recording ends at t
    // The log ends with "edges@<t>" once --edges was reached.
    void filter_data()
    {
        QTest::addColumn<QString>("options");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("log");
        const auto row = [](const char *tag, const char *options, const char *script, const char *log) {
            QTest::newRow(tag) << QString::fromLatin1(options) << QString::fromLatin1(script)
                               << QString::fromLatin1(log);
        };
        row("changes pass on at their times, repeats do not", "", "s100:1 s200:1 s300:3 e400", "B0:0 C100:1 C300:3");
        row("a pause is a gap from the last look; the levels are kept across it", "", "s100:1 p200 y900 s950:0 e1000",
            "B0:0 C100:1 C200:5 C900:1 C950:0");
        row("a change in a pause shows at the gap's end", "", "s100:1 p200 s900:2 e1000", "B0:0 C100:1 C200:5 C900:2");
        row("a sample like a gone port's is held until the library has had time to tell", "start=3",
            "s100:0g | t200:here | t1000000200:here | e1000000300", "B0:3 |ask |ask C100:0 |");
        row("a library that tells nothing lets the held samples go at once", "start=3",
            "s100:0g s150:1 | t200:none | s300:0g | e400", "B0:3 |ask C100:0 C150:1 | C300:0 |");
        // The gap begins at the last look before the first sample like a
        // gone port's: what came after it was the gone port's.
        row("gone: the held samples dropped, a gap, and the levels it comes back with", "start=3",
            "s100:0g s150:3 t300:gone | s400:1 t500:here:2 | s600:3 e700", "B0:3 C90:7 |ask C500:2 | C600:3");
        row("the levels of a port that is back are no edge for --edges", "start=3 edges=1",
            "s100:0g t300:gone t500:here:0 s600:1 s700:3 e800", "B0:3 C90:7 C500:0 C600:1 edges@600");
        row("--edges: of pins that change in the same sample, those past the last edge stay", "edges=3",
            "s100:3 s200:0 s300:1 e400", "B0:0 C100:3 C200:2 edges@200");
        row("--edges: the trigger's own pin kept first", "edges=1 trigger=change", "s100:3 e400",
            "B100:0 C100:2 edges@100");
        row("trigger: the window from --pre before it, then on", "trigger=rise pre=150",
            "s100:1 s200:0 s300:2 s400:3 e500", "B150:1 C200:0 C300:2 C400:3");
        row("trigger: a fall is no rise", "trigger=rise pre=1000 start=2", "s100:0 s200:1 | e300",
            "| B0:2 C100:0 C200:1");
        row("trigger that never came: the window before the end", "trigger=rise pre=250", "s100:1 s200:0 s300:1 e400",
            "B150:1 C200:0 C300:1");
    }
    void filter()
    {
        QFETCH(QString, options);
        QFETCH(QString, script);
        RecordOptions o;
        uint32_t start = 0, triggerBit = 0;
        for (const QString &option : (options + u' ' + script).split(u' ', Qt::SkipEmptyParts)) {
            const QString value = option.section(u'=', 1);
            if (option.startsWith(u"start="))
                start = value.toUInt(nullptr, 16);
            else if (option.startsWith(u"edges="))
                o.edges = value.toULongLong();
            else if (option.startsWith(u"pre="))
                o.pre = std::chrono::nanoseconds(value.toLongLong());
            else if (option.startsWith(u"trigger=")) {
                triggerBit = 2;
                o.triggerEdge = value == u"rise" ? Edge::Rise : value == u"fall" ? Edge::Fall : Edge::Change;
            }
        }
        LogSink sink;
        RecordSummary summary;
        RecordFilter filter(o, kGapBit, triggerBit, sink, summary);
        PortState here = {};
        here.state = PortStatePort;
        filter.Start(0, start, &here);
        Play(script, [&](char kind, int64_t t, const QStringList &more) {
            switch (kind) {
            case 's':
                filter.Sample(t, t - 10, more[0].chopped(more[0].endsWith(u'g')).toUInt(nullptr, 16),
                              more[0].endsWith(u'g'));
                break;
            case 'p':
                filter.Pause(t);
                break;
            case 'y':
                filter.Steady(t);
                break;
            case 't': {
                PortState state = here;
                state.state = more[0] == u"gone" ? PortStateGone : PortStatePort;
                if (filter.Told(t, more[0] == u"none" ? nullptr : &state))
                    filter.Back(t, more.value(1).toUInt(nullptr, 16));
                break;
            }
            case '|':
                sink.log << (filter.Asking() ? QStringLiteral("|ask") : QStringLiteral("|"));
                break;
            case 'e':
                filter.Finish(t);
                break;
            }
        });
        if (filter.EdgesAt())
            sink.log << QStringLiteral("edges@%1").arg(filter.EdgesAt());
        QTEST(sink.log.join(u' '), "log");
    }

    // The filter's levels into a VCD, in steps of 1 us: the body after the
    // header, and what the summary counts. Script words (times in ns from 0):
    //   b<t>:<levels>  the file begins    c<t>:<levels>  a change
    //   u<t>           the clock at t     f<t>           the file ends
    void writer_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("counts");
        const auto row = [](const char *tag, const QString &script, const char *body, const char *counts) {
            QTest::newRow(tag) << script << QString::fromLatin1(body) << QString::fromLatin1(counts);
        };
        row("the first levels under $dumpvars, changes at their steps, the end stamped",
            QStringLiteral("b1000000:1 c1002500:3 c1004999:2 f1010000"), "#0 $dumpvars 1! 0\" 0# $end #2 1\" #4 0! #10",
            "edges 1,1 gaps 0");
        row("a wire twice in one step: the second change a step later",
            QStringLiteral("b0:0 c1100:1 c1200:0 c1300:2 f5000"), "#0 $dumpvars 0! 0\" 0# $end #1 1! #2 0! 1\" #5",
            "edges 2,1 gaps 0");
        row("a file that begins in a gap", QStringLiteral("b0:5 c3000:1 f4000"), "#0 $dumpvars 1! 0\" 1# $end #3 0# #4",
            "edges 0,0 gaps 1");
        row("the last change at the end: a final stamp a step later", QStringLiteral("b0:0 c4000:1 f4000"),
            "#0 $dumpvars 0! 0\" 0# $end #4 1! #5", "edges 1,0 gaps 0");
        // Ten steps of lag (the gap threshold): the thirteenth change in one
        // step finds the file 11 steps ahead of it.
        QString fast = QStringLiteral("b0:0");
        for (int i = 1; i <= 14; ++i)
            fast += QStringLiteral(" c1000:%1").arg(i % 2);
        row("changes faster than the steps: under a gap until the clock catches up",
            fast + QStringLiteral(" u5000 u20000 f30000"),
            "#0 $dumpvars 0! 0\" 0# $end #1 1! #2 0! #3 1! #4 0! #5 1! #6 0! #7 1! #8 0! #9 1! #10 0! #11 1! #12 0! "
            "1# #20 0# #30",
            "edges 12,0 gaps 1");
        row("still ahead at the end: the last levels a step after the others", fast + QStringLiteral(" c1000:1 f5000"),
            "#0 $dumpvars 0! 0\" 0# $end #1 1! #2 0! #3 1! #4 0! #5 1! #6 0! #7 1! #8 0! #9 1! #10 0! #11 1! #12 0! "
            "1# #13 1! 0# #14",
            "edges 13,0 gaps 1");
    }
    void writer()
    {
        QFETCH(QString, script);
        const int fd = memfd_create("vcd", 0);
        QVERIFY(fd >= 0);
        RecordSummary summary;
        {
            RecordWriter writer(fd, 1000, 10'000, {"a", "b", "sampling_gap"}, "test", summary);
            Play(script, [&](char kind, int64_t t, const QStringList &more) {
                const uint32_t levels = more.value(0).toUInt(nullptr, 16);
                switch (kind) {
                case 'b':
                    writer.Begin(t, levels);
                    break;
                case 'c':
                    writer.Change(t, levels);
                    break;
                case 'u':
                    writer.CatchUp(t);
                    break;
                case 'f':
                    writer.Finish(t);
                    break;
                }
            });
            QCOMPARE(writer.Error(), 0);
            QCOMPARE(qint64(summary.bytes), qint64(lseek(fd, 0, SEEK_CUR)));
        }
        QByteArray file(int(lseek(fd, 0, SEEK_CUR)), '\0');
        QCOMPARE(pread(fd, file.data(), size_t(file.size()), 0), ssize_t(file.size()));
        close(fd);
        const QString text = QString::fromLatin1(file);
        const qsizetype body = text.indexOf(QStringLiteral("$enddefinitions $end\n"));
        QVERIFY(body > 0);
        QVERIFY(text.endsWith(u'\n'));
        QTEST(text.mid(body + 21).trimmed().replace(u'\n', u' '), "body");
        QTEST(QStringLiteral("edges %1,%2 gaps %3").arg(summary.edges[0]).arg(summary.edges[1]).arg(summary.gaps),
              "counts");
    }
};

QTEST_APPLESS_MAIN(TestRecordParts)
#include "tst_recordparts.moc"

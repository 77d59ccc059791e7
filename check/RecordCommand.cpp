// The record command's command line, its file and its summary.
#include "Access.h"
#include "Commands.h"
#include "Pins.h"
#include "PortAddress.h"
#include "PortKnowledge.h"
#include "Reach.h"
#include "Record.h"
#include "Signals.h"
#include "Values.h"
#include "io.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvanto::check {

namespace {

constexpr int kExitCantCreate = 73; // EX_CANTCREAT: the file cannot be written
constexpr int kExitIoError = 74;    // EX_IOERR: writing the file failed on the way

struct Request
{
    RecordOptions options;
    std::string file;
};

// An option's value: "--for 2s" or "--for=2s"; a short one as "-o FILE" or
// "-oFILE".
bool TakeValue(const std::vector<std::string_view> &args, size_t &i, std::string_view name, std::string_view &value)
{
    const std::string_view arg = args[i];
    if (arg == name && i + 1 < args.size()) {
        value = args[++i];
        return true;
    }
    const bool isShort = name.size() == 2;
    if (arg.size() > name.size() && arg.starts_with(name) && (isShort || arg[name.size()] == '=')) {
        value = arg.substr(name.size() + (isShort ? 0 : 1));
        return true;
    }
    return false;
}

std::optional<Edge> ParseEdge(std::string_view text)
{
    if (EqualNoCase(text, "rise"))
        return Edge::Rise;
    if (EqualNoCase(text, "fall"))
        return Edge::Fall;
    if (EqualNoCase(text, "change"))
        return Edge::Change;
    return std::nullopt;
}

// The command line into `request`; a complaint when it is wrong.
std::string Parse(const Invocation &invocation, Request &request)
{
    RecordOptions &o = request.options;
    const auto &args = invocation.args;
    std::vector<std::string_view> words;
    std::string_view trigger, pre;
    bool options = true, hasFile = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view value;
        const std::string_view arg = args[i];
        if (!options || arg == "-" || arg.size() < 2 || arg[0] != '-' || (arg[1] >= '0' && arg[1] <= '9')) {
            words.push_back(arg);
        } else if (arg == "--") {
            options = false;
        } else if (TakeValue(args, i, "-o", value) || TakeValue(args, i, "--output", value)) {
            request.file = value;
            hasFile = true;
        } else if (TakeValue(args, i, "--for", value)) {
            const auto duration = ParseDuration(value);
            if (!duration)
                return "--for: " + duration.complaint;
            o.forDuration = *duration;
        } else if (TakeValue(args, i, "--edges", value)) {
            const auto count = ParseCount(value);
            if (!count)
                return "--edges: " + count.complaint;
            o.edges = *count;
        } else if (TakeValue(args, i, "--gap", value)) {
            const auto duration = ParseDuration(value);
            if (!duration)
                return "--gap: " + duration.complaint;
            o.gap = *duration;
        } else if (TakeValue(args, i, "--trigger", value)) {
            trigger = value;
        } else if (TakeValue(args, i, "--pre", value)) {
            pre = value;
        } else if (arg == "--all") {
            o.all = true;
        } else {
            return "unknown option " + std::string(arg) + " (or its value is missing)";
        }
    }
    if (!hasFile)
        return "record needs -o FILE (- for standard output)";
    if (request.file.empty())
        return "record needs a file name after -o";
    if (request.file == "-" && invocation.json)
        return "--json and -o - would both write to standard output";
    if (words.size() > 1)
        return "record takes one address";
    if (words.size() == 1) {
        const auto address = ParsePortAddress(words[0]);
        if (!address)
            return address.complaint;
        o.base = *address;
    }
    if (!trigger.empty()) {
        const size_t colon = trigger.find(':');
        const std::string number(trigger.substr(0, colon));
        const auto edge = colon == std::string_view::npos ? std::nullopt : ParseEdge(trigger.substr(colon + 1));
        if (!edge)
            return "not a trigger: " + std::string(trigger) + " (PIN:rise, PIN:fall or PIN:change)";
        const auto pin = ParsePinNumber(number);
        if (!pin)
            return "--trigger: " + pin.complaint;
        const int n = *pin;
        o.triggerPin = FindPin(n);
        o.triggerEdge = *edge;
        if (!o.triggerPin)
            return "pin " + number + " is " + (n >= 18 && n <= 25 ? "a ground pin" : "no pin")
                   + ": a trigger is one of the recorded pins";
        if (!o.all && o.triggerPin->reg != Register::Status)
            return "pin " + number + " (" + o.triggerPin->signal + ") is an output, recorded only with --all";
    }
    if (!pre.empty()) {
        if (trigger.empty())
            return "--pre goes with --trigger";
        const auto duration = ParseDuration(pre, true);
        if (!duration)
            return "--pre: " + duration.complaint;
        o.pre = *duration;
    }
    return {};
}

// The file, opened before the port is touched. An existing file is emptied
// only once the port has been reached, and a file made here is removed when
// it is not: a failed start loses nothing.
class Output
{
public:
    explicit Output(const std::string &path)
        : m_path(path),
          m_stdout(path == "-")
    {
        if (m_stdout) {
            m_fd = STDOUT_FILENO;
            return;
        }
        m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        m_made = m_fd >= 0;
        if (m_fd < 0 && errno == EEXIST)
            m_fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (m_fd < 0)
            m_error = errno;
    }
    ~Output()
    {
        if (!m_stdout && m_fd >= 0)
            ::close(m_fd);
    }
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;

    int Fd() const { return m_fd; }
    int Error() const { return m_error; }
    const std::string &Name() const { return m_stdout ? kStdout : m_path; }
    bool IsStdout() const { return m_stdout; }

    // Decided by the name, not by the file's number: with standard output
    // closed at the start, a file opened here would get its number.
    void Begin()
    {
        struct stat info = {};
        if (!m_made && !m_stdout && ::fstat(m_fd, &info) == 0 && S_ISREG(info.st_mode))
            (void)!::ftruncate(m_fd, 0);
    }
    void Abandon()
    {
        if (m_made)
            ::unlink(m_path.c_str());
    }

private:
    inline static const std::string kStdout = "standard output";
    std::string m_path;
    bool m_stdout;
    int m_fd = -1;
    int m_error = 0;
    bool m_made = false;
};

std::string Seconds(int64_t ns)
{
    return DurationText(std::chrono::nanoseconds(ns));
}

std::string Size(uint64_t bytes)
{
    char text[32];
    if (bytes < 10'000)
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    else if (bytes < 10'000'000)
        std::snprintf(text, sizeof text, "%.0f kB", double(bytes) / 1e3);
    else
        std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / 1e6);
    return text;
}

// One line on a terminal, written over a few times a second: the recording
// is alive, and how much it has found.
void ShowProgress(const RecordSummary &s, int64_t elapsedNs)
{
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, "%.1f s", double(elapsedNs) / 1e9);
    std::string line = std::string("\r\033[Krecording ") + elapsed + "; edges:";
    uint64_t edges = 0;
    for (size_t i = 0; i < s.edges.size(); ++i) {
        edges += s.edges[i];
        if (s.edges[i]) // the wire's pin number: "pin10_nAck"
            line += " " + s.wires[i].substr(0, s.wires[i].find('_')) + " " + std::to_string(s.edges[i]);
    }
    if (!edges)
        line += " none";
    line += "; gaps: " + std::to_string(s.gaps) + "; " + Size(s.bytes);
    std::cerr << line << std::flush;
}

void ClearProgress()
{
    std::cerr << "\r\033[K" << std::flush;
}

// GTKWave opens a bare VCD with no wire shown, zoomed to its first
// microseconds. This save file beside it shows every wire over the whole
// recording: "gtkwave FILE.gtkw". Empty when it could not be written.
std::string WriteSaveFile(const std::string &vcd, const RecordSummary &s)
{
    std::string path = vcd;
    if (path.size() > 4 && EqualNoCase(std::string_view(path).substr(path.size() - 4), ".vcd"))
        path.resize(path.size() - 4);
    path += ".gtkw";
    char real[PATH_MAX];
    const std::string dump = ::realpath(vcd.c_str(), real) ? real : vcd;
    // GTKWave's zoom is the power of two of pixels per unit of the file's
    // time; 900 pixels of a 1200-pixel window are the waves'.
    const double units = double(std::max<int64_t>(1, s.durationNs / s.unitNs));
    char zoom[32];
    std::snprintf(zoom, sizeof zoom, "%.6f", std::log2(900.0 / units));
    std::ofstream out(path, std::ios::trunc);
    out << "[dumpfile] \"" << dump << "\"\n[timestart] 0\n[size] 1200 600\n[pos] -1 -1\n*" << zoom
        << " -1\n[treeopen] parport.\n@28\n";
    for (const std::string &wire : s.wires)
        out << "parport." << wire << "\n";
    out.close();
    if (!out) {
        ::unlink(path.c_str());
        return {};
    }
    return path;
}

const char *EndingName(const RecordSummary &summary)
{
    switch (summary.ending) {
    case Ending::Duration:
        return "duration";
    case Ending::Edges:
        return "edges";
    case Ending::Signal:
        return summary.signal == SIGINT ? "SIGINT" : summary.signal == SIGTERM ? "SIGTERM" : "SIGHUP";
    case Ending::WriteError:
        break;
    }
    return "write-error";
}

void PrintSummary(const Request &request, const RecordSummary &s, const std::string &file, const std::string &saveFile)
{
    // After a failed write, nothing here may read as a file made.
    if (s.ending == Ending::WriteError)
        std::cerr << "Read the port at " << Hex(request.options.base) << "h for " << Seconds(s.durationNs)
                  << " until writing " << file << " failed; what it holds is cut short.\n";
    else
        std::cerr << "Recorded the port at " << Hex(request.options.base) << "h to " << file << ": "
                  << Seconds(s.durationNs) << ", in steps of " << Seconds(s.unitNs) << ".\n";
    std::cerr << "Reads: " << s.reads << " (" << uint64_t(s.readsPerSecond) << " per second); pauses (no read for "
              << "more than " << Seconds(s.pauseThresholdNs) << "): " << s.pauses;
    if (s.pauses)
        std::cerr << ", the longest " << Seconds(s.longestPauseNs);
    std::cerr << ".\n";
    std::cerr << "Gaps (marked in the file: pauses over " << Seconds(s.gapThresholdNs)
              << ", and changes faster than a step could show; edges in them may be missed): " << s.gaps;
    if (s.gaps)
        std::cerr << ", the longest " << Seconds(s.longestGapNs);
    std::cerr << ".\n";
    if (s.portGaps)
        std::cerr << "Of these, the port went away " << s.portGaps << (s.portGaps == 1 ? " time" : " times") << ", "
                  << Seconds(s.portGoneNs) << " in all: what it read meanwhile is not in the file.\n";
    std::cerr << "Edges:";
    for (size_t i = 0; i < s.edges.size(); ++i)
        std::cerr << (i ? ", " : " ") << s.wires[i] << " " << s.edges[i];
    std::cerr << ".\n";
    if (request.options.triggerPin)
        std::cerr << (s.triggered ? "Triggered, with " + Seconds(s.preNs) + " from before the trigger.\n"
                                  : "The trigger never came: the file holds the last " + Seconds(s.preNs) + ".\n");
    if (s.ending == Ending::Signal)
        std::cerr << "Stopped by " << EndingName(s) << ".\n";
    if (!saveFile.empty())
        std::cerr << "File size " << Size(s.bytes) << ". To see every wire over the whole recording: gtkwave "
                  << saveFile << "\n";
}

void PrintSummaryJson(const Request &request, const RecordSummary &s, const std::string &file,
                      const std::string &saveFile, int status)
{
    nlohmann::ordered_json document = JsonDocument("record");
    document["address"] = Hex(request.options.base);
    document["result"] = s.ending == Ending::WriteError ? "write-error" : "ok";
    document["file"] = file;
    document["ended_by"] = EndingName(s);
    document["timescale_ns"] = s.unitNs;
    document["duration_s"] = double(s.durationNs) / 1e9;
    document["reads"] = s.reads;
    document["reads_per_second"] = uint64_t(s.readsPerSecond);
    document["bytes"] = s.bytes;
    document["gtkwave_save_file"] = saveFile.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(saveFile);
    document["pause_threshold_us"] = double(s.pauseThresholdNs) / 1e3;
    document["pauses"] = s.pauses;
    document["longest_pause_us"] = double(s.longestPauseNs) / 1e3;
    document["gap_threshold_us"] = double(s.gapThresholdNs) / 1e3;
    document["gaps"] = s.gaps;
    document["longest_gap_us"] = double(s.longestGapNs) / 1e3;
    document["port_gone"] = s.portGaps;
    document["port_gone_s"] = double(s.portGoneNs) / 1e9;
    nlohmann::ordered_json edges = nlohmann::ordered_json::object();
    for (size_t i = 0; i < s.edges.size(); ++i)
        edges[s.wires[i]] = s.edges[i];
    document["edges"] = edges;
    if (request.options.triggerPin) {
        document["triggered"] = s.triggered;
        document["pre_trigger_s"] = double(s.preNs) / 1e9;
    }
    if (s.ending == Ending::WriteError)
        document["error"] = std::strerror(s.writeError);
    document["exit_status"] = status;
    PrintJson(document);
}

} // namespace

int RunRecord(const Invocation &invocation)
{
    Request request;
    if (std::string complaint = Parse(invocation, request); !complaint.empty())
        return Usage(invocation, complaint);

    Output output(request.file);
    if (output.Error()) {
        const std::string why = "cannot write " + request.file + ": " + std::strerror(output.Error());
        if (invocation.json) {
            nlohmann::ordered_json document = JsonDocument("record");
            document["address"] = Hex(request.options.base);
            document["result"] = "cannot-create";
            document["file"] = request.file;
            document["error"] = why;
            document["exit_status"] = kExitCantCreate;
            PrintJson(document);
        } else {
            Complain(why);
        }
        return kExitCantCreate;
    }
    // A signal is the ordinary end of a recording: caught from here on, it
    // ends the loop, and the file is finished (a second one is only counted).
    const EndSignals signals;
    const uint16_t base = request.options.base;
    std::string why = NoDriverReason();
    if (why.empty())
        why = Misplaced(base); // its other registers are not read
    if (why.empty()) {
        // The loop reads without pause until it ends: the library need keep
        // no thread of its own beside it, which would make every read's
        // system call dearer.
        KeepClaimsHere();
        (void)PortIn(uint16_t(base + 1)); // a library may know who holds the port only once it was read
        why = Obstacle(base, "recorded");
    }
    if (!why.empty()) {
        output.Abandon();
        return Unreachable("record", invocation.json, base, why);
    }
    output.Begin();
    const bool progress = !invocation.json && ::isatty(STDERR_FILENO);
    if (progress)
        request.options.progress = ShowProgress;
    const RecordSummary summary = Record(request.options, output.Fd(), EndSignals::Caught());
    if (progress)
        ClearProgress();
    const bool failed = summary.ending == Ending::WriteError;
    const int status = failed ? kExitIoError : 0;
    const std::string saveFile = failed || output.IsStdout() ? std::string() : WriteSaveFile(request.file, summary);
    if (invocation.json) {
        PrintSummaryJson(request, summary, output.Name(), saveFile, status);
    } else {
        if (failed) // said first: nothing before it reads as a file made
            Complain("writing " + output.Name() + " failed: " + std::strerror(summary.writeError)
                     + "; the file is incomplete");
        PrintSummary(request, summary, output.Name(), saveFile);
    }
    return status;
}

} // namespace kelvanto::check

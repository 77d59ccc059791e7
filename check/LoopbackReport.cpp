/*
 * Turns a finished LoopbackResult into its exit status, the plain report and the JSON report,
 * without changing the result. Two tables give each outcome and verdict its fixed names and words,
 * and small helpers build the sentences. PrintPlain and AddJson both call these helpers, so a
 * change of wording in one of them reaches both forms. The flags touched, mapped, tested and
 * irq.tried decide which parts appear, and an Unreachable outcome holds back the wiring, interrupt
 * and put-back parts even when their flags are set. The wire results are matched to the plug's
 * wires by index, so the two lists must keep the same order.
 */
#include "LoopbackReport.h"

#include "PortAddress.h"

#include <cstdio>

namespace kelvanto::check {

namespace {

// Each outcome's name in JSON and its exit status (an interrupted test ends
// with 128 + its signal instead).
struct OutcomeRow
{
    Outcome outcome;
    // Goes into the JSON only; the plain report has its own words for each outcome in Summary, so
    // the two are changed separately.
    const char *name;
    int status;
};

// Status 1 is kept for a fault found by the test. NoLoop, UnknownPlug and Unreachable share status
// 2, so a script has to read the JSON name to tell them apart.
constexpr OutcomeRow kOutcomes[] = {
    {Outcome::Pass, "pass", 0},
    {Outcome::Fault, "fail", 1},
    {Outcome::NoLoop, "no-loopback", 2},
    {Outcome::UnknownPlug, "unknown-plug", 2},
    {Outcome::Unreachable, "cannot-test", 2},
    {Outcome::Interrupted, "interrupted", 128},
};

const OutcomeRow &RowOf(Outcome outcome)
{
    for (const OutcomeRow &row : kOutcomes)
        if (row.outcome == outcome)
            return row;
    // Reached only by a value without a row. The last row is the fallback, so a new outcome added
    // to the enum but not to the table would be reported as interrupted.
    return kOutcomes[std::size(kOutcomes) - 1];
}

// Each verdict's name in JSON and its words; %s stands for the pins.
struct VerdictRow
{
    Verdict verdict;
    // Also printed in the plain FAIL line through VerdictName, so renaming one changes both forms
    // of the report.
    const char *name;
    const char *words;
};

constexpr VerdictRow kVerdicts[] = {
    {Verdict::Ok, "ok", "ok"},
    {Verdict::Open, "open", "open: reads high whatever is driven (a broken wire, or the input stuck high)"},
    {Verdict::StuckLow, "stuck-low", "stuck low: reads low whatever is driven (shorted to ground)"},
    {Verdict::Crossed, "crossed", "crossed: follows pin %s instead of pin %o"},
    {Verdict::Shorted, "shorted", "shorted: follows pins %s together"},
    {Verdict::Inverted, "inverted", "inverted: reads the opposite of what is driven"},
    {Verdict::Unsteady, "unsteady", "unsteady: follows no output"},
};

const VerdictRow &RowOf(Verdict verdict)
{
    for (const VerdictRow &row : kVerdicts)
        if (row.verdict == verdict)
            return row;
    // As with the outcomes, a verdict without a row takes the last one, here unsteady.
    return kVerdicts[std::size(kVerdicts) - 1];
}

} // namespace

int ExitStatus(const LoopbackResult &result)
{
    // The signal is added to the row's 128: SIGINT, 2 on Linux, gives 130 and SIGTERM, 15, gives
    // 143, the status a shell shows for a process ended by that signal.
    const int status = RowOf(result.outcome).status;
    return result.outcome == Outcome::Interrupted ? status + result.signal : status;
}

namespace {

const char *Level(bool high)
{
    return high ? "high" : "low";
}

// "a", "a and b", "a, b and c".
std::string Listed(const std::vector<std::string> &items)
{
    std::string text;
    // The separator goes before each item but the first. With three items, i = 1 gives ", " and i
    // = 2, the last, gives " and "; with two items, i = 1 is already the last. An empty list gives
    // an empty text.
    for (size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return text;
}

std::string Pins(const std::vector<int> &pins)
{
    std::vector<std::string> numbers;
    for (int pin : pins)
        numbers.push_back(std::to_string(pin));
    return Listed(numbers);
}

const char *VerdictName(Verdict verdict)
{
    return RowOf(verdict).name;
}

// The verdict's words, with the pins it follows (%s) and its own output pin
// (%o) filled in.
std::string VerdictWords(const Wire &wire, const WireResult &result)
{
    const std::string_view words = RowOf(result.verdict).words;
    std::string text;
    for (size_t i = 0; i < words.size(); ++i) {
        // The letter after the percent sign is consumed by ++i. Any letter but s is taken as %o,
        // so a new placeholder needs its own case here. For the wire 17-11 with others = {10}, the
        // Crossed words become "crossed: follows pin 10 instead of pin 17".
        if (words[i] == '%' && i + 1 < words.size()) {
            text += words[++i] == 's' ? Pins(result.others) : std::to_string(wire.output->number);
            continue;
        }
        text += words[i];
    }
    return text;
}

// The plug's wires, output first: "17-11, 16-10, 14-12, 1-13 and 2-15".
std::string WireList(const Plug &plug)
{
    std::vector<std::string> labels;
    for (const Wire &wire : plug.wires)
        labels.push_back(WireLabel(wire));
    return Listed(labels);
}

std::string Bits(uint8_t bits)
{
    std::string text;
    // Data bit n is on pin n + 2, as the latch drives pins 2 to 9. The mask 05h gives "0 (pin 2),
    // 2 (pin 4)".
    for (int bit = 0; bit < 8; ++bit)
        if (bits & (1 << bit))
            text += (text.empty() ? "" : ", ") + std::to_string(bit) + " (pin " + std::to_string(bit + 2) + ")";
    return text;
}

std::string LatchWords(const LatchResult &latch)
{
    if (latch.Ok())
        return std::to_string(latch.patterns) + " patterns written, each read back: ok";
    std::string text;
    // bits & (bits - 1) clears the lowest set bit, so what is left is nonzero only when several
    // are set, which picks the plural: 08h gives "bit", 0Ch leaves 08h and gives "bits". An empty
    // mask adds nothing.
    const auto add = [&text](uint8_t bits, const char *what) {
        if (bits)
            text += std::string(text.empty() ? "" : "; ") + "bit" + (bits & (bits - 1) ? "s " : " ") + Bits(bits) + " "
                    + what;
    };
    add(latch.stuckHigh, "stuck high");
    add(latch.stuckLow, "stuck low");
    add(latch.wrong, "read wrong now and then");
    // At least one mask is nonzero here, since Ok() was false, so the text before this semicolon
    // is never empty. The bytes shown are those of the first mismatch alone, not of each faulty
    // bit.
    return text + "; wrote " + Hex(latch.written, 2) + "h, read " + Hex(latch.read, 2) + "h";
}

// Which plug was tested, after "wires": nothing for the CheckIt plug, the
// usual one.
std::string WhosePlug(const Plug &plug, PlugChoice choice)
{
    // The texts returned start with a space because Summary puts them straight after "wires".
    // Plugs are compared by name, so one given on the command line with the CheckIt wires counts
    // as the usual plug once it has been given that name.
    if (plug.name == CheckItPlug().name)
        return "";
    if (!plug.name.empty())
        return " of the " + plug.name + " plug";
    return choice == PlugChoice::Given ? " given" : " found";
}

// The plug in the report's first line.
std::string PlugWords(const LoopbackResult &result)
{
    if (!result.plug.name.empty())
        return "the " + result.plug.name + " plug joining pins " + WireList(result.plug);
    if (result.choice == PlugChoice::Given)
        return "the plug given, joining pins " + WireList(result.plug);
    // Without a name and not given by the user, the plug can only be described as found; its pins
    // are listed further down, with the wiring.
    return "the wiring that its plug is found to have";
}

const char *InputLevelWord(const InputFound &input)
{
    // Null means that neither level was constant, and AddJson writes it as a JSON null.
    return input.alwaysHigh ? "high" : input.alwaysLow ? "low" : nullptr;
}

// What reaches the input, in the wiring found.
std::string FoundWords(const InputFound &input)
{
    // An input that follows an output is settled first; the two level flags have a meaning only
    // without one.
    if (input.output)
        return "follows pin " + std::to_string(input.output->number) + " " + SignalText(*input.output);
    if (input.alwaysHigh)
        return "follows no output: reads high whatever is driven (no wire there, or a broken one)";
    if (input.alwaysLow)
        return "follows no output: reads low whatever is driven (shorted to ground)";
    return "follows no output alone (wires touching, or a line that does not settle)";
}

// After the wiring found: which plug that is, and which was tested.
std::string FoundPlugWords(const LoopbackResult &result)
{
    const std::vector<Wire> found = result.map.Wires();
    // An empty text from this function makes PrintPlain leave the line out, while this case does
    // get a sentence.
    if (found.empty())
        return "No input follows any output.";
    const std::string count = std::to_string(found.size());
    if (result.choice == PlugChoice::Found) {
        if (!result.plug.name.empty())
            return "This is the " + result.plug.name + " plug.";
        return "No plug that this program knows joins these pins; the " + count + " wires found are tested.";
    }
    // Nothing to explain here: either no plug matched, which the summary tells, or the plug tested
    // is still the CheckIt one.
    if (result.outcome == Outcome::UnknownPlug || result.plug.name == CheckItPlug().name)
        return "";
    const int common = WiresInCommon(result.plug, found);
    // Both sizes must agree. With 5 wires in the plug and 6 found, all 5 may be in common and yet
    // the plug is not the same; the text below then says 5 of the 5 wires were found.
    if (common == int(result.plug.wires.size()) && found.size() == result.plug.wires.size())
        return "This is a " + result.plug.name + " plug, not a CheckIt plug, and is tested as one.";
    return "This is not a CheckIt plug: " + std::to_string(common) + " of the "
           + std::to_string(result.plug.wires.size()) + " wires of the " + result.plug.name
           + " plug were found, and that plug is tested.";
}

// The interrupt line's verdict: its JSON name and its words; none when it
// was not tried.
std::pair<const char *, std::string> InterruptVerdict(const InterruptResult &irq)
{
    // The order of the checks matters from here on: each case relies on the earlier ones having
    // been ruled out.
    if (irq.irq < 0)
        return {"no-irq", "IRQ: none; the kernel polls this port, so its nAck interrupt was not tried (parport_pc "
                          "takes irq=auto, or the port's number, for a card that has one)."};
    const std::string name = "IRQ " + std::to_string(irq.irq) + ": ";
    // This return must stay before the first use of irq.pulsed, which is null by default. Whoever
    // sets counted must therefore set pulsed as well.
    if (!irq.counted)
        return {"not-counted", name
                                   + "not counted: only a port reached through /dev/parport (ppdev) tells its "
                                     "interrupts, and this one is not, or not now."};
    const std::string what = irq.pulsed->number == 1 ? " strobes" : " nAck edges";
    const std::string of = std::to_string(irq.answered) + " of " + std::to_string(irq.pulses) + what;
    // Tested before the ok case, because in a flood each pulse can seem answered too. Up to two
    // interrupts a pulse are tolerated: for 10 pulses, 20 pass and 21 are a flood. A single one
    // while nothing was driven is enough by itself.
    if (irq.idle > 0 || irq.interrupts > 2 * irq.pulses)
        return {"flood", name + "an interrupt flood: " + std::to_string(irq.interrupts) + " interrupts for "
                             + std::to_string(irq.pulses) + what + ", and " + std::to_string(irq.idle)
                             + " while nothing was driven. A card that floods keeps a core busy; the kernel "
                               "can poll it instead (parport_pc irq=none)."};
    if (irq.answered == irq.pulses)
        return {"ok", name + of + " interrupted."};
    if (irq.answered == 0) {
        // Pin 1 is nStrobe, which needs something at the other end to answer with nAck, so silence
        // does not prove the interrupt broken. With another output pulsed, the plug itself carries
        // the edge to pin 10, and the words can blame the interrupt.
        if (irq.pulsed->number == 1)
            return {"none", name + "no interrupt came for " + std::to_string(irq.pulses)
                                + " strobes: nothing answered them with nAck (no printer, and no working plug "
                                  "wire to pin 10), or the interrupt does not arrive."};
        return {"none", name + "no interrupt came in " + std::to_string(irq.pulses)
                            + " nAck edges: the interrupt does not arrive. Check the card's IRQ in its set-up "
                              "(or the BIOS) against the kernel's (/proc/interrupts, parport_pc irq=)."};
    }
    return {"lost", name + "only " + of + " interrupted: interrupts are lost."};
}

std::string Summary(const LoopbackResult &result)
{
    // There is no default case, so a compiler can warn when a new outcome is not handled. The
    // interrupt line's verdict has no part in the summary.
    switch (result.outcome) {
    case Outcome::Pass:
        return "PASS: all " + std::to_string(result.wires.size()) + " wires" + WhosePlug(result.plug, result.choice)
               + " and the Data latch of the port at " + AddressText(result.base) + " work.";
    case Outcome::Fault: {
        std::string faults;
        int count = 0;
        for (size_t j = 0; j < result.wires.size(); ++j)
            if (result.wires[j].verdict != Verdict::Ok) {
                // count++ both counts the faulty wires and tells whether a comma is due: it is 0,
                // so no comma, only for the first.
                faults += (count++ ? ", " : "") + WireLabel(result.plug.wires[j]) + " "
                          + VerdictName(result.wires[j].verdict);
            }
        std::string text = "FAIL:";
        if (count)
            text += " " + std::to_string(count) + " of " + std::to_string(result.wires.size()) + " wires"
                    + WhosePlug(result.plug, result.choice) + " faulty (" + faults + ")";
        if (!result.latch.Ok())
            text += std::string(count ? ";" : "") + " the Data latch is faulty";
        // Up to three faults are joined, each with a semicolon only if one came before it. Two bad
        // wires and a bad latch give "FAIL: 2 of 5 wires faulty (17-11 open, 16-10 stuck-low); the
        // Data latch is faulty."
        if (!result.PutBackHeld())
            text += std::string(count || !result.latch.Ok() ? ";" : "") + " Data and Command read back "
                    + Hex(result.dataBack, 2) + "h and " + Hex(result.commandBack, 2) + "h after the put-back";
        return text + ".";
    }
    case Outcome::NoLoop:
        // The reason closes the line as it stands, with no full stop added, so it has to come as a
        // finished sentence. The same holds for the next two cases.
        return "NO LOOPBACK: " + result.why;
    case Outcome::UnknownPlug:
        return "UNKNOWN PLUG: " + result.why;
    case Outcome::Unreachable:
        return "CANNOT TEST: " + result.why;
    case Outcome::Interrupted:
        break;
    }
    return "INTERRUPTED: the test was stopped.";
}

} // namespace

void PrintPlain(const LoopbackResult &result, std::ostream &out)
{
    out << "Loopback test of the port at " << AddressText(result.base) << ", with " << PlugWords(result)
        << (result.plug.wires.empty() ? "" : " (output-input)") << ".\n";
    if (result.touched)
        out << "Found Data " << Hex(result.data, 2) << "h and Command " << Hex(result.command, 2) << "h.\n";
    // Looked for after a failed CheckIt test, the wiring is shown when some
    // was found.
    if (result.mapped && result.outcome != Outcome::Unreachable
        && (result.choice == PlugChoice::Found || !result.map.Wires().empty())) {
        out << "Wiring found, each of the 12 outputs driven alone:\n";
        for (const InputFound &input : result.map.inputs) {
            char line[64];
            // The widths only pad, they do not cut, and snprintf stops at the buffer's size. Text
            // of varying length, such as FoundWords, therefore goes to the stream and not into the
            // buffer.
            std::snprintf(line, sizeof line, "  pin %-2d %-14s ", input.input->number,
                          SignalText(*input.input).c_str());
            out << line << FoundWords(input) << "\n";
        }
        if (const std::string words = FoundPlugWords(result); !words.empty())
            out << words << "\n";
    }
    if (result.tested && !result.wires.empty()) {
        // The spacing of this heading matches the widths 6, 15, 14, 10 and 10 in the format below;
        // change them together.
        out << "wire   output          input          drove      read       verdict\n";
        for (size_t j = 0; j < result.wires.size(); ++j) {
            const Wire &wire = result.plug.wires[j];
            const WireResult &w = result.wires[j];
            char line[160];
            // read[0] was taken with the output high and read[1] with it low, so a good wire shows
            // "high,low" in both columns and an inverted one "low,high" under read.
            std::snprintf(line, sizeof line, "%-6s %-15s %-14s %-10s %-10s ", WireLabel(wire).c_str(),
                          SignalText(*wire.output).c_str(), SignalText(*wire.input).c_str(), "high,low",
                          (std::string(Level(w.read[0])) + "," + Level(w.read[1])).c_str());
            out << line << VerdictWords(wire, w) << "\n";
        }
    }
    if (result.tested)
        out << "Data latch (pins 2-9): " << LatchWords(result.latch) << "\n";
    if (result.irq.tried && result.outcome != Outcome::Unreachable)
        out << InterruptVerdict(result.irq).second << "\n";
    // An unreachable port gets no such line even if its registers were read, so that the report
    // does not claim a put-back.
    if (result.touched && result.outcome != Outcome::Unreachable)
        out << "Put back Data " << Hex(result.data, 2) << "h and Command " << Hex(result.command, 2)
            << "h; read back Data " << Hex(result.dataBack, 2) << "h and Command " << Hex(result.commandBack, 2)
            << "h.\n";
    out << Summary(result) << "\n";
}

void AddJson(const LoopbackResult &result, nlohmann::ordered_json &document)
{
    using Json = nlohmann::ordered_json;
    // The document keeps its keys in the order they are added, so the order of these statements is
    // the order in the output.
    document["address"] = Hex(result.base);
    document["result"] = RowOf(result.outcome).name;
    document["exit_status"] = ExitStatus(result);
    document["reason"] = result.why.empty() ? nullptr : Json(result.why);
    // Null, not zeros, when the registers were never read: 00h is a value that Data can really
    // hold.
    document["found"] =
        result.touched ? Json{{"data", Hex(result.data, 2)}, {"command", Hex(result.command, 2)}} : Json(nullptr);
    const bool putBack = result.touched && result.outcome != Outcome::Unreachable;
    Json plugWires = Json::array();
    for (const Wire &wire : result.plug.wires)
        plugWires.push_back(WireLabel(wire));
    // Indexed by the value of PlugChoice, so the names must stay in the order of the enum; a
    // reordered enum would still compile and give wrong names.
    constexpr const char *kChoices[] = {"usual", "found", "given"};
    document["plug"] = {{"name", result.plug.name.empty() ? Json(nullptr) : Json(result.plug.name)},
                        {"chosen", kChoices[int(result.choice)]},
                        {"wires", plugWires}};
    // Null says that the wiring was not looked for or the port was unreachable; otherwise this is
    // an array with one entry for each input tried.
    Json map = nullptr;
    if (result.mapped && result.outcome != Outcome::Unreachable) {
        map = Json::array();
        for (const InputFound &input : result.map.inputs) {
            const char *level = InputLevelWord(input);
            map.push_back({{"input_pin", input.input->number},
                           {"input", SignalText(*input.input)},
                           {"follows_pin", input.output ? Json(input.output->number) : Json(nullptr)},
                           {"follows", input.output ? Json(SignalText(*input.output)) : Json(nullptr)},
                           {"reads", level ? Json(level) : Json(nullptr)},
                           {"text", FoundWords(input)}});
        }
    }
    document["wiring_found"] = map;
    document["put_back"] = putBack;
    document["read_back"] =
        putBack ? Json{{"data", Hex(result.dataBack, 2)}, {"command", Hex(result.commandBack, 2)}} : Json(nullptr);
    // Without a test, wires is an empty array while the latch is null.
    Json wires = Json::array();
    Json latch = nullptr;
    if (result.tested) {
        for (size_t j = 0; j < result.wires.size(); ++j) {
            const Wire &wire = result.plug.wires[j];
            const WireResult &w = result.wires[j];
            wires.push_back({{"wire", WireLabel(wire)},
                             {"output_pin", wire.output->number},
                             {"output", SignalText(*wire.output)},
                             {"input_pin", wire.input->number},
                             {"input", SignalText(*wire.input)},
                             {"drove", {"high", "low"}},
                             {"read", {Level(w.read[0]), Level(w.read[1])}},
                             {"verdict", VerdictName(w.verdict)},
                             {"follows_pins", w.others},
                             {"text", VerdictWords(wire, w)}});
        }
        const auto bits = [](uint8_t mask) {
            Json list = Json::array();
            for (int bit = 0; bit < 8; ++bit)
                if (mask & (1 << bit))
                    list.push_back(bit);
            return list;
        };
        const LatchResult &l = result.latch;
        latch = {{"verdict", l.Ok() ? "ok" : "faulty"},  {"patterns", l.patterns},
                 {"stuck_high_bits", bits(l.stuckHigh)}, {"stuck_low_bits", bits(l.stuckLow)},
                 {"wrong_bits", bits(l.wrong)},          {"text", LatchWords(l)}};
    }
    document["wires"] = wires;
    document["data_latch"] = latch;
    Json irq = nullptr;
    if (result.irq.tried && result.outcome != Outcome::Unreachable) {
        const InterruptResult &i = result.irq;
        const auto [verdict, words] = InterruptVerdict(i);
        irq = {{"irq", i.irq < 0 ? Json(nullptr) : Json(i.irq)},
               {"verdict", verdict},
               {"pulsed_pin", i.counted ? Json(i.pulsed->number) : Json(nullptr)},
               {"pulses", i.pulses},
               {"answered", i.answered},
               {"interrupts", i.interrupts},
               {"idle_interrupts", i.idle},
               {"text", words}};
    }
    document["interrupt"] = irq;
    document["summary"] = Summary(result);
}

} // namespace kelvanto::check

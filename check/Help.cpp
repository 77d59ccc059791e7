/*
 * Builds the usage lines and help texts from one table, kHelp, in which each command has its
 * usage, its summary and its details. Find looks a command up and Listed hides those that exist
 * only on the simulated ports; the usage, the help and IsCommand all go through these two, so they
 * agree on which commands there are. The program's name and the simulated flag are shared state
 * that SetProgramName fills in. They are read whenever a text is built, so it has to be called
 * before the first text or lookup.
 */
#include "Help.h"

#include "Commands.h"

#include <array>

namespace kelvanto::check {

namespace {

// These defaults hold until SetProgramName is called: the real program, without the simulated
// commands.
const char *programName = "kelvanto-check";
bool simulatedPorts = false;

// One command's texts. They are joined without separators, so summary and details must end with
// their own newline.
struct CommandHelp
{
    std::string_view name;
    const char *usage;   // after the program's name; more lines start with a tab
    const char *summary; // the help's list of commands
    const char *details; // the command's own help
    // Last and with a default, so that an entry can leave it out; only reset sets it.
    bool simulatedOnly = false;
};

// The order here is the order in the usage lines and in the list of commands. The size must match
// the number of entries: with one too few, the last element would have an empty name and null
// texts. Find would then take an empty command for that element, and UsageLine would read through
// a null pointer. For the same reason no entry may have an empty name. In the summaries the
// descriptions start after 20 characters, in line with the help line and the options that HelpText
// adds.
const std::array<CommandHelp, 8> kHelp{{
    {"ports", "[--json] [ports]",
     "  ports             every port the kernel knows: device, address, modes, IRQ,\n"
     "                    who holds it, and whether this user can use it (the default)\n",
     "A port on a PCI card gets a line naming the card: its slot, vendor and device\n"
     "IDs, their names from the PCI ID database (pci.ids) when it is installed, and\n"
     "its driver. A parallel-port card that no driver took is listed with the line\n"
     "that makes parport_pc take it.\n"
     "\n"
     "Exit status: 0 when at least one port is usable by this user, 1 when none.\n"},
    {"loopback", "[--json] loopback [--map | --plug WIRES] [ADDRESS]",
     "  loopback [ADDRESS]\n"
     "                    test the port with a loopback plug (CheckIt's, or the\n"
     "                    wiring found); Data and Command are put back\n",
     "Each output that the plug loops back is driven high and low and each input\n"
     "checked, so an open, stuck, crossed or shorted wire is named by its pins; ones\n"
     "and zeros are walked through the Data latch. Data and Command are put back as\n"
     "found, also on Ctrl+C, and read back.\n"
     "\n"
     "The plug is taken to be a CheckIt plug (pins 17-11, 16-10, 14-12, 1-13 and\n"
     "2-15). When one of its wires fails, each of the 12 outputs is driven alone to\n"
     "find the wiring; a Norton/PassMark plug (2-15, 3-13, 4-12, 5-10, 6-11) found\n"
     "so is tested as what it is, and any other wiring is named.\n"
     "\n"
     "  --map             find the wiring first, say which plug it is, and test\n"
     "                    every wire found\n"
     "  --plug WIRES      test a plug of your own: its wires as output-input pins,\n"
     "                    2-15,3-13,7-11\n"
     "\n"
     "Exit status: 0 all wires and the Data latch work, 1 a wire or the Data latch\n"
     "is faulty, or the registers did not read back as put back, 2 no input follows\n"
     "any output (no plug, no port, or the port held by another program), the plug\n"
     "is none that the program knows (without --map or --plug), or the port cannot\n"
     "be used or went away during the test.\n"},
    {"get", "[--json] get [ADDRESS]",
     "  get [ADDRESS]     read Data, Status and Command once, and each of the 17\n"
     "                    signal pins' level at the connector; writes nothing\n",
     "The inverted lines (pins 1, 11, 14, 17) show as the pin's level, with the\n"
     "register bit beside them.\n"
     "\n"
     "Exit status: 0 read, 2 the port cannot be used (nothing read is shown).\n"},
    {"set", "[--json] set [ADDRESS] ASSIGNMENT...",
     "  set [ADDRESS] ASSIGNMENT...\n"
     "                    write data=VALUE, command=VALUE or pin=N:high|low in order,\n"
     "                    and read back\n",
     "ASSIGNMENT is data=VALUE or command=VALUE (hex 0x5A or 5Ah, binary\n"
     "0b01011010, decimal 90), or pin=N:high|low for an output pin (1-9, 14, 16,\n"
     "17; the port's inversions are honoured). Every assignment is checked before\n"
     "the first is written.\n"
     "\n"
     "Exit status: 0 written and read back, 2 the port cannot be used (nothing\n"
     "written), or it was lost or taken by another program during the writes.\n"},
    {"pulse", "[--json] pulse [ADDRESS] data=VALUE|pin=N WIDTH [--tolerance DURATION]",
     "  pulse [ADDRESS] data=VALUE|pin=N WIDTH\n"
     "                    set the value, hold it for WIDTH (5ms, 200us), put back\n"
     "                    what was there, and measure the width\n",
     "pin=N takes the pin to its other level; pin=N:high|low and command=VALUE\n"
     "are taken too. The width is measured between the starts of the two writes;\n"
     "after the put-back the register is read back.\n"
     "\n"
     "  --tolerance DURATION\n"
     "                    how far the measured width may miss WIDTH (default: the\n"
     "                    larger of 10 % of WIDTH and 100us)\n"
     "\n"
     "Exit status: 0 pulsed within the tolerance and put back, 1 not pulsed as\n"
     "asked: the register holds the value already, WIDTH is shorter than one\n"
     "access to the port, the measured width missed the tolerance, or the\n"
     "register did not read back as put back; 2 the port cannot be used, or it\n"
     "was lost or taken by another program during the pulse.\n"},
    {"record",
     "[--json] record [ADDRESS] -o FILE [--for DURATION] [--edges N] [--gap DURATION]\n"
     "\t[--trigger PIN:rise|fall|change [--pre DURATION]] [--all]",
     "  record [ADDRESS] -o FILE\n"
     "                    write every change of the input pins with its time to\n"
     "                    FILE, a VCD for PulseView and GTKWave\n",
     "Reads the input pins 10-13 and 15 (all 17 with --all) as fast as the port\n"
     "allows and writes nothing to the port.\n"
     "\n"
     "  -o FILE, -oFILE, --output FILE, --output=FILE\n"
     "                    the file (- for standard output)\n"
     "  --for DURATION    end after that long (500us, 200ms, 2s)\n"
     "  --edges N         end after N edges\n"
     "  --gap DURATION    mark pauses of the reads from that long on as gaps\n"
     "                    (default 500us; shorter ones are only counted)\n"
     "  --trigger PIN:rise|fall|change\n"
     "                    start the file at that edge of the pin\n"
     "  --pre DURATION    with --trigger: keep that long from before it (0 or more)\n"
     "  --all             record the 12 output pins too\n"
     "Without --for or --edges it records until Ctrl+C, SIGTERM or SIGHUP.\n"
     "FILE.gtkw beside it opens it in GTKWave with every wire: gtkwave FILE.gtkw\n"
     "\n"
     "Exit status: 0 recorded (also when a signal ends it), 2 the port cannot be\n"
     "used, 73 FILE cannot be written, 74 writing it failed.\n"},
    {"timing",
     "[--json] timing [ADDRESS] [--count N] [--every DURATION] [--width DURATION]\n"
     "\t[--max-late DURATION]",
     "  timing [ADDRESS]  the timing a trigger gets on this PC: pulses on pin 2 at set\n"
     "                    times, how late each came, and through a loopback plug\n"
     "                    how soon the input showed it\n",
     "Pulses pin 2 (D0), each rise at a deadline the program sleeps to, as a program\n"
     "that sends triggers does, and measures per pulse how late the rising write\n"
     "came, how long until the input that a loopback plug returns it on showed it,\n"
     "and how far the width missed: the median, p90, p99 and the worst, a histogram,\n"
     "and where that stands beside an EEG trigger's 1 ms, one sample at 16 kHz\n"
     "(62 us) and LinuxCNC's 20 and 50 us. Without a plug it times the writes alone.\n"
     "It asks for real-time scheduling and locked memory, and says what to change\n"
     "where they are not allowed. Data is put back as found.\n"
     "\n"
     "  --count N         pulses (default 500)\n"
     "  --every DURATION  from one rise to the next (default 20ms)\n"
     "  --width DURATION  each pulse's width, shorter than --every (default 10ms)\n"
     "  --max-late DURATION\n"
     "                    exit with 1 when a rise came later than that\n"
     "\n"
     "Exit status: 0 timed, 1 a rise came later than --max-late, or Data did not\n"
     "read back as put back; 2 the port cannot be used, or was lost during the run.\n"},
    {"reset", "[--json] reset",
     "  reset             put every simulated port back as a machine starts it\n"
     "                    (Data 00h, Command 0Ch), for every program sharing them\n",
     "The simulated ports are shared by every simulated program of this user and\n"
     "keep their registers from one command to the next; reset starts them afresh.\n"
     "\n"
     "Exit status: 0 done.\n",
     true},
}};

// On the simulated ports every entry is listed; on the real ones, those not marked simulatedOnly.
bool Listed(const CommandHelp &help)
{
    return simulatedPorts || !help.simulatedOnly;
}

// Matches the whole name, with no abbreviations. An empty command matches nothing, which is how
// UsageText and HelpText come to their text for the whole program. A simulated command asked of
// the real program is treated as unknown. The pointer goes into kHelp and stays valid as long as
// the program runs.
const CommandHelp *Find(std::string_view command)
{
    for (const CommandHelp &help : kHelp)
        if (help.name == command && Listed(help))
            return &help;
    return nullptr;
}

// One command's usage, with "Usage: " in front when it is the first, or as many spaces when it is
// not, so that the program's name lines up in a list.
std::string UsageLine(const CommandHelp &help, bool first)
{
    std::string line = std::string(first ? "Usage: " : "       ") + programName + " ";
    // Measured before the usage is added: "Usage: kelvanto-check " is 22 characters, so a
    // continuation line starts with 22 spaces. A longer program name moves it along.
    const std::string indent(line.size(), ' ');
    // Only tabs are replaced. A newline is copied as it is, so "\n\t" in the table becomes a new
    // line that starts under the command's first word or option.
    for (const char *c = help.usage; *c; ++c) {
        if (*c == '\t')
            line += indent;
        else
            line += *c;
    }
    return line + "\n";
}

} // namespace

// Keeps the pointer and not a copy, so the characters of name must live as long as anything may
// still print it; a string literal does.
void SetProgramName(const char *name, bool simulated)
{
    programName = name;
    simulatedPorts = simulated;
}

const char *ProgramName()
{
    return programName;
}

bool SimulatedPorts()
{
    return simulatedPorts;
}

// Depends on the simulated flag: reset is a command only after SetProgramName was called with
// simulated true. "help" is not in the table, so this is false for it.
bool IsCommand(std::string_view command)
{
    return Find(command) != nullptr;
}

// An unknown command gets the same text as an empty one, the usage of the whole program, so a
// mistyped name still leads to the list.
std::string UsageText(std::string_view command)
{
    std::string text;
    // For get this gives its usage line and, below it, "kelvanto-check help get" indented to
    // match.
    if (const CommandHelp *help = Find(command))
        return UsageLine(*help, true) + "       " + programName + " help " + std::string(command) + "\n";
    // The text is empty only until the first listed command is added, so just one line begins with
    // "Usage: ", whichever entry that is.
    for (const CommandHelp &help : kHelp)
        if (Listed(help))
            text += UsageLine(help, text.empty());
    return text + "       " + programName + " help [COMMAND] | --help | --version\n";
}

// Like UsageText, falls back to the whole program's text for a name that Find does not know.
std::string HelpText(std::string_view command)
{
    // Built on each call, so it names the program as it is set now. It ends both texts.
    const std::string see = std::string("See ") + programName + "(1).\n";
    // The literals around --json are one string, whose last line is left open: see completes it,
    // giving "A bad command line exits with 64. See kelvanto-check(1)." The 64 is typed out here
    // and in the general help below, so both must change along with kExitUsage.
    if (const CommandHelp *help = Find(command))
        return UsageLine(*help, true) + "\n" + help->details + "\n"
               + "Options of every command:\n"
                 "  --json            one JSON document on standard output, for scripts\n"
                 "\n"
                 "A bad command line exits with 64. "
               + see;
    // Called without a command, UsageText lists them all, then the general line for help and the
    // two options.
    std::string text = UsageText() + "\n"
                       + "List this computer's parallel ports, test one with a loopback plug, read, set\n"
                         "and pulse its pins, and record its inputs to a waveform file.\n"
                         "\n"
                         "Commands:\n";
    // The same filter as in the usage lines, so a command appears in both or in neither.
    for (const CommandHelp &help : kHelp)
        if (Listed(help))
            text += help.summary;
    // help has no entry in the table, so its line is added by hand after the summaries. The
    // default address named here has to agree with the one CommandLine starts from, 0x378.
    text += "  help [COMMAND]    the help of one command: its options and exit statuses\n"
            "\n"
            "ADDRESS is the port's base in hex (378, 378h or 0x378), or its name as ports\n"
            "lists it (parport0, /dev/parport0); 378 when left out.\n"
            "\n"
            "Options:\n"
            "  --json            one JSON document on standard output, for scripts; it\n"
            "                    holds the result and the exit status\n"
            "  -h, --help        this help (after a command: that command's)\n"
            "  -V, --version     the version\n"
            "\n"
            "Exit status: 0 done, 1 a fault found (see each command's help), 2 the port\n"
            "cannot be used, 64 a bad command line; record also 73 and 74.\n";
    return text + see;
}

} // namespace kelvanto::check

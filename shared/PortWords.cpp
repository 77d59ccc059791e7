/*
 * Turns the port library's codes and records into sentences for the user, in Hungarian and English
 * side by side, and the hardware library's notices into English alone. The wording sits in
 * constant tables of rows with numbered placeholders; the functions choose a row by code, state or
 * name prefix, and Fill puts the values in. Clauses without a full stop, such as those of
 * AccessWords and HolderWords, are nested into longer texts by SayWith or Sentence. Nothing here
 * asks the kernel or keeps state between calls, so the result depends on the arguments, apart from
 * the C library's own error texts.
 */
#include "PortWords.h"

#include "InstallPaths.h"
#include "PortAddress.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace kelvanto {

// The path is joined to the text at compile time, so KELVANTO_GUIDE_PATH has to be a string
// literal, not a variable.
const Words MoreWords{"Bővebben: " KELVANTO_GUIDE_PATH, "More: " KELVANTO_GUIDE_PATH};

namespace {

// A row of the tables below: one cause in both languages. %1, %2 and %3
// stand for the values the cause names (a group, an address, a device).
struct Row
{
    // Hungarian comes first in every table: the rows are filled by position, so swapping the two
    // fields would swap the languages without a compile error.
    const char *hu;
    // The same values go into both texts, so a placeholder must mean the same in each. It may
    // stand more than once: kNotInGroup names its group twice, in the clause and in the command.
    const char *en;
};

// Copies the text in one pass and replaces %1 to %4. Inserted values are not scanned again, so a
// group or device name that happens to contain "%2" comes out as it is. A value that is not given
// is empty, and its placeholder vanishes.
std::string Fill(std::string_view text, const std::string &one, const std::string &two, const std::string &three = {},
                 const std::string &four = {})
{
    // In the order of the placeholders: index 0 is %1. A fifth value needs a longer array and a
    // wider digit check below; the two must agree, or the index runs past the end.
    const std::string *const values[] = {&one, &two, &three, &four};
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // The length check comes before the look at the next character, so a "%" at the very end
        // is copied as it stands. So is one followed by anything but 1 to 4.
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '4') {
            // ++i moves on to the digit and the loop's own ++i moves past it. For "%2" the index
            // is '2' - '1' = 1, the second value.
            out += *values[text[++i] - '1'];
            continue;
        }
        out += text[i];
    }
    return out;
}

// Passes two values at most: a row with %3 or %4 would lose them here, which is why kForeign goes
// to Fill directly.
Words Say(const Row &row, const std::string &one = {}, const std::string &two = {})
{
    return {Fill(row.hu, one, two), Fill(row.en, one, two)};
}

// A row whose %1 is another row, each language with its own.
Words SayWith(const Row &row, const Words &part)
{
    // The part is already filled in, so it goes in as plain text and its own placeholders are not
    // looked at again.
    return {Fill(row.hu, part.hu, {}), Fill(row.en, part.en, {})};
}

// The ppdev module missing, with its remedy: worded here alone, and every
// text that names the cause takes it from here.
constexpr Row kPpdevNotLoaded{"a ppdev modul nincs betöltve (sudo modprobe ppdev)",
                              "the ppdev module is not loaded (sudo modprobe ppdev)"};
// Why this user cannot use a port without ppdev, as a clause; %1: the cause.
constexpr Row kNoPpdev{"nincs hozzá /dev/parport eszköz, mert %1", "it has no /dev/parport device: %1"};

// Why no port can be reached at all, by DriverProblemCode.
constexpr Row kDriverProblems[] = {
    /* DriverProblemUnknown */
    {"A program nem ér el párhuzamos portot. Linuxon ehhez a ppdev modul kell (sudo modprobe ppdev), és a "
     "felhasználónak az lp csoport tagjának kell lennie (sudo usermod -aG lp $USER, majd jelentkezzen be újra).",
     "The program cannot reach a parallel port. On Linux it needs the ppdev module (sudo modprobe ppdev) and a user "
     "in group lp (sudo usermod -aG lp $USER, then log in again)."},
    /* DriverProblemNoPort */
    {"A program nem talál párhuzamos portot: a kernel egyet sem ismer. Vagy nincs port a gépben, vagy nincs "
     "betöltve a meghajtója: sudo modprobe parport_pc (és nézze meg, hogy a port be van-e kapcsolva a BIOS/UEFI "
     "beállításaiban).",
     "The program finds no parallel port: the kernel knows none. Either this computer has no port, or its driver is "
     "not loaded: sudo modprobe parport_pc (and check that the port is enabled in the BIOS/UEFI setup)."},
    /* DriverProblemNoPpdev; %1: kNoPpdev */
    {"A kernel ismeri a párhuzamos portot, de %1. Töltse be, majd indítsa újra a programot.",
     "The kernel knows the parallel port, but %1. Load it, then start the program again."},
    /* DriverProblemNotInGroup */
    {"Ez a felhasználó nem használhatja a párhuzamos portot: a /dev/parport eszközt csak a csoportja (%1) tagjai "
     "nyithatják meg. Vegye fel a felhasználót a csoportba: sudo usermod -aG %1 $USER, majd jelentkezzen ki, és "
     "jelentkezzen be újra.",
     "This user may not use the parallel port: the /dev/parport device opens only for members of group %1. Add the "
     "user to the group: sudo usermod -aG %1 $USER, then log out and log in again."},
    /* DriverProblemNoGroupAccess */
    {"Ez a felhasználó nem használhatja a párhuzamos portot: a /dev/parport eszközt csak a root nyithatja meg. Adja "
     "az lp csoportnak egy udev-szabállyal (0660-as jogokkal), és vegye fel a felhasználót az lp csoportba.",
     "This user may not use the parallel port: only root may open the /dev/parport device. Give it to group lp with "
     "a udev rule (mode 0660), and add the user to group lp."},
    /* DriverProblemUsbOnly */
    {"A gép egyetlen párhuzamos csatlakozása egy USB-s nyomtatókábel vagy -átalakító. Az ilyen átalakító csak a "
     "nyomtatandó adatot továbbítja, a port regisztereihez nem ad hozzáférést. Regisztermonitorhoz az alaplapon vagy "
     "egy PCI/PCIe kártyán lévő párhuzamos port kell.",
     "This computer's only parallel connection is a USB printer cable or adapter. Such an adapter passes print data "
     "only and gives no access to the port's registers. A register monitor needs a parallel port on the mainboard or "
     "on a PCI/PCIe card."},
};

// Only the number of rows can be checked here. Their order has to be kept by hand, since the code
// is the index, and a new code has to come after DriverProblemUsbOnly or this line must name the
// new last one.
static_assert(std::size(kDriverProblems) == DriverProblemUsbOnly + 1, "one row per DriverProblemCode, in order");

// Why this user cannot use a port, as a clause.
constexpr Row kNotInGroup{"csak a(z) %1 csoport tagjai használhatják (sudo usermod -aG %1 $USER, majd jelentkezzen "
                          "be újra)",
                          "only members of group %1 may use it (sudo usermod -aG %1 $USER, then log in again)"};
// A library that says "not in the group" without naming it.
constexpr Row kNotInItsGroup{"csak az eszköz csoportjának tagjai használhatják (az ls -l megmutatja, melyik az; sudo "
                             "usermod -aG CSOPORT $USER, majd jelentkezzen be újra)",
                             "only members of the device's group may use it (ls -l shows which; sudo usermod -aG "
                             "GROUP $USER, then log in again)"};
// Has no %1: the file's group does not help here, so the remedy names lp itself.
constexpr Row kNoGroupAccess{"csak a root nyithatja meg (egy udev-szabály adja az lp csoportnak, 0660-as jogokkal)",
                             "only root may open it (a udev rule should give it to group lp, mode 0660)"};
constexpr Row kRefused{"a kernel elutasította", "the kernel refused it"};
// %1 is the system's text for the error number, the same in both languages.
constexpr Row kRefusedWhy{"a kernel elutasította (%1)", "the kernel refused it (%1)"};
constexpr Row kUsbPrinter{"nem érhetők el a regiszterei (egy USB-s nyomtatókábel csak nyomtatandó adatot visz)",
                          "no register access (a USB printer cable prints data only)"};
constexpr Row kNoAddress{"nem érhetők el a regiszterei (a kernel nem ad I/O-címet ennek a portnak)",
                         "no register access (the kernel gives this port no I/O address)"};
// %1 is the bare number of the code, so that a user can still report a cause added to the library
// later.
constexpr Row kUnknownAccess{"ez a felhasználó nem használhatja (a(z) %1. okot ez a program nem ismeri)",
                             "this user cannot use it (cause %1 is unknown to this program)"};

// Who holds a port.
constexpr Row kPrinterDriver{"%1, a kernel nyomtatómeghajtója", "%1, the kernel's printer driver"};
// %1 is the holder's name as the kernel gives it, %2 the device path that HolderWords works out
// from it.
constexpr Row kPpdevProgram{"%1, egy program a %2 eszközön át", "%1, a program using %2"};

// What stands at an address (%1), and what the window shows meanwhile.
constexpr Row kNoPort{"A(z) %1 címen nincs párhuzamos port, amelyet ez a felhasználó elérhetne: a kernel ott nem "
                      "ismer portot.",
                      "There is no parallel port at %1 that this user can reach: the kernel knows no port there."};
constexpr Row kNoPortMeanwhile{"Minden regiszter FFh-t mutat, ahogy az üres busz.",
                               "Every register reads FFh, as an empty bus does."};
constexpr Row kNotListed{"A kernel nem ismer párhuzamos portot a(z) %1 címen.",
                         "The kernel lists no parallel port at %1."};
constexpr Row kNotListedMeanwhile{"A program közvetlenül éri el a címet, ezért azt mutatja, ami ott válaszol; üres "
                                  "címen minden FFh.",
                                  "The program reaches the address directly, so it shows whatever answers there; an "
                                  "empty address reads FFh."};
// %2: the device in parentheses, and the reason after a colon.
constexpr Row kNoAccess{"A(z) %1 címen lévő párhuzamos port%2 ennek a felhasználónak nem érhető el",
                        "The parallel port at %1%2 is not open to this user"};
constexpr Row kNoAccessMeanwhile{"Amíg ez így van, minden regiszter FFh-t mutat.",
                                 "Until this is fixed, every register reads FFh."};
// Ends without a full stop, as kNoAccess does: Sentence adds the holder and the stop. kGone goes
// out through Say alone and so carries its own.
constexpr Row kHeld{"A(z) %1 címen lévő párhuzamos portot%2 most más használja",
                    "The parallel port at %1%2 is in use by another program"};
constexpr Row kHeldMeanwhile{"Amíg el nem engedi, minden regiszter FFh-t mutat, és az írás elvész; utána a figyelés "
                             "magától folytatódik.",
                             "Until it lets go, every register reads FFh and writes are dropped; then monitoring "
                             "goes on by itself."};
// A port in use whose card was pulled or whose driver went: the library
// finds it again once the kernel lists a port at that base.
constexpr Row kGone{"A(z) %1 címen lévő párhuzamos port%2 eltűnt: kihúzták a kártyáját, vagy leválasztották, illetve "
                    "eltávolították a meghajtóját.",
                    "The parallel port at %1%2 went away: its card was pulled, or its driver unbound or unloaded."};
constexpr Row kGoneMeanwhile{"Amíg a kernel újra nem ismer portot ezen a címen, minden regiszter FFh-t mutat, és az "
                             "írás elvész; utána a figyelés magától folytatódik.",
                             "Until the kernel lists a port at that address again, every register reads FFh and "
                             "writes are dropped; then monitoring goes on by itself."};

// An address that belongs to another device (%1), whose driver (%3) the
// kernel lists as claiming a range (%4); %2 says what the device is.
constexpr Row kForeign{"A(z) %1 címen %2 található (meghajtó: `%3`, %4): a Kelvanto nem nyúl más eszköz "
                       "regisztereihez.",
                       "%1 belongs to %2 (driver `%3`, %4): Kelvanto does not touch another device's registers."};
// The same where the kernel's list of claims cannot be read, or hides its
// addresses from this process.
constexpr Row kForeignUnknown{"A Kelvanto nem tudja megállapítani, hogy a(z) %1 cím nem más eszközé-e (a "
                              "/proc/ioports nem olvasható, vagy ez a folyamat nem látja benne a címeket): nem nyúl "
                              "olyan regiszterhez, amelyről nem tudja, hogy szabad.",
                              "Kelvanto cannot tell whether %1 belongs to another device (/proc/ioports cannot be "
                              "read, or hides its addresses from this process): it does not touch registers it "
                              "cannot tell are free."};
constexpr Row kForeignMeanwhile{"Minden regiszter FFh-t mutat, és a program semmit sem ír oda.",
                                "Every register reads FFh, and nothing is written there."};

// What a driver's device is, by the name the kernel gives its claim in
// /proc/ioports: the name's start, and the words.
struct Device
{
    // Compared from the start of the driver's name, with case: "serial" also takes "serial8250",
    // but "acpi" would not match "ACPI".
    const char *name;
    Row what;
};
constexpr Device kDevices[] = {
    {"keyboard", {"a billentyűzetvezérlő", "the keyboard controller"}},
    {"rtc", {"a valós idejű óra", "the real-time clock"}},
    {"serial", {"egy soros port", "a serial port"}},
    {"dma", {"a DMA-vezérlő", "the DMA controller"}},
    {"pic", {"a megszakításvezérlő", "the interrupt controller"}},
    {"timer", {"a rendszer időzítője", "the system timer"}},
    {"PCI conf", {"a PCI konfigurációs tere", "the PCI configuration space"}},
    {"fpu", {"a lebegőpontos egység", "the floating-point unit"}},
    {"vga", {"a videokártya", "the graphics card"}},
    {"ata", {"egy lemezvezérlő", "a disk controller"}},
    {"ide", {"egy lemezvezérlő", "a disk controller"}},
    {"ACPI", {"az energiagazdálkodás (ACPI)", "the power management (ACPI)"}},
    {"pnp", {"az alaplap egy lefoglalt tartománya", "a range the mainboard reserves"}},
};
// For a driver that no row of kDevices matches; the sentence still gives the driver's own name and
// its range.
constexpr Row kOtherDevice{"egy másik eszköz", "another device"};

// What the hardware library writes on standard error, by Notice.
constexpr const char *kNotices[] = {
    /* UsbOnly */
    "this computer's only parallel connection is a USB printer cable or adapter (%1): such an adapter passes print "
    "data only and gives no access to a port's registers; a register monitor needs a parallel port on the mainboard "
    "or on a PCI/PCIe card",
    /* NoAddress */ " (no I/O address)",
    /* NoPort */
    "the kernel knows no parallel port (nothing in /proc/sys/dev/parport): this machine has none, or its driver is "
    "not loaded (sudo modprobe parport_pc; is the port enabled in the BIOS/UEFI setup?)",
    /* NoPpdev; %1: kPpdevNotLoaded */
    "the kernel knows a parallel port but there is no /dev/parportN: %1",
    /* More */ "more in " KELVANTO_GUIDE_PATH,
    /* Ports */ "this computer's ports are %1",
    /* OnePort */ "this computer's port is %1",
    /* NoPortsListed */ "the kernel lists no port with registers on this computer",
    /* NotListed */ "the kernel lists no port at %1; %2",
    /* Unreachable */ "no parallel port at %1 that this user can reach; reads give FFh; %2",
    /* InGroupLp */ " (is this user in group lp?)",
    /* PpdevNotLoaded; %1: kPpdevNotLoaded */ ": %1",
    /* Held */ "%1 (%2) is in use by another program: reads give FFh and writes are dropped until it lets go",
    /* Unbounded */
    "%1 (%2): a claim cannot be given its time limit here (the signal SIGRTMAX is taken, or no timer is left), and "
    "one without it could stall every program that uses a parallel port: taken as in use by another program, reads "
    "give FFh and writes are dropped",
    /* ClaimRefused */ "%1: cannot claim the port: %2",
    /* GoneOrExclusive */ " (the port is gone, or a driver holds it for itself)",
    /* Gone */
    "%1 (%2) went away: the kernel no longer lists a port there (its card pulled, or its driver unbound or "
    "unloaded); reads give FFh and writes are dropped until it comes back",
    /* Back */
    "%1 is back, as parport%2 (%3): reads and writes reach it again; Data and Command are as the kernel "
    "left them",
};

// Notice::Back has to stay the last notice. As above, this catches a missing row but not two rows
// in the wrong order.
static_assert(std::size(kNotices) == size_t(Notice::Back) + 1, "one row per Notice, in order");

// "Head: detail." in each language; "Head." without a detail.
Words Sentence(const Words &head, const Words &detail)
{
    // The head must not end in a full stop, and neither must the detail, or it would be doubled.
    // An empty detail drops the colon too: "in use by another program" simply gets its stop.
    const auto join = [](const std::string &h, const std::string &d) { return h + (d.empty() ? "" : ": " + d) + "."; };
    return {join(head.hu, detail.hu), join(head.en, detail.en)};
}

} // namespace

// Gives whole sentences, unlike AccessWords. An unknown code is no error: it gets the general
// advice.
Words DriverProblemWords(uint8_t code, const std::string &group)
{
    // Runs before the table is indexed, so a code from a newer library cannot read past its end.
    // Without a group name the NotInGroup row would print a command with a hole in it, "usermod
    // -aG  $USER", so the general text is used instead.
    if (code >= std::size(kDriverProblems) || (code == DriverProblemNotInGroup && group.empty()))
        code = DriverProblemUnknown;
    // Three rows nest here: kPpdevNotLoaded goes into kNoPpdev, and that into this one. The result
    // reads "The kernel knows the parallel port, but it has no /dev/parport device: the ppdev
    // module is not loaded (sudo modprobe ppdev). Load it, then ...". Kind and error play no part
    // for this code, hence the fillers.
    if (code == DriverProblemNoPpdev)
        return SayWith(kDriverProblems[code], AccessWords(PortAccessNoPpdev, PortKindParport, 0, {}));
    // Only the NotInGroup row has a %1 on this path; for the others the group is passed and
    // ignored.
    return Say(kDriverProblems[code], group);
}

// Why a port cannot be used, as a clause without capital or full stop, ready to stand after a
// colon. Only some codes use the other arguments: the group for NotInGroup, the error for Refused,
// the kind for NoRegisters.
Words AccessWords(uint8_t access, uint8_t kind, int32_t error, const std::string &group)
{
    switch (access) {
    case PortAccessUsable:
        // Empty words mean there is nothing to explain; Sentence then leaves out the colon.
        return {};
    case PortAccessNoPpdev:
        return SayWith(kNoPpdev, Say(kPpdevNotLoaded));
    case PortAccessNotInGroup:
        return group.empty() ? Say(kNotInItsGroup) : Say(kNotInGroup, group);
    case PortAccessNoGroupAccess:
        return Say(kNoGroupAccess);
    case PortAccessRefused:
        // An error of 0 means that no number is known; strerror would turn it into a text that
        // speaks of success.
        return error ? Say(kRefusedWhy, std::strerror(error)) : Say(kRefused);
    case PortAccessNoRegisters:
        return Say(kind == PortKindUsbPrinter ? kUsbPrinter : kNoAddress);
    }
    // The switch has no default, so codes without a case end here. The uint8_t is widened to int
    // by to_string and printed as digits, 9 as "9", not as a character.
    return Say(kUnknownAccess, std::to_string(access));
}

// The group is read as a C string, so the record's text must be terminated; ListPorts sees to that
// for the records it returns.
Words AccessWords(const PortInfo &port)
{
    return AccessWords(port.access, port.kind, port.error, port.group);
}

// Tells the kind of holder by the start of its name, such as "lp0" for the printer driver. The
// result is a clause for Sentence.
Words HolderWords(const std::string &holder)
{
    if (holder.starts_with("lp"))
        return Say(kPrinterDriver, holder);
    // ppdev names its holders "ppdev%x": ppdeva holds /dev/parport10.
    if (holder.starts_with("ppdev")) {
        // Skips the five letters of "ppdev". The view points into `holder`, which outlives it.
        const std::string_view digits = std::string_view(holder).substr(5);
        unsigned number = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number, 16);
        // The whole rest must be a hexadecimal number that fits: "ppdev1f" gives 1 * 16 + 15 = 31,
        // so /dev/parport31. A bare "ppdev", or one with other letters behind it, falls through to
        // the plain name rather than to a wrong device.
        if (!digits.empty() && error == std::errc() && end == digits.data() + digits.size())
            return Say(kPpdevProgram, holder, "/dev/parport" + std::to_string(number));
    }
    // An unknown holder is named as it is, in both languages. An empty name stays empty, and the
    // sentence then ends without a detail.
    return {holder, holder};
}

// English only. Some notices are mere endings that begin with a space or a colon, such as
// NoAddress, so the caller joins the pieces and the line end itself. For the two ppdev notices the
// values passed in are ignored.
std::string NoticeWords(Notice notice, const std::string &one, const std::string &two, const std::string &three)
{
    // The notices that name the ppdev cause take it from its row.
    if (notice == Notice::NoPpdev || notice == Notice::PpdevNotLoaded)
        return Fill(kNotices[size_t(notice)], kPpdevNotLoaded.en, {});
    // The index is not checked: the notice must be one of the enumerators. Only %1 to %3 can be
    // filled, as no fourth value is passed.
    return Fill(kNotices[size_t(notice)], one, two, three);
}

// Returns a pair: what is at the address, then what the window shows meanwhile. The device, holder
// and group fields must be terminated, as StateAt leaves them; the driver field need not be.
StateWords WordsForState(uint16_t address, const PortState &state)
{
    const std::string at = AddressText(address);
    // Brings its own leading space, because the rows write "%1%2" with nothing between: "at 378h
    // (/dev/parport0) is in use", or "at 378h is in use" when no device is known.
    const std::string device = state.device[0] ? " (" + std::string(state.device) + ")" : std::string();
    switch (state.state) {
    case PortStateNoPort:
        return {Say(kNoPort, at), Say(kNoPortMeanwhile)};
    case PortStateNotListed:
        return {Say(kNotListed, at), Say(kNotListedMeanwhile)};
    case PortStateNoAccess:
        // The kind is fixed as a parallel port, so a state without registers speaks of the missing
        // I/O address, never of a USB printer cable.
        return {
            Sentence(Say(kNoAccess, at, device), AccessWords(state.access, PortKindParport, state.error, state.group)),
            Say(kNoAccessMeanwhile)};
    case PortStateHeld:
        return {Sentence(Say(kHeld, at, device), HolderWords(state.holder)), Say(kHeldMeanwhile)};
    case PortStateGone:
        return {Say(kGone, at, device), Say(kGoneMeanwhile)};
    case PortStateForeign: {
        // StateAt does not terminate this field, so the length is bounded by its size: a name that
        // fills it completely is still read correctly.
        const std::string driver(state.driver, strnlen(state.driver, sizeof state.driver));
        // No driver name stands for a claim list that could not be read, so neither a device nor a
        // range can be named.
        if (driver.empty())
            return {Say(kForeignUnknown, at), Say(kForeignMeanwhile)};
        Row what = kOtherDevice;
        // Goes on after a match, so a later row would win. No name in the table is the start of
        // another, so at most one matches now; a new row that breaks this, say "serial8250", has
        // to stand after the shorter one.
        for (const Device &known : kDevices)
            if (driver.starts_with(known.name))
                what = known.what;
        // Both ends belong to the range, so a single address shows twice: "60h-60h".
        const std::string range = AddressText(state.first) + "-" + AddressText(state.last);
        // Filled language by language, since %2 differs between them and Say has no room for four
        // values. For the keyboard's address: "60h belongs to the keyboard controller (driver
        // `keyboard`, 60h-60h): ...".
        return {{Fill(kForeign.hu, at, what.hu, driver, range), Fill(kForeign.en, at, what.en, driver, range)},
                Say(kForeignMeanwhile)};
    }
    }
    // States without a case, PortStatePort among them, need no explanation and give empty words.
    return {};
}

} // namespace kelvanto

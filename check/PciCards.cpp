/*
 * Reads the PCI devices from sysfs into PciCard records, names them from a pci.ids file and turns
 * them into words, JSON and advice on cards without their driver. ReadPciCards fills the list,
 * then has Name go through the ID file once for all the cards together. CardAt and UnservedCards
 * search that list and hand out pointers into it, so it must outlive their results and stay
 * unchanged. A failed read is not reported: a missing folder gives an empty list, and a missing ID
 * file leaves the names empty.
 */
#include "PciCards.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

namespace kelvanto::check {

namespace {

// A file that cannot be opened gives an empty line, which HexNumber turns into -1, so ReadPciCards
// needs no separate check for it.
std::string ReadLine(const std::string &path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// "0x1415" as sysfs writes an ID or a class; -1 when it is not that.
int64_t HexNumber(std::string_view text)
{
    // The prefix is optional because sysfs writes it and pci.ids does not.
    if (text.starts_with("0x"))
        text.remove_prefix(2);
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // The whole text must be digits: "14g5" stops at the g and gives -1, as do empty text and a
    // number above 32 bits. The signed 64-bit result leaves room for -1 beside the full 32-bit
    // range.
    return text.empty() || error != std::errc() || end != text.data() + text.size() || value > UINT32_MAX
               ? -1
               : int64_t(value);
}

std::string Hex4(uint16_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04x", value);
    return text;
}

// The I/O ranges of a resource file: one line per region, "start end
// flags" in hex; IORESOURCE_IO (100h) in the flags marks an I/O range.
std::vector<PciCard::Range> IoRanges(const std::string &path)
{
    std::vector<PciCard::Range> ranges;
    std::ifstream file(path);
    std::string start, end, flags;
    while (file >> start >> end >> flags) {
        const int64_t first = HexNumber(start), last = HexNumber(end), bits = HexNumber(flags);
        // Drops a region that starts at 0, one beyond the 16-bit port space, and one whose flags
        // lack 100h. "0xe000 0xe007 0x40101" passes: 40101h & 100h is 100h, which gives the range
        // E000h-E007h.
        if (first > 0 && last >= first && bits >= 0 && (bits & 0x100) && last <= 0xFFFF)
            ranges.push_back({uint32_t(first), uint32_t(last)});
    }
    return ranges;
}

// Names the cards from pci.ids: "VVVV  vendor" at the start of a line, then
// "\tDDDD  device" under it; the device classes (from "C ") end the list.
void Name(std::vector<PciCard> &cards, const std::string &ids)
{
    std::ifstream file(ids);
    std::string line;
    int64_t vendor = -1;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        if (line.starts_with("C "))
            break;
        // A line with two tabs is neither a vendor nor a device, so both branches below pass it
        // over.
        const bool device = line[0] == '\t' && line.size() > 1 && line[1] != '\t';
        if (line[0] != '\t') {
            // In "1415  Oxford" the ID is characters 0-3, the spaces are 4-5 and the name starts
            // at 6. A line of another shape sets vendor to -1, so the device lines under it are
            // not credited to the vendor before.
            vendor = line.size() > 6 && line.compare(4, 2, "  ") == 0 ? HexNumber(line.substr(0, 4)) : -1;
            if (vendor >= 0)
                for (PciCard &card : cards)
                    if (card.vendor == vendor)
                        card.vendorName = line.substr(6);
        } else if (device && vendor >= 0 && line.size() > 7 && line.compare(5, 2, "  ") == 0) {
            const int64_t id = HexNumber(line.substr(1, 4));
            for (PciCard &card : cards)
                if (card.vendor == vendor && card.device == id)
                    card.deviceName = line.substr(7);
        }
    }
}

} // namespace

std::vector<PciCard> ReadPciCards(const std::string &root, const std::string &ids)
{
    std::vector<PciCard> cards;
    const std::string folder = root + "/sys/bus/pci/devices";
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return cards;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.starts_with("."))
            continue;
        const std::string path = folder + "/" + name;
        const int64_t vendor = HexNumber(ReadLine(path + "/vendor")), device = HexNumber(ReadLine(path + "/device")),
                      classCode = HexNumber(ReadLine(path + "/class"));
        if (vendor < 0 || vendor > 0xFFFF || device < 0 || device > 0xFFFF || classCode < 0)
            continue;
        PciCard card;
        card.slot = name;
        card.vendor = uint16_t(vendor);
        card.device = uint16_t(device);
        card.classCode = uint32_t(classCode);
        char target[PATH_MAX];
        // readlink adds no terminating zero, hence the length given to the string. Without a link
        // it returns -1 and driver stays empty, which UnservedCards takes as unbound.
        const ssize_t length = ::readlink((path + "/driver").c_str(), target, sizeof target - 1);
        if (length > 0) {
            const std::string link(target, size_t(length));
            // A target ending in "/drivers/parport_pc" gives "parport_pc"; without a slash, npos +
            // 1 is 0 and the whole target is kept.
            card.driver = link.substr(link.rfind('/') + 1);
        }
        card.io = IoRanges(path + "/resource");
        cards.push_back(std::move(card));
    }
    ::closedir(dir);
    // readdir promises no order; sorting by slot keeps the output the same from run to run.
    std::sort(cards.begin(), cards.end(), [](const PciCard &a, const PciCard &b) { return a.slot < b.slot; });
    Name(cards, ids);
    return cards;
}

const PciCard *CardAt(const std::vector<PciCard> &cards, uint16_t base)
{
    for (const PciCard &card : cards)
        for (const PciCard::Range &range : card.io)
            if (base != 0 && range.first <= base && base <= range.last)
                return &card;
    return nullptr;
}

std::string CardWords(const PciCard &card)
{
    std::string words = "PCI " + card.slot + ", " + Hex4(card.vendor) + ":" + Hex4(card.device);
    if (!card.vendorName.empty())
        words += " " + card.vendorName;
    if (!card.deviceName.empty())
        words += " " + card.deviceName;
    return words + (card.driver.empty() ? ", no driver" : ", driver " + card.driver);
}

std::vector<Unserved> UnservedCards(const std::vector<PciCard> &cards)
{
    std::vector<Unserved> list;
    for (const PciCard &card : cards) {
        if (card.Parallel() && card.driver.empty()) {
            Unserved unserved{&card, {}, {}};
            unserved.bind =
                "echo \"" + Hex4(card.vendor) + " " + Hex4(card.device) + "\" > /sys/bus/pci/drivers/parport_pc/new_id";
            unserved.lines = {
                CardWords(card) + ": a parallel port that no driver has taken.",
                "parport_pc serves it once told its IDs; as root, with parport_pc loaded (modprobe parport_pc):",
                "    " + unserved.bind};
            list.push_back(std::move(unserved));
        } else if (card.SerialParallel() && card.driver != "parport_serial") {
            // A card held by another driver comes here too, not just a free one. bind stays empty,
            // as there is no line to offer.
            Unserved unserved{&card, {}, {}};
            unserved.lines = {CardWords(card)
                                  + ": a multiport serial card; one with a parallel port too is "
                                    "served by parport_serial alone,",
                              "which knows each such card's layout by its IDs (modprobe parport_serial). new_id "
                              "cannot give it a layout: a card it does not know needs the driver to learn it."};
            list.push_back(std::move(unserved));
        }
    }
    return list;
}

nlohmann::ordered_json CardJson(const PciCard &card)
{
    char classCode[8];
    // Padded to six digits: 0x070103 is written as 070103.
    std::snprintf(classCode, sizeof classCode, "%06x", card.classCode);
    // Empty text becomes null, so a reader can tell an unknown name or an absent driver from a
    // real value.
    const auto text = [](const std::string &value) {
        return value.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(value);
    };
    return {{"slot", card.slot},
            {"vendor", Hex4(card.vendor)},
            {"device", Hex4(card.device)},
            {"vendor_name", text(card.vendorName)},
            {"device_name", text(card.deviceName)},
            {"class", classCode},
            {"driver", text(card.driver)}};
}

} // namespace kelvanto::check

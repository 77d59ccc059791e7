// The cards that ports shows: read from fixture sysfs trees, one per row,
// named from a small pci.ids, and the unserved parallel-port cards with
// what binds them.
#include "PciCards.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using kelvanto::check::PciCard;

namespace {

// The PCI ID database, cut to what the rows name. The class list after "C "
// names no card.
const char *const kIds = "# the PCI ID database, a few lines of it\n"
                         "1415  Oxford Semiconductor Ltd\n"
                         "\tc118  OX16PCI952 Native 950 UART + parallel\n"
                         "\t\t1415 0001  Some subsystem\n"
                         "8086  Intel Corporation\n"
                         "\t1237  440FX - 82441FX PMC [Natoma]\n"
                         "9710  MosChip Semiconductor Technology Ltd.\n"
                         "\t9805  PCI 1 port parallel adapter\n"
                         "\t9865  PCI 9865 Multi-I/O Controller\n"
                         "C 07  Communication controller\n"
                         "\t01  Parallel controller\n";

// A device as a row gives it: "slot vendor device class driver ranges",
// driver "-" for none, ranges "d000-d007,d010-d017" of I/O or "-".
void MakeDevice(const QString &root, const QString &row)
{
    // All six fields must be there, with one space between them: split() keeps empty parts, so a
    // doubled space would shift the later fields.
    const QStringList f = row.split(u' ');
    const QString dir = root + QStringLiteral("/sys/bus/pci/devices/") + f[0];
    QVERIFY(QDir().mkpath(dir));
    // The lambda returns nothing because QVERIFY leaves a failed function with a bare return. The
    // file is closed, and so flushed, when the lambda ends, before anything reads it.
    const auto write = [&dir](const char *name, const QString &text) {
        QFile file(dir + u'/' + QLatin1String(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text.toLatin1());
    };
    write("vendor", QStringLiteral("0x%1\n").arg(f[1]));
    write("device", QStringLiteral("0x%1\n").arg(f[2]));
    write("class", QStringLiteral("0x%1\n").arg(f[3]));
    // Nothing creates the link's target, so the driver's name can come only from the last part of
    // the link's text. A device without a driver has no link at all, as in sysfs.
    if (f[4] != u"-")
        QVERIFY(QFile::link(QStringLiteral("../../../bus/pci/drivers/") + f[4], dir + QStringLiteral("/driver")));
    // A memory range first (flags 200h), as a card's first region often is.
    QString resource = QStringLiteral("0x00000000fe000000 0x00000000fe000fff 0x0000000000040200\n");
    // Each range becomes a line of start, end and flags, where 100h in the flags marks I/O ports.
    // For d000-d007 the numbers are padded to 16 digits, 000000000000d000 and 000000000000d007.
    if (f[5] != u"-")
        for (const QString &range : f[5].split(u','))
            resource += QStringLiteral("0x%1 0x%2 0x0000000000040101\n")
                            .arg(range.section(u'-', 0, 0).rightJustified(16, u'0'),
                                 range.section(u'-', 1, 1).rightJustified(16, u'0'));
    // A line of zeros is how sysfs shows a region that isn't used, so the reader also meets one
    // that is no range.
    write("resource", resource + QStringLiteral("0x0000000000000000 0x0000000000000000 0x0000000000000000\n"));
}

} // namespace

// Each row builds its own sysfs tree in a temporary folder, and cards() then takes it through the
// whole chain: ReadPciCards gives the list, CardAt picks the card that holds an address, CardWords
// and CardJson describe that card, and UnservedCards goes through the full list. The machine's
// real PCI devices play no part, since both the root folder and the path of the ID file are passed
// in.
class TestPciCards : public QObject
{
    Q_OBJECT

private slots:
    void cards_data()
    {
        QTest::addColumn<QStringList>("devices");
        QTest::addColumn<bool>("ids");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("card");         // CardWords of the card at base; empty: none
        QTest::addColumn<QStringList>("unserved"); // per unserved card: its first line, then its bind line
        QTest::addColumn<QString>("json");         // of the card at base: vendor device class driver names

        // The host bridge has neither a driver nor I/O ports. It must still count as a card read,
        // yet not as unserved, because a missing driver matters only for a card that may have a
        // parallel port.
        const QString host = QStringLiteral("0000:00:00.0 8086 1237 060000 - -");
        const QString oxford = QStringLiteral("0000:05:00.0 1415 c118 070103 parport_pc d000-d007,d010-d017");
        const auto row = [](const char *name, const QStringList &devices, bool ids, const char *base, const char *card,
                            const QStringList &unserved, const char *json) {
            QTest::newRow(name) << devices << ids << QString::fromLatin1(base) << QString::fromLatin1(card) << unserved
                                << QString::fromLatin1(json);
        };
        row("a card that parport_pc serves, named", {host, oxford}, true, "d000",
            "PCI 0000:05:00.0, 1415:c118 Oxford Semiconductor Ltd OX16PCI952 Native 950 UART + parallel, "
            "driver parport_pc",
            {}, "1415 c118 070103 parport_pc named");
        // The end of a range belongs to it, so d017 is still this card's. The expected words stop
        // early because cards() compares only how the text begins.
        row("its second range holds the base too", {host, oxford}, true, "d017", "PCI 0000:05:00.0, 1415:c118 Oxford",
            {}, "1415 c118 070103 parport_pc named");
        // No ID file is written for this row, though its path is still passed. A missing file
        // costs the names and nothing else.
        row("without pci.ids, the IDs alone", {host, oxford}, false, "d000",
            "PCI 0000:05:00.0, 1415:c118, driver parport_pc", {}, "1415 c118 070103 parport_pc unnamed");
        row("the mainboard's port is no card's", {host, oxford}, true, "378", "", {}, "");
        // Class 0701 is a parallel controller. With no driver on it, the card gets a line that
        // hands its vendor and device IDs to parport_pc through new_id.
        row("a parallel card that no driver took", {host, QStringLiteral("0000:03:00.0 9710 9805 070101 - c000-c007")},
            true, "c000",
            "PCI 0000:03:00.0, 9710:9805 MosChip Semiconductor Technology Ltd. PCI 1 port parallel adapter, no driver",
            {QStringLiteral("PCI 0000:03:00.0, 9710:9805 MosChip Semiconductor Technology Ltd. PCI 1 port parallel "
                            "adapter, no driver: a parallel port that no driver has taken."),
             QStringLiteral("echo \"9710 9805\" > /sys/bus/pci/drivers/parport_pc/new_id")},
            "9710 9805 070101 - named");
        // Class 0702 is a multiport serial card, which may or may not have a parallel port. It is
        // therefore reported without a bind line, and the empty string holds that place in the
        // pair.
        row("a serial and parallel card that the serial driver took",
            {QStringLiteral("0000:04:00.0 9710 9865 070200 serial b000-b007")}, true, "b000",
            "PCI 0000:04:00.0, 9710:9865 MosChip Semiconductor Technology Ltd. PCI 9865 Multi-I/O Controller, "
            "driver serial",
            {QStringLiteral("PCI 0000:04:00.0, 9710:9865 MosChip Semiconductor Technology Ltd. PCI 9865 Multi-I/O "
                            "Controller, driver serial: a multiport serial card; one with a parallel port too is "
                            "served by parport_serial alone,"),
             QString()},
            "9710 9865 070200 serial named");
        // The same device and class as in the row before, so the driver alone takes it off the
        // unserved list.
        row("a serial and parallel card that parport_serial serves",
            {QStringLiteral("0000:04:00.0 9710 9865 070200 parport_serial b000-b007")}, false, "b000",
            "PCI 0000:04:00.0, 9710:9865, driver parport_serial", {}, "9710 9865 070200 parport_serial unnamed");
        // With no devices even the sysfs folder is missing, and ReadPciCards has to return an
        // empty list for that.
        row("no PCI at all", {}, true, "378", "", {}, "");
    }
    void cards()
    {
        QFETCH(QStringList, devices);
        QFETCH(bool, ids);
        QFETCH(QString, base);
        // The folder is deleted with its contents when the function ends, including when a failed
        // check returns early.
        QTemporaryDir dir;
        for (const QString &device : devices)
            MakeDevice(dir.path(), device);
        const QString idsFile = dir.filePath(QStringLiteral("pci.ids"));
        if (ids) {
            // The inner block closes the file, and so flushes it, before ReadPciCards opens it.
            QFile file(idsFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(kIds);
        }

        const std::vector<PciCard> cards =
            kelvanto::check::ReadPciCards(dir.path().toStdString(), idsFile.toStdString());
        // All devices count, with or without I/O ports. The cast is needed because QCOMPARE wants
        // the same type on both sides.
        QCOMPARE(cards.size(), size_t(devices.size()));
        // The base is hex without a prefix, hence the explicit 16. A null result means that no
        // card holds the address.
        const PciCard *at = kelvanto::check::CardAt(cards, uint16_t(base.toUInt(nullptr, 16)));
        QFETCH(QString, card);
        if (card.isEmpty()) {
            QVERIFY(!at);
        } else {
            QVERIFY(at);
            QVERIFY2(QString::fromStdString(kelvanto::check::CardWords(*at)).startsWith(card),
                     kelvanto::check::CardWords(*at).c_str());
        }

        QFETCH(QStringList, unserved);
        QStringList found;
        // Each unserved card adds two entries, so a card too many, too few or out of order makes
        // the lists differ. Only the first line of its words is compared here.
        for (const auto &u : kelvanto::check::UnservedCards(cards))
            found << QString::fromStdString(u.lines.front()) << QString::fromStdString(u.bind);
        QCOMPARE(found, unserved);
        // The bind line is said in the words too, as the user copies it.
        for (const auto &u : kelvanto::check::UnservedCards(cards))
            if (!u.bind.empty())
                QVERIFY(std::find(u.lines.begin(), u.lines.end(), "    " + u.bind) != u.lines.end());

        QFETCH(QString, json);
        // The rows without JSON are the ones where no card was found, so this return also keeps
        // the null pointer from being read below.
        if (json.isEmpty())
            return;
        // In a const JSON object, [] may only be used with keys that exist. A card without a
        // driver must therefore have the key with a null value, which is matched to the row's "-".
        const nlohmann::ordered_json j = kelvanto::check::CardJson(*at);
        const QStringList want = json.split(u' ');
        QCOMPARE(QString::fromStdString(j["vendor"].get<std::string>()), want[0]);
        QCOMPARE(QString::fromStdString(j["device"].get<std::string>()), want[1]);
        QCOMPARE(QString::fromStdString(j["class"].get<std::string>()), want[2]);
        QCOMPARE(j["driver"].is_null() ? QStringLiteral("-") : QString::fromStdString(j["driver"].get<std::string>()),
                 want[3]);
        // A named card needs both names. For an unnamed one it is enough that either is not a
        // string.
        QCOMPARE(j["vendor_name"].is_string() && j["device_name"].is_string(), want[4] == u"named");
        QCOMPARE(j["slot"].get<std::string>(), at->slot);
    }
};

QTEST_APPLESS_MAIN(TestPciCards)
#include "tst_pcicards.moc"

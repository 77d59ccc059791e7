#include "DriverMessage.h"

#include "InstallPaths.h"
#include "PortKnowledge.h"

namespace {

const QString MoreHu = QStringLiteral("\nBővebben: " KELVANTO_GUIDE_PATH);
const QString MoreEn = QStringLiteral("\nMore: " KELVANTO_GUIDE_PATH);

} // namespace

QString BothLanguages(const QString &hungarian, const QString &english)
{
    return hungarian + MoreHu + QStringLiteral("\n\n") + english + MoreEn;
}

QString DriverMissingMessage()
{
    const auto answer = kelvanto::AskDriverProblem();
    const uint8_t problem = answer ? answer->code : uint8_t(DriverProblemUnknown);
    const QString name = answer ? QString::fromStdString(answer->group) : QString();

    switch (problem) {
    case DriverProblemNoPort:
        return BothLanguages(
            QStringLiteral("A program nem talál párhuzamos portot: a kernel egyet sem ismer. Vagy nincs port "
                           "a gépben, vagy nincs betöltve a meghajtója: sudo modprobe parport_pc (és nézze "
                           "meg, hogy a port be van-e kapcsolva a BIOS/UEFI beállításaiban)."),
            QStringLiteral("The program finds no parallel port: the kernel knows none. Either this computer "
                           "has no port, or its driver is not loaded: sudo modprobe parport_pc (and check "
                           "that the port is enabled in the BIOS/UEFI setup)."));
    case DriverProblemUsbOnly:
        return BothLanguages(
            QStringLiteral("A gép egyetlen párhuzamos csatlakozása egy USB-s nyomtatókábel vagy -átalakító. Az ilyen "
                           "átalakító csak a nyomtatandó adatot továbbítja, a port regisztereihez nem ad hozzáférést. "
                           "Regisztermonitorhoz az alaplapon vagy egy PCI/PCIe kártyán lévő párhuzamos port kell."),
            QStringLiteral("This computer's only parallel connection is a USB printer cable or adapter. Such an "
                           "adapter passes print data only and gives no access to the port's registers. A register "
                           "monitor needs a parallel port on the mainboard or on a PCI/PCIe card."));
    case DriverProblemNoPpdev:
        return BothLanguages(
            QStringLiteral("A kernel ismeri a párhuzamos portot, de a ppdev modul nincs betöltve, ezért nincs "
                           "/dev/parport eszköz. Töltse be: sudo modprobe ppdev, majd indítsa újra a "
                           "programot."),
            QStringLiteral("The kernel knows the parallel port, but the ppdev module is not loaded, so there "
                           "is no /dev/parport device. Load it with sudo modprobe ppdev, then start the "
                           "program again."));
    case DriverProblemNotInGroup:
        if (!name.isEmpty())
            return BothLanguages(
                QStringLiteral("Ez a felhasználó nem használhatja a párhuzamos portot: a /dev/parport "
                               "eszközt csak a csoportja (%1) tagjai nyithatják meg. Vegye fel a "
                               "felhasználót a csoportba: sudo usermod -aG %1 $USER, majd jelentkezzen ki, "
                               "és jelentkezzen be újra.")
                    .arg(name),
                QStringLiteral("This user may not use the parallel port: the /dev/parport device opens only "
                               "for members of group %1. Add the user to the group: sudo usermod -aG %1 "
                               "$USER, then log out and log in again.")
                    .arg(name));
        break;
    case DriverProblemNoGroupAccess:
        return BothLanguages(
            QStringLiteral("Ez a felhasználó nem használhatja a párhuzamos portot: a /dev/parport eszközt csak "
                           "a root nyithatja meg. Adja az lp csoportnak egy udev-szabállyal (0660-as "
                           "jogokkal), és vegye fel a felhasználót az lp csoportba."),
            QStringLiteral("This user may not use the parallel port: only root may open the /dev/parport "
                           "device. Give it to group lp with a udev rule (mode 0660), and add the user to "
                           "group lp."));
    }
    return BothLanguages(
        QStringLiteral("A program nem ér el párhuzamos portot. Linuxon ehhez a ppdev modul kell (sudo "
                       "modprobe ppdev), és a felhasználónak az lp csoport tagjának kell lennie (sudo usermod "
                       "-aG lp $USER, majd jelentkezzen be újra)."),
        QStringLiteral("The program cannot reach a parallel port. On Linux it needs the ppdev module (sudo "
                       "modprobe ppdev) and a user in group lp (sudo usermod -aG lp $USER, then log in "
                       "again)."));
}

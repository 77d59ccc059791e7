#include "DriverMessage.h"

#include "InstallPaths.h"
#include "PortKnowledge.h"
#include "PortWords.h"

namespace {

const QString MoreHu = QStringLiteral("\nBővebben: " KELVANTO_GUIDE_PATH);
const QString MoreEn = QStringLiteral("\n") + QString::fromUtf8(kelvanto::MoreWords);

// The English half is kelvanto-check's text too.
QString English(uint8_t problem, const QString &group)
{
    return QString::fromStdString(kelvanto::DriverProblemWords(problem, group.toStdString()));
}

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
            English(problem, name));
    case DriverProblemUsbOnly:
        return BothLanguages(
            QStringLiteral("A gép egyetlen párhuzamos csatlakozása egy USB-s nyomtatókábel vagy -átalakító. Az ilyen "
                           "átalakító csak a nyomtatandó adatot továbbítja, a port regisztereihez nem ad hozzáférést. "
                           "Regisztermonitorhoz az alaplapon vagy egy PCI/PCIe kártyán lévő párhuzamos port kell."),
            English(problem, name));
    case DriverProblemNoPpdev:
        return BothLanguages(
            QStringLiteral("A kernel ismeri a párhuzamos portot, de a ppdev modul nincs betöltve, ezért nincs "
                           "/dev/parport eszköz. Töltse be: sudo modprobe ppdev, majd indítsa újra a "
                           "programot."),
            English(problem, name));
    case DriverProblemNotInGroup:
        if (!name.isEmpty())
            return BothLanguages(
                QStringLiteral("Ez a felhasználó nem használhatja a párhuzamos portot: a /dev/parport "
                               "eszközt csak a csoportja (%1) tagjai nyithatják meg. Vegye fel a "
                               "felhasználót a csoportba: sudo usermod -aG %1 $USER, majd jelentkezzen ki, "
                               "és jelentkezzen be újra.")
                    .arg(name),
                English(problem, name));
        break;
    case DriverProblemNoGroupAccess:
        return BothLanguages(
            QStringLiteral("Ez a felhasználó nem használhatja a párhuzamos portot: a /dev/parport eszközt csak "
                           "a root nyithatja meg. Adja az lp csoportnak egy udev-szabállyal (0660-as "
                           "jogokkal), és vegye fel a felhasználót az lp csoportba."),
            English(problem, name));
    }
    return BothLanguages(
        QStringLiteral("A program nem ér el párhuzamos portot. Linuxon ehhez a ppdev modul kell (sudo "
                       "modprobe ppdev), és a felhasználónak az lp csoport tagjának kell lennie (sudo usermod "
                       "-aG lp $USER, majd jelentkezzen be újra)."),
        English(problem, name));
}

// Kelvanto: watch and drive the registers of a PC parallel port.
#include "Unit1.h"
#include "kit/Application.h"
#include "kit/EndWithin.h"

int main(int argc, char *argv[])
{
    TApplication app(argc, argv);
    // Lets the desktop match the window to its entry and icon (Wayland's app id).
    QGuiApplication::setDesktopFileName(QStringLiteral(KELVANTO_DESKTOP_ID));
    QCoreApplication::setApplicationVersion(QStringLiteral(KELVANTO_VERSION));
    Application->Initialize();
    Application->SetTitle(QStringLiteral("Kelvanto"));
    Application->CreateForm(&frmMain);
    const int code = Application->Run();
    // Armed before the window goes: destroying it talks to the compositor too.
    EndWithin(std::chrono::seconds(10), code);
    delete frmMain;
    return code;
}

// The program's own main (src/Project1.cpp), on the simulated port, reporting
// when its window is first painted: the start-up figures of the benchmark.
#include "Unit1.h"
#include "kit/Application.h"
#include "shown.h"

int main(int argc, char *argv[])
{
    TApplication app(argc, argv);
    ShownReporter reporter;
    Application->Initialize();
    Application->SetTitle(QStringLiteral("Kelvanto"));
    Application->CreateForm(&frmMain);
    const int code = Application->Run();
    delete frmMain;
    return code;
}

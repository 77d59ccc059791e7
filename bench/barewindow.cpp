// A bare Qt window of a given size (kelvanto-bench-bare <width> <height>),
// reporting when it is first painted (shown.cpp): what the benchmark compares
// Kelvanto's start-up with.
#include <QApplication>
#include <QWidget>
#include <cstdlib>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(argc > 2 ? atoi(argv[1]) : 640, argc > 2 ? atoi(argv[2]) : 480);
    window.show();
    return app.exec();
}

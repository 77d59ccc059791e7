// A bare Qt window of a given size, reporting when it is first painted
// (shown.cpp): what the benchmark compares Kelvanto's start-up with.
//   kelvanto-bench-bare <width> <height> [label]
// With "label" the window holds one line of text in a QLabel: the least that
// any window with text pays for Qt's font database and text drawing.
#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <cstdlib>
#include <cstring>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(argc > 2 ? std::atoi(argv[1]) : 640, argc > 2 ? std::atoi(argv[2]) : 480);
    if (argc > 3 && !std::strcmp(argv[3], "label"))
        (new QLabel(QStringLiteral("Status register"), &window))->move(8, 8);
    window.show();
    return app.exec();
}

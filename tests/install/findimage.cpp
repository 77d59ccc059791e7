// findimage BIG SMALL: prints "x y" of the first place where SMALL appears in
// BIG pixel for pixel (alpha ignored); exit status 1 when it appears nowhere.
// Finds a window's client area in a compositor's screenshot.
#include <QGuiApplication>
#include <QImage>
#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: findimage BIG SMALL\n");
        return 2;
    }
    const QImage big = QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_RGB32);
    const QImage small = QImage(QString::fromLocal8Bit(argv[2])).convertToFormat(QImage::Format_RGB32);
    if (big.isNull() || small.isNull()) {
        std::fprintf(stderr, "findimage: cannot read the pictures\n");
        return 2;
    }
    const auto rgb = [](QRgb p) { return p & 0xffffff; };
    for (int y = 0; y + small.height() <= big.height(); ++y)
        for (int x = 0; x + small.width() <= big.width(); ++x) {
            bool same = true;
            for (int sy = 0; same && sy < small.height(); ++sy) {
                const auto *b = reinterpret_cast<const QRgb *>(big.constScanLine(y + sy)) + x;
                const auto *s = reinterpret_cast<const QRgb *>(small.constScanLine(sy));
                for (int sx = 0; sx < small.width(); ++sx)
                    if (rgb(b[sx]) != rgb(s[sx])) {
                        same = false;
                        break;
                    }
            }
            if (same) {
                std::printf("%d %d\n", x, y);
                return 0;
            }
        }
    return 1;
}

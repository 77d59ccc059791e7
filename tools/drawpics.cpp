// Draws Kelvanto's pictures: the port picture, the two language flags and the application icon.
//
//   drawpics [DIR]          writes portstat.png, flag_hu.png, flag_en.png, kelvanto.png,
//                           kelvanto@2x.png and kelvanto.svg into DIR (default: the current
//                           directory)
//   drawpics --check [DIR]  checks the pictures in DIR: the flat colours and box outlines of the
//                           port picture, and that the pictures are the ones drawn now
//   drawpics --ratio R DIR  writes the drawings the window makes on a screen of device pixel
//                           ratio R into DIR, to look at (the window draws them itself)
//
// The pictures are drawn by the program's own src/Drawings.cpp, which the window also draws them
// with for a screen of another pixel ratio. The port picture and the flags are set pixel by pixel
// (no antialiasing, no fonts), so the output is the same on every machine. The bit cells of the
// window lie exactly over the box interiors of the port picture, so the box outlines there must
// stay where they are.

#include "Drawings.h"

#include <QFile>
#include <QImage>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

using namespace Drawings;

// Palette images keep the flat colours exact and make the transparent colour explicit.
QImage toIndexed(const QImage &img, QRgb transparent)
{
    auto entry = [&](int x, int y) {
        const QRgb c = img.pixel(x, y);
        return qAlpha(c) == 0 || c == transparent ? qRgba(qRed(c), qGreen(c), qBlue(c), 0) : c;
    };
    QList<QRgb> table;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (!table.contains(entry(x, y)))
                table.append(entry(x, y));
    QImage out(img.size(), QImage::Format_Indexed8);
    out.setColorTable(table);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            out.setPixel(x, y, uint(table.indexOf(entry(x, y))));
    return out;
}

QString iconSvg(const std::vector<IconFill> &scene)
{
    auto num = [](double v) { return QString::number(std::abs(v) < 5e-4 ? 0 : v, 'g', 5); };
    auto pt = [&](QPointF p) { return num(p.x()) + ' ' + num(p.y()); };
    QString defs, body;
    for (size_t i = 0; i < scene.size(); ++i) {
        const IconFill &f = scene[i];
        QString d;
        for (int k = 0; k < f.path.elementCount(); ++k) {
            const QPainterPath::Element e = f.path.elementAt(k);
            if (e.isMoveTo())
                d += (k ? "Z M" : "M") + pt(e);
            else if (e.isLineTo())
                d += " L" + pt(e);
            else if (e.isCurveTo()) {
                d += " C" + pt(e) + ' ' + pt(f.path.elementAt(k + 1)) + ' ' + pt(f.path.elementAt(k + 2));
                k += 2;
            }
        }
        defs += QString("    <linearGradient id=\"g%1\" gradientUnits=\"userSpaceOnUse\" x1=\"%2\" "
                        "y1=\"%3\" x2=\"%4\" y2=\"%5\">\n")
                    .arg(i)
                    .arg(num(f.from.x()), num(f.from.y()), num(f.to.x()), num(f.to.y()));
        for (const auto &[at, colour] : f.stops)
            defs +=
                QString("      <stop offset=\"%1\" stop-color=\"%2\"%3/>\n")
                    .arg(num(at), colour.name(),
                         colour.alpha() < 255 ? QString(" stop-opacity=\"%1\"").arg(num(colour.alphaF())) : QString());
        defs += "    </linearGradient>\n";
        body += QString("    <path fill=\"url(#g%1)\" d=\"%2Z\"/>\n").arg(i).arg(d);
    }
    return QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"48\" height=\"48\" "
                   "viewBox=\"0 0 48 48\">\n  <title>Kelvanto</title>\n  <defs>\n%1  </defs>\n"
                   "  <g transform=\"translate(24 24) rotate(%2)\">\n%3  </g>\n</svg>\n")
        .arg(defs, num(IconTurn), body);
}

int failures = 0;
bool expect(bool ok, const char *what, int x = -1, int y = -1)
{
    if (!ok && ++failures <= 20)
        std::fprintf(stderr, "check: %s at (%d, %d)\n", what, x, y);
    return ok;
}

// The boxes of a row at a ratio: each outline and interior on the device
// pixels between its edges (Edge), so that cells placed there at that ratio
// cover the interiors exactly.
void checkBoxes(const QImage &img, qreal ratio, const BoxRow &row)
{
    auto colour = [&](int x, int y) { return qAlpha(img.pixel(x, y)) ? img.pixel(x, y) : Silver; };
    // Every device pixel of the picture's pixels from x0 to x1 and y0 to y1 is c.
    auto all = [&](int x0, int x1, int y0, int y1, QRgb c, const char *what) {
        for (int y = Edge(ratio, y0); y < Edge(ratio, y1 + 1); ++y)
            for (int x = Edge(ratio, x0); x < Edge(ratio, x1 + 1); ++x)
                if (!expect(colour(x, y) == c, what, x, y))
                    return;
    };
    for (int x : row.xs)
        all(x, x, row.top, row.bottom, Black, "vertical outline not black");
    for (int y : {row.top, row.bottom})
        all(row.xs[0], row.xs[8], y, y, Black, "horizontal outline not black");
    for (int b = 0; b < 8; ++b) {
        const int a = row.xs[b], e = row.xs[b + 1];
        all(a + 1, e - 1, row.top + 1, row.bottom - 1, row.fill[b], "stray pixel in a box");
        if (row.bar[b])
            all(a, e, row.top - 2, row.top - 1, Black, "inversion bar not black");
    }
}

// The port picture at a ratio: its size, its seven flat colours with silver
// clear, and its boxes.
void checkPortPicture(const QImage &img, qreal ratio)
{
    const QSize size(Edge(ratio, 437), Edge(ratio, 229));
    if (!expect(img.size() == size, "port picture is not 437 x 229 at its ratio"))
        return;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y), rgb = c | 0xff000000;
            expect(qAlpha(c) == 0 ? rgb == Silver : qAlpha(c) == 255 && rgb != Silver && PortColours.contains(rgb),
                   "foreign colour, or silver not clear", x, y);
        }
    expect(qAlpha(img.pixel(0, size.height() - 1)) == 0, "bottom-left pixel is not the clear background");
    for (const BoxRow *row : {&DataRow, &StatusRow, &CommandRow})
        checkBoxes(img, ratio, *row);
}

int check(const QString &dir)
{
    auto load = [&](const char *name) { return QImage(dir + '/' + name).convertToFormat(QImage::Format_ARGB32); };
    const QImage img = load("portstat.png");
    checkPortPicture(img, 1);
    auto current = [](const QImage &drawn) { return drawn.convertToFormat(QImage::Format_ARGB32); };
    expect(img == current(toIndexed(PortPicture(), Silver)), "portstat.png is not the one drawn now");
    expect(load("flag_hu.png") == current(toIndexed(Flag(true), 0)), "flag_hu.png is not the one drawn now");
    expect(load("flag_en.png") == current(toIndexed(Flag(false), 0)), "flag_en.png is not the one drawn now");
    const QImage icon(dir + "/kelvanto.png");
    expect(icon.size() == QSize(48, 48) && !icon.hasAlphaChannel(), "icon is not 48 x 48 and opaque");
    const QImage icon2x(dir + "/kelvanto@2x.png");
    expect(icon2x.size() == QSize(96, 96) && !icon2x.hasAlphaChannel(), "icon@2x is not 96 x 96 and opaque");
    // The drawings the window makes for a screen of another ratio.
    for (qreal ratio : {1.25, 1.5, 1.75, 2.0, 2.5, 3.0}) {
        checkPortPicture(PortPicture(ratio).convertToFormat(QImage::Format_ARGB32), ratio);
        for (bool hungarian : {true, false})
            expect(Flag(hungarian, ratio).size() == QSize(Edge(ratio, 16), Edge(ratio, 16)), "flag of a wrong size");
    }
    std::printf(failures ? "%d problems\n" : "all pictures check out\n", failures);
    return failures ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && QString(argv[1]) == "--ratio") {
        const qreal ratio = QString(argv[2]).toDouble();
        const QString out = QString::fromLocal8Bit(argv[3]) + '/';
        const bool written = ratio > 0 && PortPicture(ratio).save(out + "portstat.png")
                             && Flag(true, ratio).save(out + "flag_hu.png")
                             && Flag(false, ratio).save(out + "flag_en.png");
        return written ? 0 : 1;
    }
    const bool checking = argc > 1 && QString(argv[1]) == "--check";
    const QString dir = argc > 1 + checking ? QString::fromLocal8Bit(argv[1 + checking]) : ".";
    if (checking)
        return check(dir);

    const std::vector<IconFill> scene = IconScene();
    QFile svg(dir + "/kelvanto.svg");
    const bool ok = toIndexed(PortPicture(), Silver).save(dir + "/portstat.png")
                    && toIndexed(Flag(true), 0).save(dir + "/flag_hu.png")
                    && toIndexed(Flag(false), 0).save(dir + "/flag_en.png") && Icon().save(dir + "/kelvanto.png")
                    && Icon(96).save(dir + "/kelvanto@2x.png") && svg.open(QIODevice::WriteOnly | QIODevice::Truncate)
                    && svg.write(iconSvg(scene).toUtf8()) > 0;
    if (!ok)
        std::fprintf(stderr, "drawpics: cannot write the pictures into %s\n", qPrintable(dir));
    return ok ? 0 : 1;
}

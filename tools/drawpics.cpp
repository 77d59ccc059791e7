// Draws Kelvanto's pictures: the port picture, the two language flags and the application icon.
//
//   drawpics [DIR]          writes portstat.png, flag_hu.png, flag_en.png, kelvanto.png and
//                           kelvanto.svg into DIR (default: the current directory)
//   drawpics --check [DIR]  checks the pictures in DIR: the flat colours and box outlines of the
//                           port picture, and that the pictures are the ones drawn now
//
// The port picture and the flags are set pixel by pixel (no antialiasing, no fonts), so the output
// is the same on every machine. The bit cells of the window lie exactly over the box interiors of
// the port picture, so the box outlines below must stay where they are.

#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

const QRgb Silver = qRgb(192, 192, 192), White = qRgb(255, 255, 255), Black = qRgb(0, 0, 0), Yellow = qRgb(255, 255, 0),
           Blue = qRgb(0, 0, 255), Red = qRgb(255, 0, 0), Green = qRgb(0, 255, 0);
const QList<QRgb> PortColours{Silver, White, Black, Yellow, Blue, Red, Green};

// One row of eight boxes, bit 7 leftmost: nine vertical outline columns, two outline rows.
struct BoxRow
{
    int xs[9];
    int top, bottom;
    QRgb fill[8];
    bool bar[8]; // a 3-pixel top outline marks a line that the port inverts
};
const BoxRow DataRow{{137, 170, 203, 234, 267, 299, 331, 361, 393},
                     0,
                     33,
                     {Yellow, Yellow, Yellow, Yellow, Yellow, Yellow, Yellow, Yellow},
                     {}};
const BoxRow StatusRow{{8, 41, 74, 105, 138, 170, 202, 234, 266},
                       146,
                       179,
                       {White, White, White, White, White, White, White, White},
                       {true, false, false, false, false, false, false, false}};
const BoxRow CommandRow{{170, 202, 234, 266, 299, 331, 363, 393, 425},
                        195,
                        228,
                        {White, White, White, White, Yellow, Yellow, Yellow, Yellow},
                        {false, false, false, false, true, false, true, true}};

// Pin n covers the 16 x 16 pixels from (x - 8, y - 8) to (x + 7, y + 7) of its centre (x, y).
QPoint pinCentre(int n)
{
    return n <= 13 ? QPoint(410 - (n - 1) * 32, 73) : QPoint(42 + (25 - n) * 32, 105);
}

// The top-left pixel of the 2 x 2 pen that leaves pin n from its centre.
QPoint pen(int n)
{
    return pinCentre(n) - QPoint(1, 0);
}

QRgb pinColour(int n)
{
    if (n >= 18)
        return Green; // ground
    if ((n >= 10 && n <= 13) || n == 15)
        return Red; // status inputs
    return Blue;    // data and command outputs
}

// 3 x 5 digits, one string of 15 cells per digit, row by row.
const char *const Digits[10] = {"#### ## ## ####", " # ##  #  # ###", "###  #####  ###", "###  ####  ####",
                                "# ## ####  #  #", "####  ###  ####", "####  #### ####", "###  #  #  #  #",
                                "#### ##### ####", "#### ####  ####"};

void fill(QImage &img, int x0, int y0, int x1, int y1, QRgb c) // inclusive corners
{
    for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y)
        for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x)
            img.setPixel(x, y, c);
}

// A wire 2 pixels wide: each point is the top-left pixel of a 2 x 2 pen moved in straight lines.
void wire(QImage &img, QRgb c, std::initializer_list<QPoint> pts)
{
    for (auto p = pts.begin(); p + 1 != pts.end(); ++p)
        fill(img, p->x(), p->y(), (p + 1)->x() + 1, (p + 1)->y() + 1, c);
}

// Pixels of a shape with a one-pixel black outline: inside pixels with an outside 4-neighbour.
template <typename Inside>
void shape(QImage &img, QRect box, QRgb c, Inside inside)
{
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (inside(x, y))
                img.setPixel(x, y,
                             inside(x - 1, y) && inside(x + 1, y) && inside(x, y - 1) && inside(x, y + 1) ? c : Black);
}

// The connector face: a trapezoid from y = 49 to y = 130, 437 pixels wide just under its rounded
// upper corners and 387 wide at the bottom (x = 25 to 411).
bool inFace(int x, int y)
{
    if (y < 49 || y > 130)
        return false;
    if (x > 218)
        x = 436 - x;
    const double k = 1.0 / 3, side = k * (y - 55) - 0.5; // the side runs from x = 0 to x = 25
    if (x < side)
        return false;
    // Corner arc of radius r touching the top edge and the slanted side.
    const double r = 6, cy = 49 + r, cx = r * std::hypot(1, k) + k * (cy - 55) - 0.5;
    return !(x < cx && y < cy + 2 && std::hypot(x - cx, y - cy) > r + 0.3);
}

void drawPin(QImage &img, int n)
{
    const QPoint c = pinCentre(n);
    shape(img, QRect(c.x() - 8, c.y() - 8, 16, 16), pinColour(n),
          [c](int x, int y) { return std::hypot(x + 0.5 - c.x(), y + 0.5 - c.y()) <= 8; });
    const QString text = QString::number(n);
    const QRgb ink = n >= 18 ? Black : White;
    int left = c.x() - (text.size() == 1 ? 2 : 4);
    for (QChar ch : text) {
        const char *cells = Digits[ch.digitValue()];
        for (int i = 0; i < 15; ++i)
            if (cells[i] == '#')
                img.setPixel(left + i % 3, c.y() - 3 + i / 3, ink);
        left += 4;
    }
}

void drawBoxes(QImage &img, const BoxRow &row)
{
    for (int b = 0; b < 8; ++b) {
        const int a = row.xs[b], e = row.xs[b + 1];
        fill(img, a + 1, row.top + 1, e - 1, row.bottom - 1, row.fill[b]);
        if (row.bar[b])
            fill(img, a, row.top - 2, e, row.top - 1, Black);
    }
    for (int x : row.xs)
        fill(img, x, row.top, x, row.bottom, Black);
    for (int y : {row.top, row.bottom})
        fill(img, row.xs[0], y, row.xs[8], y, Black);
}

// The left pen column of a wire meeting box b of a row in its middle, the pair nearer to pinX.
int middleOf(const BoxRow &row, int b, int pinX)
{
    const int a = row.xs[b], n = row.xs[b + 1] - a - 1;
    if (n % 2 == 0)
        return a + n / 2;
    const int m = a + (n + 1) / 2;
    return std::abs(m - pinX) < std::abs(m + 1 - pinX) ? m - 1 : m;
}

QImage portPicture()
{
    QImage img(437, 229, QImage::Format_RGB32);
    img.fill(Silver);
    shape(img, QRect(0, 49, 437, 82), White, inFace);

    // Data lines D7..D0 on pins 9..2, each straight up into the box above its pin.
    for (int b = 0; b < 8; ++b) {
        const QPoint p = pinCentre(9 - b);
        const int x = middleOf(DataRow, b, p.x());
        wire(img, Blue, {{x, DataRow.bottom + 1}, {x, p.y()}});
    }
    // Status inputs. The middles of boxes S7..S4 lie right under pins 13..10, whose wires come
    // down there, so every status wire lands in the right-hand part of its box instead. Pin 13
    // crosses between the pin rows to the gap under pin 9; pin 15 crosses to the gap under pin 8.
    const int s = StatusRow.top - 2;                                                  // last pen row above a status box
    wire(img, Red, {pen(11), {89, 117}, {33, 117}, {33, s - 2}});                     // S7
    wire(img, Red, {pen(10), {121, 136}, {65, 136}, {65, s}});                        // S6
    wire(img, Red, {pen(12), {57, 124}, {97, 124}, {97, s}});                         // S5
    wire(img, Red, {pen(13), {25, 88}, {153, 88}, {153, 117}, {129, 117}, {129, s}}); // S4
    wire(img, Red, {pen(15), {361, 88}, {185, 88}, {185, 124}, {161, 124}, {161, s}}); // S3
    // Command outputs: pins 17, 16 and 14 stand over box outlines, so they jog below the connector.
    const int c = CommandRow.top - 2, jog = 160;
    wire(img, Blue, {pen(17), {297, jog}, {314, jog}, {314, c - 2}}); // C3
    wire(img, Blue, {pen(16), {329, jog}, {346, jog}, {346, c}});     // C2
    wire(img, Blue, {pen(14), {393, jog}, {377, jog}, {377, c - 2}}); // C1
    wire(img, Blue, {pen(1) - QPoint(1, 0), {408, c - 2}});           // C0, one pixel left, clear of the face's corner

    for (int n = 1; n <= 25; ++n)
        drawPin(img, n);
    for (const BoxRow *row : {&DataRow, &StatusRow, &CommandRow})
        drawBoxes(img, *row);
    return img;
}

QImage flag(bool hungarian)
{
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    if (hungarian) {
        const QRgb bands[3] = {Red, White, qRgb(0, 128, 0)};
        for (int i = 0; i < 3; ++i)
            fill(img, 0, 2 + 4 * i, 15, 5 + 4 * i, bands[i]);
        return img;
    }
    for (int y = 2; y <= 14; ++y)
        fill(img, 0, y, 15, y, y % 2 ? White : Red);
    fill(img, 0, 2, 6, 8, Blue);
    for (int y = 3; y <= 7; ++y)
        for (int x = y % 2 ? 1 : 2; x <= 5; x += 2)
            img.setPixel(x, y, White);
    return img;
}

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

// The icon is one list of filled paths in a frame turned so the connector runs from lower left to
// upper right; the same list is painted into the 48 x 48 image and written out as SVG.
using Stops = std::vector<std::pair<double, QColor>>;
struct Fill
{
    QPainterPath path;
    QPointF from, to; // linear gradient axis
    Stops stops;
};

QPainterPath roundRect(double x, double y, double w, double h, double r)
{
    QPainterPath p;
    p.addRoundedRect(x, y, w, h, r, r);
    return p;
}

QPainterPath trapezoid(double topHalf, double bottomHalf, double halfHeight, double r)
{
    QPainterPath p; // corners rounded with quadratic curves
    const QPointF c[4] = {
        {-topHalf, -halfHeight}, {topHalf, -halfHeight}, {bottomHalf, halfHeight}, {-bottomHalf, halfHeight}};
    for (int i = 0; i < 4; ++i) {
        const QPointF a = c[(i + 3) % 4], b = c[i], n = c[(i + 1) % 4];
        const QPointF in = b + (a - b) * (r / std::hypot(a.x() - b.x(), a.y() - b.y()));
        const QPointF out = b + (n - b) * (r / std::hypot(n.x() - b.x(), n.y() - b.y()));
        i == 0 ? p.moveTo(in) : p.lineTo(in);
        p.quadTo(b, out);
    }
    p.closeSubpath();
    return p;
}

QPainterPath circle(double x, double y, double r)
{
    QPainterPath p;
    p.addEllipse(QPointF(x, y), r, r);
    return p;
}

std::vector<Fill> iconScene()
{
    std::vector<Fill> s;
    // Light falls from the top of the turned frame: gradients run down its short axis by default.
    auto add = [&s](const QPainterPath &p, const Stops &stops, QPointF from = {}, QPointF to = {}) {
        const QRectF r = p.boundingRect();
        if (from == to)
            from = {r.center().x(), r.top()}, to = {r.center().x(), r.bottom()};
        s.push_back({p, from, to, stops});
    };
    const QColor hi(250, 250, 250), mid(172, 174, 178), lo(86, 88, 92), dark(22, 23, 26);
    add(roundRect(-40, -40, 80, 80, 0), {{0, QColor(82, 84, 88)}, {1, QColor(30, 31, 34)}}, {-20, -30}, {20, 30});
    for (double d : {2.6, 1.6}) // soft shadow under the shell
        add(roundRect(-23.6 + d / 3, -9.1 + d, 47.2, 18.2, 3.4), {{0, QColor(0, 0, 0, 70)}});
    add(roundRect(-23.6, -9.1, 47.2, 18.2, 3.4), {{0, QColor(60, 62, 66)}, {1, dark}});
    add(roundRect(-23, -8.5, 46, 17, 3), {{0, hi}, {0.45, mid}, {1, lo}});
    add(roundRect(-22.2, -7.7, 44.4, 15.4, 2.4),
        {{0, QColor(196, 198, 202)}, {0.5, QColor(232, 233, 236)}, {1, QColor(146, 148, 152)}}, {-22, 0}, {22, 0});
    for (double x : {-19.2, 19.2}) { // mounting posts: hex standoffs with a threaded hole
        for (double r : {3.9, 3.3}) {
            QPainterPath hex;
            for (int i = 0; i < 6; ++i) {
                const QPointF v(x + r * std::cos(i * M_PI / 3), r * std::sin(i * M_PI / 3));
                i ? hex.lineTo(v) : hex.moveTo(v);
            }
            hex.closeSubpath();
            add(hex, r > 3.5 ? Stops{{0, lo}, {1, dark}} : Stops{{0, hi}, {0.55, mid}, {1, lo}});
        }
        add(circle(x, 0, 1.5), {{0, QColor(8, 8, 10)}, {1, QColor(120, 122, 126)}});
    }
    add(trapezoid(15.7, 13.1, 6.7, 2.2), {{0, QColor(0, 0, 0, 110)}});           // step under the shroud
    add(trapezoid(14.8, 12.2, 5.8, 2.0), {{0, hi}, {1, QColor(120, 122, 126)}}); // shroud rim
    add(trapezoid(13.9, 11.4, 5.0, 1.6), {{0, QColor(70, 72, 76)}, {1, QColor(210, 212, 216)}});
    add(trapezoid(13.2, 10.8, 4.3, 1.3), {{0, QColor(8, 8, 10)}, {1, QColor(48, 50, 54)}}); // insulator
    for (int i = 0; i < 25; ++i) { // socket contacts: 13 above, 12 below
        const bool top = i < 13;
        const double x = top ? -11.4 + i * 1.9 : -10.45 + (i - 13) * 1.9, y = top ? -1.8 : 1.8;
        add(circle(x, y, 0.7), {{0, QColor(255, 232, 160)}, {1, QColor(140, 100, 36)}});
    }
    return s;
}

const double IconTurn = -40;

QImage iconImage(const std::vector<Fill> &scene)
{
    QImage img(48, 48, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.translate(24, 24);
    p.rotate(IconTurn);
    for (const Fill &f : scene) {
        QLinearGradient g(f.from, f.to);
        for (const auto &[at, colour] : f.stops)
            g.setColorAt(at, colour);
        p.setBrush(g);
        p.drawPath(f.path);
    }
    return img;
}

QString iconSvg(const std::vector<Fill> &scene)
{
    auto num = [](double v) { return QString::number(std::abs(v) < 5e-4 ? 0 : v, 'g', 5); };
    auto pt = [&](QPointF p) { return num(p.x()) + ' ' + num(p.y()); };
    QString defs, body;
    for (size_t i = 0; i < scene.size(); ++i) {
        const Fill &f = scene[i];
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

void checkBoxes(const QImage &img, const BoxRow &row)
{
    auto colour = [&](int x, int y) { return qAlpha(img.pixel(x, y)) ? img.pixel(x, y) : Silver; };
    for (int y = row.top; y <= row.bottom; ++y)
        for (int x : row.xs)
            expect(colour(x, y) == Black, "vertical outline not black", x, y);
    for (int x = row.xs[0]; x <= row.xs[8]; ++x)
        for (int y : {row.top, row.bottom})
            expect(colour(x, y) == Black, "horizontal outline not black", x, y);
    for (int b = 0; b < 8; ++b) {
        const int a = row.xs[b], e = row.xs[b + 1];
        for (int y = row.top + 1; y < row.bottom; ++y)
            for (int x = a + 1; x < e; ++x)
                expect(colour(x, y) == row.fill[b], "stray pixel in a box", x, y);
        for (int x = a; x <= e; ++x)
            for (int y : {row.top - 2, row.top - 1})
                if (row.bar[b])
                    expect(colour(x, y) == Black, "inversion bar not black", x, y);
    }
}

int check(const QString &dir)
{
    auto load = [&](const char *name) { return QImage(dir + '/' + name).convertToFormat(QImage::Format_ARGB32); };
    const QImage img = load("portstat.png");
    if (!expect(img.size() == QSize(437, 229), "port picture is not 437 x 229"))
        return 1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y), rgb = c | 0xff000000;
            expect(qAlpha(c) == 0 ? rgb == Silver : qAlpha(c) == 255 && rgb != Silver && PortColours.contains(rgb),
                   "foreign colour, or silver not clear", x, y);
        }
    expect(qAlpha(img.pixel(0, 228)) == 0, "bottom-left pixel is not the clear background", 0, 228);
    for (const BoxRow *row : {&DataRow, &StatusRow, &CommandRow})
        checkBoxes(img, *row);
    auto current = [](const QImage &drawn) { return drawn.convertToFormat(QImage::Format_ARGB32); };
    expect(img == current(toIndexed(portPicture(), Silver)), "portstat.png is not the one drawn now");
    expect(load("flag_hu.png") == current(toIndexed(flag(true), 0)), "flag_hu.png is not the one drawn now");
    expect(load("flag_en.png") == current(toIndexed(flag(false), 0)), "flag_en.png is not the one drawn now");
    const QImage icon(dir + "/kelvanto.png");
    expect(icon.size() == QSize(48, 48) && !icon.hasAlphaChannel(), "icon is not 48 x 48 and opaque");
    std::printf(failures ? "%d problems\n" : "all pictures check out\n", failures);
    return failures ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    const bool checking = argc > 1 && QString(argv[1]) == "--check";
    const QString dir = argc > 1 + checking ? QString::fromLocal8Bit(argv[1 + checking]) : ".";
    if (checking)
        return check(dir);

    const std::vector<Fill> scene = iconScene();
    QFile svg(dir + "/kelvanto.svg");
    const bool ok = toIndexed(portPicture(), Silver).save(dir + "/portstat.png")
                    && toIndexed(flag(true), 0).save(dir + "/flag_hu.png")
                    && toIndexed(flag(false), 0).save(dir + "/flag_en.png")
                    && iconImage(scene).save(dir + "/kelvanto.png")
                    && svg.open(QIODevice::WriteOnly | QIODevice::Truncate) && svg.write(iconSvg(scene).toUtf8()) > 0;
    if (!ok)
        std::fprintf(stderr, "drawpics: cannot write the pictures into %s\n", qPrintable(dir));
    return ok ? 0 : 1;
}

#include "Drawings.h"

#include <QLinearGradient>
#include <QPainter>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace Drawings {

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

int Edge(qreal ratio, int x)
{
    return qFloor(x * ratio + 0.5);
}

namespace {

const QRgb FlagGreen = qRgb(0, 128, 0);

// A picture of flat colours, one palette entry a colour, drawn in the
// picture's own pixels and set on the device pixels they cover at a ratio.
class Canvas
{
public:
    Canvas(QSize size, qreal ratio, QRgb clear)
        : m_ratio(ratio),
          m_image(Edge(ratio, size.width()), Edge(ratio, size.height()), QImage::Format_Indexed8),
          m_table{clear, White, Black, Yellow, Blue, Red, Green, FlagGreen}
    {
        m_image.setColorTable(m_table);
        m_image.fill(0);
        m_bits = m_image.bits();
        m_stride = m_image.bytesPerLine();
    }

    // The pixels from (x0, y0) to (x1, y1), both corners included.
    void Fill(int x0, int y0, int x1, int y1, QRgb c)
    {
        const int left = Edge(m_ratio, std::min(x0, x1)), right = Edge(m_ratio, std::max(x0, x1) + 1);
        const int top = Edge(m_ratio, std::min(y0, y1)), bottom = Edge(m_ratio, std::max(y0, y1) + 1);
        const uchar index = Index(c);
        for (int y = top; y < bottom; ++y)
            std::memset(Line(y) + left, index, size_t(right - left));
    }

    // A shape inside box with an outline of one picture pixel in black, at
    // least one device pixel: the device pixels inside it with an outside
    // one that near across or down. inside(x, y) takes a point in the
    // picture's pixels, where (x + 0.5, y + 0.5) is the middle of pixel (x, y).
    template <typename Inside>
    void Shape(QRect box, QRgb c, Inside inside)
    {
        const int left = Edge(m_ratio, box.left()), right = Edge(m_ratio, box.right() + 1);
        const int top = Edge(m_ratio, box.top()), bottom = Edge(m_ratio, box.bottom() + 1);
        const int d = std::max(1, qRound(m_ratio)), w = right - left + 2 * d, h = bottom - top + 2 * d;
        std::vector<double> xs(static_cast<size_t>(w));
        for (int i = 0; i < w; ++i)
            xs[size_t(i)] = (left - d + i + 0.5) / m_ratio;
        std::vector<char> in(size_t(w * h));
        for (int j = 0; j < h; ++j) {
            const double y = (top - d + j + 0.5) / m_ratio;
            for (int i = 0; i < w; ++i)
                in[size_t(j * w + i)] = inside(xs[size_t(i)], y);
        }
        const uchar fill = Index(c), outline = Index(Black);
        for (int j = d; j < h - d; ++j)
            for (int i = d; i < w - d; ++i) {
                if (!in[size_t(j * w + i)])
                    continue;
                bool edge = false;
                for (int s = 1; s <= d && !edge; ++s)
                    edge = !in[size_t(j * w + i - s)] || !in[size_t(j * w + i + s)] || !in[size_t((j - s) * w + i)]
                           || !in[size_t((j + s) * w + i)];
                Line(top - d + j)[left - d + i] = edge ? outline : fill;
            }
    }

    QImage Done()
    {
        m_image.setDevicePixelRatio(m_ratio);
        return m_image;
    }

private:
    uchar Index(QRgb c) const { return uchar(m_table.indexOf(c)); }
    uchar *Line(int y) const { return m_bits + qsizetype(y) * m_stride; }

    qreal m_ratio;
    QImage m_image;
    QList<QRgb> m_table;
    uchar *m_bits;
    qsizetype m_stride;
};

// Pin n covers the 16 x 16 pixels from (x - 8, y - 8) to (x + 7, y + 7) of its centre (x, y).
QPoint PinCentre(int n)
{
    return n <= 13 ? QPoint(410 - (n - 1) * 32, 73) : QPoint(42 + (25 - n) * 32, 105);
}

// The top-left pixel of the 2 x 2 pen that leaves pin n from its centre.
QPoint Pen(int n)
{
    return PinCentre(n) - QPoint(1, 0);
}

QRgb PinColour(int n)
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

// A wire 2 pixels wide: each point is the top-left pixel of a 2 x 2 pen moved in straight lines.
void Wire(Canvas &canvas, QRgb c, std::initializer_list<QPoint> pts)
{
    for (auto p = pts.begin(); p + 1 != pts.end(); ++p)
        canvas.Fill(p->x(), p->y(), (p + 1)->x() + 1, (p + 1)->y() + 1, c);
}

// The connector face: a trapezoid from y = 49 to y = 130, 437 pixels wide just under its rounded
// upper corners and 387 wide at the bottom (x = 25 to 411).
bool InFace(double x, double y)
{
    if (y < 49 || y >= 131)
        return false;
    if (x > 218.5)
        x = 437 - x;
    const double k = 1.0 / 3;
    if (x < k * (y - 55.5)) // the side runs from x = 0 to x = 25
        return false;
    // Corner arc of radius 6 touching the top edge and the slanted side.
    static const double cx = 6 * std::hypot(1, k);
    const double cy = 55.5;
    return !(x < cx && y < 57.5 && std::hypot(x - cx, y - cy) > 6.3);
}

void DrawPin(Canvas &canvas, int n)
{
    const QPoint c = PinCentre(n);
    canvas.Shape(QRect(c.x() - 8, c.y() - 8, 16, 16), PinColour(n),
                 [c](double x, double y) { return (x - c.x()) * (x - c.x()) + (y - c.y()) * (y - c.y()) <= 64; });
    const QString text = QString::number(n);
    const QRgb ink = n >= 18 ? Black : White;
    int left = c.x() - (text.size() == 1 ? 2 : 4);
    for (QChar ch : text) {
        const char *cells = Digits[ch.digitValue()];
        for (int i = 0; i < 15; ++i)
            if (cells[i] == '#')
                canvas.Fill(left + i % 3, c.y() - 3 + i / 3, left + i % 3, c.y() - 3 + i / 3, ink);
        left += 4;
    }
}

void DrawBoxes(Canvas &canvas, const BoxRow &row)
{
    for (int b = 0; b < 8; ++b) {
        const int a = row.xs[b], e = row.xs[b + 1];
        canvas.Fill(a + 1, row.top + 1, e - 1, row.bottom - 1, row.fill[b]);
        if (row.bar[b])
            canvas.Fill(a, row.top - 2, e, row.top - 1, Black);
    }
    for (int x : row.xs)
        canvas.Fill(x, row.top, x, row.bottom, Black);
    for (int y : {row.top, row.bottom})
        canvas.Fill(row.xs[0], y, row.xs[8], y, Black);
}

// The left pen column of a wire meeting box b of a row in its middle, the pair nearer to pinX.
int MiddleOf(const BoxRow &row, int b, int pinX)
{
    const int a = row.xs[b], n = row.xs[b + 1] - a - 1;
    if (n % 2 == 0)
        return a + n / 2;
    const int m = a + (n + 1) / 2;
    return std::abs(m - pinX) < std::abs(m + 1 - pinX) ? m - 1 : m;
}

QPainterPath RoundRect(double x, double y, double w, double h, double r)
{
    QPainterPath p;
    p.addRoundedRect(x, y, w, h, r, r);
    return p;
}

QPainterPath Trapezoid(double topHalf, double bottomHalf, double halfHeight, double r)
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

QPainterPath Circle(double x, double y, double r)
{
    QPainterPath p;
    p.addEllipse(QPointF(x, y), r, r);
    return p;
}

} // namespace

QImage PortPicture(qreal ratio)
{
    Canvas canvas(QSize(437, 229), ratio, qRgba(192, 192, 192, 0));
    canvas.Shape(QRect(0, 49, 437, 82), White, [](double x, double y) { return InFace(x, y); });

    // Data lines D7..D0 on pins 9..2, each straight up into the box above its pin.
    for (int b = 0; b < 8; ++b) {
        const QPoint p = PinCentre(9 - b);
        const int x = MiddleOf(DataRow, b, p.x());
        Wire(canvas, Blue, {{x, DataRow.bottom + 1}, {x, p.y()}});
    }
    // Status inputs. The middles of boxes S7..S4 lie right under pins 13..10, whose wires come
    // down there, so every status wire lands in the right-hand part of its box instead. Pin 13
    // crosses between the pin rows to the gap under pin 9; pin 15 crosses to the gap under pin 8.
    const int s = StatusRow.top - 2;                                                      // last pen row above a box
    Wire(canvas, Red, {Pen(11), {89, 117}, {33, 117}, {33, s - 2}});                      // S7
    Wire(canvas, Red, {Pen(10), {121, 136}, {65, 136}, {65, s}});                         // S6
    Wire(canvas, Red, {Pen(12), {57, 124}, {97, 124}, {97, s}});                          // S5
    Wire(canvas, Red, {Pen(13), {25, 88}, {153, 88}, {153, 117}, {129, 117}, {129, s}});  // S4
    Wire(canvas, Red, {Pen(15), {361, 88}, {185, 88}, {185, 124}, {161, 124}, {161, s}}); // S3
    // Command outputs: pins 17, 16 and 14 stand over box outlines, so they jog below the connector.
    const int c = CommandRow.top - 2, jog = 160;
    Wire(canvas, Blue, {Pen(17), {297, jog}, {314, jog}, {314, c - 2}}); // C3
    Wire(canvas, Blue, {Pen(16), {329, jog}, {346, jog}, {346, c}});     // C2
    Wire(canvas, Blue, {Pen(14), {393, jog}, {377, jog}, {377, c - 2}}); // C1
    Wire(canvas, Blue, {Pen(1) - QPoint(1, 0), {408, c - 2}}); // C0, one pixel left, clear of the face's corner

    for (int n = 1; n <= 25; ++n)
        DrawPin(canvas, n);
    for (const BoxRow *row : {&DataRow, &StatusRow, &CommandRow})
        DrawBoxes(canvas, *row);
    return canvas.Done();
}

QImage Flag(bool hungarian, qreal ratio)
{
    Canvas canvas(QSize(16, 16), ratio, qRgba(0, 0, 0, 0));
    if (hungarian) {
        const QRgb bands[3] = {Red, White, FlagGreen};
        for (int i = 0; i < 3; ++i)
            canvas.Fill(0, 2 + 4 * i, 15, 5 + 4 * i, bands[i]);
        return canvas.Done();
    }
    for (int y = 2; y <= 14; ++y)
        canvas.Fill(0, y, 15, y, y % 2 ? White : Red);
    canvas.Fill(0, 2, 6, 8, Blue);
    for (int y = 3; y <= 7; ++y)
        for (int x = y % 2 ? 1 : 2; x <= 5; x += 2)
            canvas.Fill(x, y, x, y, White);
    return canvas.Done();
}

std::vector<IconFill> IconScene()
{
    std::vector<IconFill> s;
    // Light falls from the top of the turned frame: gradients run down its short axis by default.
    auto add = [&s](const QPainterPath &p, const Stops &stops, QPointF from = {}, QPointF to = {}) {
        const QRectF r = p.boundingRect();
        if (from == to)
            from = {r.center().x(), r.top()}, to = {r.center().x(), r.bottom()};
        s.push_back({p, from, to, stops});
    };
    const QColor hi(250, 250, 250), mid(172, 174, 178), lo(86, 88, 92), dark(22, 23, 26);
    add(RoundRect(-40, -40, 80, 80, 0), {{0, QColor(82, 84, 88)}, {1, QColor(30, 31, 34)}}, {-20, -30}, {20, 30});
    for (double d : {2.6, 1.6}) // soft shadow under the shell
        add(RoundRect(-23.6 + d / 3, -9.1 + d, 47.2, 18.2, 3.4), {{0, QColor(0, 0, 0, 70)}});
    add(RoundRect(-23.6, -9.1, 47.2, 18.2, 3.4), {{0, QColor(60, 62, 66)}, {1, dark}});
    add(RoundRect(-23, -8.5, 46, 17, 3), {{0, hi}, {0.45, mid}, {1, lo}});
    add(RoundRect(-22.2, -7.7, 44.4, 15.4, 2.4),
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
        add(Circle(x, 0, 1.5), {{0, QColor(8, 8, 10)}, {1, QColor(120, 122, 126)}});
    }
    add(Trapezoid(15.7, 13.1, 6.7, 2.2), {{0, QColor(0, 0, 0, 110)}});           // step under the shroud
    add(Trapezoid(14.8, 12.2, 5.8, 2.0), {{0, hi}, {1, QColor(120, 122, 126)}}); // shroud rim
    add(Trapezoid(13.9, 11.4, 5.0, 1.6), {{0, QColor(70, 72, 76)}, {1, QColor(210, 212, 216)}});
    add(Trapezoid(13.2, 10.8, 4.3, 1.3), {{0, QColor(8, 8, 10)}, {1, QColor(48, 50, 54)}}); // insulator
    for (int i = 0; i < 25; ++i) { // socket contacts: 13 above, 12 below
        const bool top = i < 13;
        const double x = top ? -11.4 + i * 1.9 : -10.45 + (i - 13) * 1.9, y = top ? -1.8 : 1.8;
        add(Circle(x, y, 0.7), {{0, QColor(255, 232, 160)}, {1, QColor(140, 100, 36)}});
    }
    return s;
}

QImage Icon(int size)
{
    QImage img(size, size, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.scale(size / 48.0, size / 48.0);
    p.translate(24, 24);
    p.rotate(IconTurn);
    for (const IconFill &f : IconScene()) {
        QLinearGradient g(f.from, f.to);
        for (const auto &[at, colour] : f.stops)
            g.setColorAt(at, colour);
        p.setBrush(g);
        p.drawPath(f.path);
    }
    return img;
}

QImage ForResource(const QString &resource, qreal ratio)
{
    QImage drawn;
    if (resource == QLatin1String(":/res/portstat.png"))
        drawn = PortPicture(ratio);
    else if (resource == QLatin1String(":/res/flag_hu.png"))
        drawn = Flag(true, ratio);
    else if (resource == QLatin1String(":/res/flag_en.png"))
        drawn = Flag(false, ratio);
    drawn.setDevicePixelRatio(ratio);
    return drawn;
}

} // namespace Drawings

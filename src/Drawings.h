// The program's pictures as drawn for a device pixel ratio: the port picture
// and the language flags, flat colours set on whole device pixels, and the
// application icon. At ratio 1 they are exactly the pictures in res/, which
// tools/drawpics writes from here; at any other ratio the window draws them
// for its screen (kit/Picture.cpp) instead of enlarging those.
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QString>
#include <utility>
#include <vector>

namespace Drawings {

const QRgb Silver = qRgb(192, 192, 192), White = qRgb(255, 255, 255), Black = qRgb(0, 0, 0), Yellow = qRgb(255, 255, 0),
           Blue = qRgb(0, 0, 255), Red = qRgb(255, 0, 0), Green = qRgb(0, 255, 0);
// The port picture's colours; silver is its clear background.
const QList<QRgb> PortColours{Silver, White, Black, Yellow, Blue, Red, Green};

// One row of eight boxes in the port picture, bit 7 leftmost: nine vertical
// outline columns, two outline rows, in the picture's own (1x) pixels. The
// window's bit cells lie exactly over the box interiors.
struct BoxRow
{
    int xs[9];
    int top, bottom;
    QRgb fill[8];
    bool bar[8]; // a 3-pixel top outline marks a line that the port inverts
};
extern const BoxRow DataRow, StatusRow, CommandRow;

// Where the edge between the picture's pixels x - 1 and x falls at a ratio,
// in device pixels: everything drawn spans whole device pixels from one such
// edge to another.
int Edge(qreal ratio, int x);

// The port picture, 437 x 229 pixels at ratio 1, one palette entry a colour
// with silver clear.
QImage PortPicture(qreal ratio = 1);
// A 16 x 16 language flag, clear above and below.
QImage Flag(bool hungarian, qreal ratio = 1);
// The application icon, size x size, opaque: one list of filled paths in a
// 48 x 48 frame turned so the connector runs from lower left to upper right
// (drawpics writes the same list out as SVG).
using Stops = std::vector<std::pair<double, QColor>>;
struct IconFill
{
    QPainterPath path;
    QPointF from, to; // linear gradient axis
    Stops stops;
};
std::vector<IconFill> IconScene();
const double IconTurn = -40;
QImage Icon(int size = 48);

// The drawing of the port picture or a flag of the resources
// (":/res/portstat.png", ":/res/flag_hu.png", ":/res/flag_en.png") at a
// ratio, its device pixel ratio set; a null image for any other file. (The
// icon is drawn at 48 and 96 pixels by drawpics into res/: painted with
// antialiasing it takes longer to draw than to read.)
QImage ForResource(const QString &resource, qreal ratio);

} // namespace Drawings

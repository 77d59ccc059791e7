// What the window's painting relies on that Qt does not document: values read
// in Qt's own sources, which another Qt version may change. Each says where in
// qtbase it comes from; each was checked against Qt 6.4.2 (Debian 12) and
// Qt 6.8.2 (Debian 13), in both of which it is the same. Should one change,
// tests/tst_firstpaint.cpp (a thread started, an image-format plugin loaded)
// or tests/tst_windowpicture.cpp (pixels off the reference) fails, which is
// the sign to read them again.
#pragma once

#include <QMargins>
#include <QString>

namespace QtInternals {

// The raster engine hands a fill of this many spans (runs of pixels on one
// row) or more to the threads of its thread pool, starting them on its first
// such fill and waiting for them. src/gui/painting/qdrawhelper.cpp,
// QT_THREAD_PARALLEL_FILLS: threads when (count + 32) / 64 > 1.
inline constexpr int ThreadedFillSpans = 96;

// Fusion's group-box frame picture. src/widgets/styles/qfusionstyle.cpp,
// drawPrimitive, PE_FrameGroupBox; the resource is listed in
// src/widgets/CMakeLists.txt, and its file is the same in both versions.
inline QString FusionGroupBoxFrame()
{
    return QStringLiteral(":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png");
}

// How Fusion stretches that picture over a frame: corners and edges this wide
// kept as they are. qfusionstyle.cpp, PE_FrameGroupBox, qDrawBorderPixmap.
inline constexpr QMargins FusionGroupBoxFrameBorder(6, 6, 6, 6);

// Where Fusion 6.4 began a group box's frame below the top of the box: under
// the taller of the title and a radio button's indicator (Fusion's
// PM_ExclusiveIndicatorHeight, 14), plus this gap; a box with neither title
// nor check box began it at the gap alone. qfusionstyle.cpp, static const
// groupBoxTopMargin, and 6.4.2's PE_FrameGroupBox. Fusion 6.8.2 takes the
// frame from QCommonStyle's SC_GroupBoxFrame instead (qcommonstyle.cpp,
// subControlRect, CC_GroupBox: the title's height plus PM_FocusFrameVMargin,
// 2, since its SH_GroupBox_TextLabelVerticalAlignment is AlignTop), which
// starts it higher: 4 pixels for the window's 8-point Tahoma.
inline constexpr int FusionGroupBoxTopMargin = 3;

} // namespace QtInternals

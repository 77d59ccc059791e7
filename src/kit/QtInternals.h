// What the first paint relies on that Qt does not document: values read in
// Qt's own sources, which another Qt version may change. Checked against
// Qt 6.4.2 (Debian 12); each says where in qtbase it comes from. Should one
// change, the window still paints the same pixels, and only the saving is
// lost; tests/tst_firstpaint.cpp then fails (a thread started, an
// image-format plugin loaded), which is the sign to read them again.
#pragma once

#include <QFileInfo>
#include <QString>

namespace QtInternals {

// The raster engine hands a fill of this many spans (runs of pixels on one
// row) or more to the threads of its thread pool, starting them on its first
// such fill and waiting for them. src/gui/painting/qdrawhelper.cpp,
// QT_THREAD_PARALLEL_FILLS: threads when (count + 32) / 64 > 1.
inline constexpr int ThreadedFillSpans = 96;

// Fusion's group-box frame picture, which Fusion loads by file name with the
// format left to guess. src/widgets/styles/qfusionstyle.cpp, drawPrimitive,
// PE_FrameGroupBox; the resource is listed in src/widgets/CMakeLists.txt.
inline QString FusionGroupBoxFrame()
{
    return QStringLiteral(":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png");
}

// The key under which QPixmap::load keeps a picture loaded by file name in
// QPixmapCache, and looks for it first. src/gui/image/qpixmap.cpp,
// QPixmap::load: "qt_pixmap", the absolute path, then the file's time in
// seconds, its size and the pixmap's kind (0: a pixmap, not a bitmap), each
// written by HexString (qhexstring_p.h) byte by byte in memory order, low
// digit first.
inline QString PixmapCacheKey(const QFileInfo &file)
{
    QString key = QStringLiteral("qt_pixmap") + file.absoluteFilePath();
    const auto appendHex = [&key](auto value) {
        const auto *byte = reinterpret_cast<const unsigned char *>(&value);
        for (size_t i = 0; i < sizeof value; ++i, ++byte) {
            key += QLatin1Char("0123456789abcdef"[*byte & 0xf]);
            key += QLatin1Char("0123456789abcdef"[*byte >> 4]);
        }
    };
    appendHex(uint(file.lastModified().toSecsSinceEpoch()));
    appendHex(quint64(file.size()));
    appendHex(uint(0));
    return key;
}

} // namespace QtInternals

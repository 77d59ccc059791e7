#include "kit/Label.h"

#include "kit/Accessible.h"
#include "kit/Application.h"
#include "kit/FramePacer.h"
#include "kit/Picture.h"

#include <QAccessible>
#include <QCache>
#include <QFile>
#include <QFontInfo>
#include <QHash>
#include <QImage>
#include <QMetaMethod>
#include <QPainter>
#include <QRawFont>
#include <QStaticText>
#include <QtMath>
#include <algorithm>
#include <optional>
#include <utility>

namespace {

// A caption's committed picture in one font: its inked pixels, drawn in the
// pen's colour, and where they lie from the point the text is drawn at.
struct FixedCaption
{
    QImage mask; // one bit a pixel: 1 where the text inks
    QHash<QRgb, QImage> coloured;

    const QImage &In(const QColor &color)
    {
        QImage &inked = coloured[color.rgba()];
        if (inked.isNull()) {
            inked = mask;
            inked.setColorTable({qRgba(0, 0, 0, 0), color.rgba()});
            inked = inked.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        }
        return inked;
    }
};

// What the labels learn about fonts and texts, shared by all of them and
// kept as long as the application object (the fonts in it are Qt's).
struct LabelCaches
{
    QHash<QFont, QRawFont> faces;                                        // regular faces, by family and style
    QHash<QFont, bool> measured;                                         // DrawsThinBold, by font
    QCache<std::pair<QFont, QString>, QStaticText> captions{256};        // laid-out texts
    QHash<std::pair<QFont, QString>, std::optional<FixedCaption>> fixed; // by font and caption
};

LabelCaches &Caches()
{
    return ApplicationOwned<LabelCaches>();
}

// Inked pixels of a text's glyphs, each rendered alone as the font draws it
// (from the face's bitmaps where it has them at this size). Glyph by glyph,
// without laying out the text or painting: this runs while the window first
// paints.
int Ink(const QRawFont &font, const QString &text)
{
    int ink = 0;
    for (const quint32 glyph : font.glyphIndexesForString(text)) {
        const QImage mask = font.alphaMapForGlyph(glyph, QRawFont::PixelAntialiasing);
        for (int y = 0; y < mask.height(); ++y)
            for (int x = 0; x < mask.width(); ++x)
                ink += qAlpha(mask.pixel(x, y)) >= 128;
    }
    return ink;
}

// A font in its regular weight at the given size. Fontconfig is asked for
// the regular face's settings once per family and style (a costly question:
// docs/performance.md, second round), and not at all where the window's own font is that
// face, loaded for the window's text already; other sizes are made from it by
// FreeType alone, with the same settings.
QRawFont RegularFace(const QFont &font, qreal pixelSize, const QFont &windowFont)
{
    const auto face = [](QFont f) {
        f.setPixelSize(1);
        return f;
    };
    QFont regular = font;
    regular.setWeight(QFont::Normal);
    QRawFont &known = Caches().faces[face(regular)];
    if (!known.isValid()) {
        if (face(windowFont) == face(regular))
            regular = windowFont;
        else
            regular.setPixelSize(qRound(pixelSize));
        known = QRawFont::fromFont(regular);
    }
    QRawFont sized = known;
    sized.setPixelSize(pixelSize);
    return sized;
}

// Whether a bold font draws strokes no heavier than its regular face. Wine's
// Tahoma Bold is bold only in its bitmaps of 11 and 12 pixels; at other sizes
// its outlines are of regular weight, with the bold face's wider advances.
// Such a font is drawn twice, one pixel apart, as Windows thickens a bold
// that it synthesises: the strokes become bold and the advances, so the
// layout, stay the bold face's. Measured once per font.
bool DrawsThinBold(const QFont &font, const QFont &windowFont)
{
    if (font.weight() < QFont::Bold)
        return false;
    QHash<QFont, bool> &measured = Caches().measured;
    const auto known = measured.constFind(font);
    if (known != measured.cend())
        return *known;
    const QRawFont bold = QRawFont::fromFont(font); // loaded to draw the text anyway
    // Two glyphs tell: a thin bold inks exactly as its regular face, a real
    // one over half as much again (Tahoma Bold at 11 pixels: 51 pixels for
    // "01" against 29). The digits are the cells', drawn in these fonts
    // anyway; the font keeps every glyph it has rendered.
    const QString sample = QStringLiteral("01");
    // A real bold face inks well over a tenth more than its regular one.
    const bool thin = Ink(bold, sample) * 10 < Ink(RegularFace(font, bold.pixelSize(), windowFont), sample) * 11;
    measured.insert(font, thin);
    return thin;
}

// A caption laid out once for each font and text it is shown in, and shared
// by all labels: drawing a text lays it out anew every time, and the window's
// first paint would lay out the 24 bit cells' "0" two and three dozen times,
// twice over where a bold is drawn twice. Texts of more than one line are
// drawn as they are.
bool LaidOut(const QFont &font, const QString &text, QStaticText &laidOut)
{
    if (text.contains(u'\n') || text.contains(u'\t') || text.contains(QChar::LineSeparator))
        return false;
    auto &captions = Caches().captions;
    const std::pair<QFont, QString> textKey(font, text);
    if (const QStaticText *known = captions.object(textKey)) {
        laidOut = *known;
        return true;
    }
    laidOut = QStaticText(text);
    laidOut.setTextFormat(Qt::PlainText);
    laidOut.prepare(QTransform(), font);
    captions.insert(textKey, new QStaticText(laidOut));
    return true;
}

// Where a caption's committed picture in a font is kept, if it has one: only
// single words drawn hinted and without antialiasing, upright and plain.
QString FixedCaptionPath(const QFont &font, const QString &caption)
{
    const bool word = !caption.isEmpty() && std::all_of(caption.cbegin(), caption.cend(), [](QChar c) {
        return c.isLetterOrNumber() && c.unicode() < 128;
    });
    if (!word || !(font.styleStrategy() & QFont::NoAntialias) || font.hintingPreference() != QFont::PreferFullHinting
        || font.pixelSize() <= 0 || font.italic() || font.underline() || font.strikeOut())
        return {};
    return QStringLiteral(":/res/captions/%1-%2-%3-%4.png")
        .arg(font.family().toLower())
        .arg(font.weight())
        .arg(font.pixelSize())
        .arg(caption);
}

// The pixel a glyph drawn without antialiasing is placed from: its text's
// origin taken down to the pixel across and to the nearest pixel down, as
// Qt's raster painter places one.
QPoint GlyphOrigin(QPointF at)
{
    return QPoint(qFloor(at.x()), qRound(at.y()));
}

// The bit cells' digits are drawn from pictures committed with the program
// (res/captions), made from the text as Debian 12's FreeType 2.12.1 renders
// it. FreeType 2.13 reworked its black-and-white rasterizer: 2.13.3 (Debian
// 13) draws Tahoma Bold's 19-pixel "0" with one pixel more at the lower left
// of its bowl, which put 40 pixels apart between the idle windows of the two
// releases and 20 between the monitoring ones. From the pictures, every
// FreeType paints the window alike. The caption stays text for everything
// else: layout, the program's logic, assistive technology. Only where the
// font really is the picture's family (a missing font gives way to another)
// is the picture used. tst_windowpicture makes the pictures again with
// KELVANTO_WRITE_CAPTIONS, on a machine with FreeType 2.12.
FixedCaption *FixedCaptionFor(const QFont &font, const QString &caption)
{
    auto &fixed = Caches().fixed;
    const std::pair<QFont, QString> key(font, caption);
    auto known = fixed.find(key);
    if (known == fixed.end()) {
        std::optional<FixedCaption> found;
        const QString path = FixedCaptionPath(font, caption);
        if (!path.isEmpty() && QFile::exists(path) && QFontInfo(font).family() == font.family()) {
            const QImage mask = ReadPng(path);
            if (mask.format() == QImage::Format_Mono || mask.format() == QImage::Format_MonoLSB)
                found = FixedCaption{mask, {}};
        }
        known = fixed.insert(key, found);
    }
    return known->has_value() ? &**known : nullptr;
}

} // namespace

TLabel::TLabel(QWidget *parent)
    : TClickable(parent)
{
}

void TLabel::setText(const QString &caption)
{
    if (SameText(caption, m_caption))
        return;
    CopyText(m_caption, caption);
    if (m_autoSize)
        FitToText();
    TFramePacer::Schedule(this, m_paintPending);
    // Only while assistive technology listens; the polling loop's unchanged
    // captions never get here.
    if (AccessibilityListens && (m_captionIsValue || accessibleName().isEmpty())) {
        QAccessibleEvent changed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

QString TLabel::SpokenName() const
{
    const QString name = accessibleName();
    if (name.isEmpty())
        return m_caption;
    return m_captionIsValue ? name + QStringLiteral(": ") + m_caption : name;
}

bool TLabel::TakesClicks() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&TLabel::Click));
}

void TLabel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void TLabel::setColor(const QColor &color)
{
    m_color = color;
    // A label of its own colour fills its whole rectangle: what lies beneath
    // need not be painted first when the caption changes.
    setAttribute(Qt::WA_OpaquePaintEvent, m_color.isValid() && m_color.alpha() == 255);
    update();
}

void TLabel::setAutoSize(bool on)
{
    m_autoSize = on;
}

void TLabel::FitToText()
{
    const int width = fontMetrics().horizontalAdvance(m_caption);
    if (width == this->width())
        return;
    if (m_alignment & Qt::AlignRight)
        setGeometry(geometry().right() + 1 - width, y(), width, height());
    else
        resize(width, height());
}

void TLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Without a colour of its own a label takes its parent's: its parent's
    // face shows through, inside a group box as on the window.
    if (m_color.isValid())
        p.fillRect(rect(), m_color);

    QStaticText text;
    const bool laidOut = LaidOut(font(), m_caption, text);
    // The pictures are one pixel a pixel: scaled (QT_SCALE_FACTOR), the text
    // is drawn by the font at its scaled size.
    const bool unscaled = p.deviceTransform().type() <= QTransform::TxTranslate;
    FixedCaption *fixed = laidOut && unscaled ? FixedCaptionFor(font(), m_caption) : nullptr;
    const QPointF at = laidOut ? TextOrigin(text) : QPointF();
    const bool twice = !fixed && DrawsThinBold(font(), window()->font());
    const auto draw = [&](const QPoint &offset, const QColor &color) {
        if (fixed)
            p.drawImage(GlyphOrigin(at) + fixed->mask.offset() + offset, fixed->In(color));
        else if (laidOut)
            DrawLaidOut(p, text, at + offset, color, twice);
        else
            DrawLines(p, rect().translated(offset), color, twice);
    };
    if (isEnabled()) {
        draw({0, 0}, palette().color(QPalette::Active, QPalette::WindowText));
        return;
    }
    // Disabled text is engraved, as on the desktop the window was designed
    // for: a highlight one pixel right and down, the shadow over it in place.
    draw({1, 1}, QColor(255, 255, 255));
    draw({0, 0}, QColor(128, 128, 128));
}

// A thin bold is drawn twice, one pixel apart (DrawsThinBold).
void TLabel::DrawLaidOut(QPainter &p, const QStaticText &text, QPointF at, const QColor &color, bool twice)
{
    p.setPen(color);
    for (int x = 0; x <= int(twice); ++x)
        p.drawStaticText(at + QPointF(x, 0), text);
}

void TLabel::DrawLines(QPainter &p, const QRect &area, const QColor &color, bool twice) const
{
    p.setPen(color);
    for (int x = 0; x <= int(twice); ++x)
        p.drawText(area.translated(x, 0), int(m_alignment), m_caption);
}

QImage TLabel::CaptionAsText() const
{
    QStaticText text;
    if (!LaidOut(font(), m_caption, text))
        return {};
    // Room for whatever a glyph draws outside its line box.
    const int margin = QFontMetrics(font()).height();
    QImage canvas(text.size().toSize() + QSize(2 * margin, 2 * margin), QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        p.setFont(font()); // the one the text was laid out in
        DrawLaidOut(p, text, QPointF(margin, margin), Qt::black, DrawsThinBold(font(), window()->font()));
    }
    QRect inked;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            if (canvas.pixel(x, y) != qRgb(255, 255, 255))
                inked |= QRect(x, y, 1, 1);
    QImage mask(inked.size(), QImage::Format_Mono);
    mask.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            mask.setPixel(x, y, canvas.pixel(inked.topLeft() + QPoint(x, y)) != qRgb(255, 255, 255));
    mask.setOffset(inked.topLeft() - QPoint(margin, margin));
    return mask;
}

QString TLabel::FixedCaptionName() const
{
    return FixedCaptionPath(font(), m_caption).section(u'/', -1);
}

// Where a laid-out caption stands in the label, as drawText places a line:
// by its advance and the font's ascent and descent.
QPointF TLabel::TextOrigin(const QStaticText &text) const
{
    const QFontMetricsF metrics(font());
    const QRectF r = rect();
    QPointF at = r.topLeft();
    if (m_alignment & Qt::AlignRight)
        at.rx() += r.width() - text.size().width();
    else if (m_alignment & Qt::AlignHCenter)
        at.rx() += (r.width() - text.size().width()) / 2;
    if (m_alignment & Qt::AlignBottom)
        at.ry() += r.height() - (metrics.ascent() + metrics.descent());
    else if (m_alignment & Qt::AlignVCenter)
        at.ry() += (r.height() - (metrics.ascent() + metrics.descent())) / 2;
    return at;
}

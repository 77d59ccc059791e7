// The window is one picture whatever Qt it runs on: idle and while Status is
// watched, it paints exactly the committed reference, pixel for pixel. Qt's
// own style has changed how it draws between releases; the application's
// style keeps the look the window was designed with.
//
// KELVANTO_WRITE_PICTURES=DIR writes what the window paints there, under
// the references' names, to look at and, once seen right, to commit.
// KELVANTO_WRITE_CAPTIONS=DIR writes the bit cells' "0" and "1" there as this
// machine's FreeType draws them, the pictures the cells are painted from
// (res/captions): made on Debian 12, whose FreeType painted the references.
#include "session.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <cstring>
#include <functional>
#include <link.h>

namespace {

// What differs: the count of pixels, their bounding box, and a picture with
// the differing pixels in red over a faded copy of the reference.
struct Difference
{
    int pixels = 0;
    QRect box;
    QImage marked;
};

Difference Compare(const QImage &painted, const QImage &reference)
{
    Difference d;
    d.marked = reference.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < d.marked.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(d.marked.scanLine(y));
        for (int x = 0; x < d.marked.width(); ++x) {
            const bool same = painted.pixel(x, y) == line[x];
            const int grey = 192 + qGray(line[x]) / 4;
            line[x] = same ? qRgb(grey, grey, grey) : qRgb(255, 0, 0);
            if (!same) {
                ++d.pixels;
                d.box |= QRect(x, y, 1, 1);
            }
        }
    }
    return d;
}

// The FreeType library that rendered the text, named by its file: the
// references were painted with Debian 12's, 2.12.1 (libfreetype.so.6.18.3).
// FreeType 2.13.3 (Debian 13, .so.6.20.2) rasterizes the cells' 19-pixel
// bold "0" with one pixel more, at the lower left of its bowl.
QString FreeTypeLibrary()
{
    QString found;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *out) {
            if (std::strstr(info->dlpi_name, "/libfreetype.so") == nullptr)
                return 0;
            *static_cast<QString *>(out) = QFileInfo(QString::fromLocal8Bit(info->dlpi_name)).canonicalFilePath();
            return 1;
        },
        &found);
    return found;
}

} // namespace

class TestWindowPicture : public QObject
{
    Q_OBJECT

private slots:
    void writeCaptionPictures()
    {
        const QString out = qEnvironmentVariable("KELVANTO_WRITE_CAPTIONS");
        if (out.isEmpty())
            QSKIP("KELVANTO_WRITE_CAPTIONS=DIR writes the cells' caption pictures");
        Session s;
        TLabel *cell = s.form->lblD0;
        for (const QString caption : {QStringLiteral("0"), QStringLiteral("1")}) {
            cell->setText(caption);
            const QImage mask = cell->CaptionAsText();
            const QString name = cell->FixedCaptionName();
            QVERIFY(!mask.isNull() && !name.isEmpty());
            QVERIFY(QDir().mkpath(out));
            const QString path = QDir(out).filePath(name);
            QVERIFY2(mask.save(path, "PNG"), qPrintable(path));
            qInfo("written: %s, %dx%d from (%d, %d); text rendered by %s", qPrintable(path), mask.width(),
                  mask.height(), mask.offset().x(), mask.offset().y(), qPrintable(FreeTypeLibrary()));
        }
    }

    // Only the cells' own font and digits have pictures; any other caption,
    // and the digits in any other font, are drawn as text.
    void paintedFromPicture_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<std::function<void(QFont &)>>("change");
        QTest::addColumn<bool>("picture");
        const auto same = [](QFont &) {};
        QTest::newRow("0") << "0" << std::function<void(QFont &)>(same) << true;
        QTest::newRow("1") << "1" << std::function<void(QFont &)>(same) << true;
        QTest::newRow("another digit") << "2" << std::function<void(QFont &)>(same) << false;
        QTest::newRow("two digits") << "10" << std::function<void(QFont &)>(same) << false;
        QTest::newRow("18 pixels") << "0" << std::function<void(QFont &)>([](QFont &f) { f.setPixelSize(18); })
                                   << false;
        QTest::newRow("regular") << "0" << std::function<void(QFont &)>([](QFont &f) { f.setBold(false); }) << false;
        QTest::newRow("italic") << "0" << std::function<void(QFont &)>([](QFont &f) { f.setItalic(true); }) << false;
        QTest::newRow("antialiased") << "0" << std::function<void(QFont &)>([](QFont &f) {
            f.setStyleStrategy(QFont::PreferDefault);
        }) << false;
        QTest::newRow("unhinted") << "0" << std::function<void(QFont &)>([](QFont &f) {
            f.setHintingPreference(QFont::PreferNoHinting);
        }) << false;
        QTest::newRow("another family") << "0" << std::function<void(QFont &)>([](QFont &f) {
            f.setFamily(QStringLiteral("DejaVu Sans"));
        }) << false;
    }

    void paintedFromPicture()
    {
        QFETCH(QString, caption);
        QFETCH(std::function<void(QFont &)>, change);
        QFETCH(bool, picture);
        Session s;
        TLabel *cell = s.form->lblD0;
        QFont font = cell->font();
        change(font);
        cell->setFont(font);
        cell->setText(caption);
        const QString name = cell->FixedCaptionName();
        QCOMPARE(!name.isEmpty() && QFile::exists(QStringLiteral(":/res/captions/") + name), picture);
    }

    void sameAsTheReference_data()
    {
        QTest::addColumn<bool>("monitoring");
        QTest::newRow("window-idle") << false;
        QTest::newRow("window-monitoring") << true;
    }

    void sameAsTheReference()
    {
        QFETCH(bool, monitoring);
        const QString name = QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".png");

        Session s;
        QVERIFY(QTest::qWaitForWindowExposed(s.form));
        FakePort::SetValue(0x379, 0x5a);
        QImage painted;
        // What the next frame shows: a changed widget waits for it with its
        // updates off, and grab() would leave it out.
        const auto shoot = [&] {
            TFramePacer::Instance().Flush();
            painted = s.form->grab().toImage().convertToFormat(QImage::Format_RGB32);
        };
        if (monitoring) {
            // Some reads in, so that every cell shows what was read.
            s.Monitor({[] {}, [] {}, shoot});
        } else {
            shoot();
        }
        QVERIFY(!painted.isNull());

        if (const QByteArray out = qgetenv("KELVANTO_WRITE_PICTURES"); !out.isEmpty()) {
            QVERIFY(QDir().mkpath(QString::fromLocal8Bit(out)));
            const QString path = QDir(QString::fromLocal8Bit(out)).filePath(name);
            QVERIFY2(painted.save(path), qPrintable(path));
            qInfo("written: %s", qPrintable(path));
        }

        const QString referencePath = QStringLiteral(KELVANTO_WINDOW_PICTURES "/") + name;
        const QImage reference(referencePath, "PNG");
        QVERIFY2(!reference.isNull(), qPrintable(referencePath));
        QCOMPARE(painted.size(), reference.size());
        const Difference d = Compare(painted, reference);
        if (d.pixels != 0) {
            const QString marked = QDir::current().filePath(QStringLiteral("differs-") + name);
            d.marked.save(marked);
            painted.save(QDir::current().filePath(QStringLiteral("painted-") + name));
            QFAIL(qPrintable(QStringLiteral("%1 pixels differ from %2, within x %3-%4, y %5-%6; marked in red in %7, "
                                            "painted- beside it; text rendered by %8")
                                 .arg(d.pixels)
                                 .arg(referencePath)
                                 .arg(d.box.left())
                                 .arg(d.box.right())
                                 .arg(d.box.top())
                                 .arg(d.box.bottom())
                                 .arg(marked)
                                 .arg(FreeTypeLibrary())));
        }
    }
};

KELVANTO_TEST_MAIN(TestWindowPicture)
#include "tst_windowpicture.moc"

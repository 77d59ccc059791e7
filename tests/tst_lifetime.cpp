// The toolkit's shared objects (the frame pacer, the labels' fonts and laid-out
// texts) go with the application object, while Qt is still whole, and a later
// application starts with objects of its own.
#include "kit/Application.h"
#include "kit/FramePacer.h"
#include "kit/Label.h"

#include <QFont>
#include <QImage>
#include <QScreen>
#include <QTest>

#include <memory>

class TestLifetime : public QObject
{
    Q_OBJECT

private slots:
    void sharedObjectsGoWithTheApplication()
    {
        QImage firstPaint;
        for (int round = 0; round < 2; ++round) {
            char name[] = "tst_lifetime";
            char *argv[] = {name, nullptr};
            int argc = 1;
            bool destroyed = false, qtWhole = false;
            auto app = std::make_unique<TApplication>(argc, argv);
            {
                TFramePacer &pacer = TFramePacer::Instance();
                connect(&pacer, &QObject::destroyed, app.get(), [&] {
                    destroyed = true;
                    qtWhole = QGuiApplication::primaryScreen() != nullptr;
                });

                // A bold caption, which fills all three of the labels' caches.
                TLabel label;
                QFont font = label.font();
                font.setBold(true);
                font.setPixelSize(11);
                label.setFont(font);
                label.resize(60, 16);
                label.setText(QStringLiteral("0123"));
                const QImage painted = label.grab().toImage();
                if (round == 0)
                    firstPaint = painted;
                else
                    QCOMPARE(painted, firstPaint); // drawn with this application's fonts
            }
            app.reset();
            QVERIFY(destroyed);
            QVERIFY(qtWhole);
        }
    }
};

QTEST_APPLESS_MAIN(TestLifetime)
#include "tst_lifetime.moc"

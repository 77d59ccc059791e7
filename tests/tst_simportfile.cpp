// The simulated ports' port file: which file a program takes, that every
// mapping of it holds the same ports, that a file not to be trusted is made
// again (never read, never followed), that a folder open to others is not
// used, and many programs starting, writing and reading at once.
#include "PortFile.h"

#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using kelvanto::sim::LoopbackPorts;
using kelvanto::sim::MapPortFile;
using kelvanto::sim::RegisterSet;

namespace {

constexpr uid_t kNobody = 65534;
constexpr qint64 kFileSize = 64;

RegisterSet *Map(const QString &path)
{
    std::string why;
    RegisterSet *registers = MapPortFile(path.toStdString(), why);
    if (!registers)
        qWarning("%s", why.c_str());
    return registers;
}

QByteArray Read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class TestSimPortFile : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString Path(const QString &name) const { return dir.filePath(name); }

private slots:
    void names_data()
    {
        QTest::addColumn<QByteArray>("named");
        QTest::addColumn<QByteArray>("runtimeDir");
        QTest::addColumn<QStringList>("names");
        const QString fallback = QStringLiteral("/tmp/kelvanto-sim-1000/ports");
        QTest::newRow("runtime folder, then /tmp") << QByteArray() << QByteArray("/run/user/1000")
                                                   << QStringList{"/run/user/1000/kelvanto-sim-ports", fallback};
        QTest::newRow("no runtime folder") << QByteArray() << QByteArray() << QStringList{fallback};
        QTest::newRow("empty runtime folder") << QByteArray() << QByteArray("") << QStringList{fallback};
        QTest::newRow("relative runtime folder") << QByteArray() << QByteArray("run") << QStringList{fallback};
        QTest::newRow("a file named: it alone")
            << QByteArray("/home/a/lesson.port") << QByteArray("/run/user/1000") << QStringList{"/home/a/lesson.port"};
        QTest::newRow("named empty: as unset") << QByteArray("") << QByteArray() << QStringList{fallback};
    }
    void names()
    {
        QFETCH(QByteArray, named);
        QFETCH(QByteArray, runtimeDir);
        QStringList names;
        for (const std::string &name :
             kelvanto::sim::PortFileNames(named.isNull() ? nullptr : named.constData(),
                                          runtimeDir.isNull() ? nullptr : runtimeDir.constData(), 1000))
            names << QString::fromStdString(name);
        QTEST(names, "names");
    }

    // Two mappings of one file are one set of ports: what is written through
    // one is read through the other, and a new file starts as a machine does.
    void mappingsShareThePorts()
    {
        const QString path = Path(QStringLiteral("shared"));
        RegisterSet *first = Map(path), *second = Map(path);
        QVERIFY(first && second && first != second);
        LoopbackPorts writer(first), reader(second);
        QCOMPARE(int(reader.In(0x378)), 0x00);
        QCOMPARE(int(reader.In(0x37A)), 0xCC);
        QCOMPARE(int(reader.In(0x379)), 0xF7);
        writer.Out(0x278, 0x5A);
        writer.Out(0x3BE, 0x04);
        QCOMPARE(int(reader.In(0x278)), 0x5A);
        QCOMPARE(int(reader.In(0x3BE)), 0xC4);
        QCOMPARE(int(reader.In(0x3BD)), 0x77);
        struct stat st = {};
        QCOMPARE(stat(QFile::encodeName(path), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);
    }

    // A file that is not one this program made for this user in this boot
    // is replaced by a fresh one, whatever it holds; the file a link points
    // to is left alone.
    void untrustedFileIsMadeAgain_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("empty") << "truncate 0";
        QTest::newRow("cut short") << "truncate 60";
        QTest::newRow("grown") << "truncate 4096";
        QTest::newRow("another file's magic") << "byte 0";
        QTest::newRow("another layout version") << "byte 8";
        QTest::newRow("another size in the header") << "byte 12";
        QTest::newRow("made in another boot") << "byte 16";
        QTest::newRow("readable by others") << "chmod 0644";
        QTest::newRow("a link to a file") << "symlink";
        QTest::newRow("a named pipe") << "fifo";
        QTest::newRow("another user's file") << "chown";
    }
    void untrustedFileIsMadeAgain()
    {
        QFETCH(QString, damage);
        const QString path = Path(QStringLiteral("damaged-") + QTest::currentDataTag());
        const QString target = path + QStringLiteral(".target");
        {
            RegisterSet *registers = Map(path);
            QVERIFY(registers);
            LoopbackPorts(registers).Out(0x378, 0xFF); // what a fresh file must not show
        }
        const QByteArray good = Read(path);
        const QStringList words = damage.split(u' ');
        const QByteArray file = QFile::encodeName(path);
        if (words[0] == u"truncate") {
            QCOMPARE(truncate(file, words[1].toLongLong()), 0);
        } else if (words[0] == u"byte") {
            QByteArray bytes = good;
            bytes[words[1].toInt()] = char(bytes[words[1].toInt()] ^ 0x01);
            Write(path, bytes);
        } else if (words[0] == u"chmod") {
            QCOMPARE(chmod(file, 0644), 0);
        } else if (words[0] == u"symlink") {
            QVERIFY(QFile::rename(path, target));
            QVERIFY(QFile::link(target, path));
        } else if (words[0] == u"fifo") {
            QVERIFY(QFile::remove(path));
            QCOMPARE(mkfifo(file, 0600), 0);
        } else if (words[0] == u"chown") {
            if (getuid() != 0)
                QSKIP("only root can give a file to another user");
            QCOMPARE(chown(file, kNobody, kNobody), 0);
        }

        RegisterSet *registers = Map(path);
        QVERIFY(registers);
        QCOMPARE(int(LoopbackPorts(registers).In(0x378)), 0x00);
        QCOMPARE(int(LoopbackPorts(registers).In(0x37A)), 0xCC);
        struct stat st = {};
        QCOMPARE(lstat(file, &st), 0);
        QVERIFY(S_ISREG(st.st_mode));
        QCOMPARE(st.st_uid, getuid());
        QCOMPARE(st.st_mode & 0777, 0600u);
        QCOMPARE(qint64(st.st_size), kFileSize);
        if (damage == u"symlink")
            QCOMPARE(Read(target), good); // neither followed nor written
        QCOMPARE(QDir(dir.path()).entryList({QFileInfo(path).fileName() + QStringLiteral(".new-*")}, QDir::System),
                 QStringList());
    }

    // A folder in which someone else could swap the file is not used at all.
    void foreignFolderIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("writable by the group") << "chmod 0770";
        QTest::newRow("writable by all, sticky") << "chmod 1777";
        QTest::newRow("a link to a folder of this user's") << "symlink";
        QTest::newRow("another user's folder") << "chown";
    }
    void foreignFolderIsRefused()
    {
        QFETCH(QString, kind);
        const QString folder = Path(QStringLiteral("folder-") + QTest::currentDataTag());
        const QByteArray name = QFile::encodeName(folder);
        if (kind == u"symlink") {
            QVERIFY(QDir().mkdir(folder + QStringLiteral(".real")));
            QVERIFY(QFile::link(folder + QStringLiteral(".real"), folder));
        } else {
            QVERIFY(QDir().mkdir(folder));
            if (kind.startsWith(u"chmod"))
                QCOMPARE(chmod(name, kind.mid(6).toUInt(nullptr, 8)), 0);
            else if (getuid() != 0)
                QSKIP("only root can give a folder to another user");
            else
                QCOMPARE(chown(name, kNobody, kNobody), 0);
        }
        std::string why;
        QVERIFY(!MapPortFile((folder + QStringLiteral("/ports")).toStdString(), why));
        QVERIFY(!why.empty());
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/ports")));
    }

    // Programs starting together on a missing file end up on one file; then
    // writers and readers, each through its own mapping as another process
    // has, never see a register go back to an older value, and each reader
    // sees every writer's last value.
    void manyAtOnce()
    {
        const QString path = Path(QStringLiteral("crowded"));
        constexpr int Programs = 8;
        std::array<RegisterSet *, Programs> mapped{};
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < Programs; ++i)
            threads.emplace_back([&, i] {
                ++ready;
                while (ready < Programs) {}
                std::string why;
                mapped[i] = MapPortFile(path.toStdString(), why);
            });
        for (std::thread &thread : threads)
            thread.join();
        threads.clear();
        LoopbackPorts(mapped[0]).Out(0x278, 0xA5);
        for (RegisterSet *registers : mapped)
            QVERIFY(registers && LoopbackPorts(registers).In(0x278) == 0xA5);

        // Writers 0 to 2 count Data of their port up, 3 to 5 Command.
        std::atomic<int> wentBack{0};
        constexpr uint16_t Registers[] = {0x378, 0x278, 0x3BC, 0x37A, 0x27A, 0x3BE};
        for (uint16_t port : Registers)
            LoopbackPorts(mapped[0]).Out(port, 0x00);
        for (int w = 0; w < 6; ++w)
            threads.emplace_back([&, w] {
                LoopbackPorts ports(mapped[w]);
                for (int value = 0; value <= 0x3F; ++value)
                    ports.Out(Registers[w], uint8_t(value));
            });
        for (int r = 6; r < Programs; ++r)
            threads.emplace_back([&, r] {
                LoopbackPorts ports(mapped[r]);
                std::array<int, 6> last{0, 0, 0, 0, 0, 0};
                for (bool done = false; !done;) {
                    done = true;
                    for (int i = 0; i < 6; ++i) {
                        const int value = ports.In(Registers[i]) & 0x3F;
                        if (value < last[i])
                            ++wentBack;
                        last[i] = value;
                        done = done && value == 0x3F;
                    }
                }
            });
        for (std::thread &thread : threads)
            thread.join();
        QCOMPARE(wentBack.load(), 0);
    }
};

QTEST_APPLESS_MAIN(TestSimPortFile)
#include "tst_simportfile.moc"

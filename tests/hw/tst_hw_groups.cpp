// The name of the group that owns a device, whatever the size of its entry
// in the group database: a group with many members must still be named.
#include "Groups.h"

#include <QtTest>

#include <cerrno>
#include <cstring>
#include <unistd.h>

using kelvanto::hw::GroupName;

namespace {

// A group database with one group, gid 7 "lp", whose entry needs
// g_entrySize bytes of buffer (its member list); it answers like
// getgrgid_r, ERANGE when the buffer is too small.
size_t g_entrySize = 0;
size_t g_largestAsked = 0;
int g_lookups = 0;

int FakeLookup(gid_t gid, group *entry, char *buffer, size_t size, group **found)
{
    ++g_lookups;
    g_largestAsked = std::max(g_largestAsked, size);
    *found = nullptr;
    if (gid != 7)
        return 0; // no such group
    if (size < g_entrySize)
        return ERANGE;
    std::strcpy(buffer, "lp");
    entry->gr_name = buffer;
    entry->gr_gid = gid;
    *found = entry;
    return 0;
}

} // namespace

class TestHwGroups : public QObject
{
    Q_OBJECT

private slots:
    void named_data()
    {
        QTest::addColumn<gid_t>("gid");
        QTest::addColumn<qulonglong>("entrySize");
        QTest::addColumn<QString>("name");
        QTest::newRow("small group") << gid_t(7) << qulonglong(16) << "lp";
        QTest::newRow("entry just over 4 KiB") << gid_t(7) << qulonglong(4097) << "lp";
        QTest::newRow("100000 members, about 1 MiB") << gid_t(7) << qulonglong(1 << 20) << "lp";
        QTest::newRow("no such group") << gid_t(8) << qulonglong(16) << "";
        QTest::newRow("an entry no buffer should hold") << gid_t(7) << qulonglong(1ull << 32) << "";
    }
    void named()
    {
        QFETCH(gid_t, gid);
        QFETCH(qulonglong, entrySize);
        QFETCH(QString, name);
        g_entrySize = entrySize;
        g_largestAsked = 0;
        g_lookups = 0;
        QCOMPARE(QString::fromStdString(GroupName(gid, FakeLookup)), name);
        // Grown by doubling: a few lookups, never a runaway buffer.
        QVERIFY(g_lookups <= 32);
        QVERIFY(g_largestAsked <= size_t(1) << 24);
    }

    // The system's own database, through the default lookup.
    void ownGroup()
    {
        const group *entry = ::getgrgid(::getgid());
        if (!entry)
            QSKIP("this process's group has no name here");
        QCOMPARE(GroupName(::getgid()), std::string(entry->gr_name));
    }
};

QTEST_GUILESS_MAIN(TestHwGroups)
#include "tst_hw_groups.moc"

// A QtTest main whose application object is the program's own, so tests run
// the window exactly as the program does.
#pragma once

#include "kit/Application.h"

#include <QTest>

// Supplies the `main` of a test program. The application object is built, initialized and titled
// before the test object exists, because the tests create windows and those need a running
// QApplication. Being declared later, `tc` is also destroyed first. The command line goes on to
// QTest, so its own options still work, and the number of failed tests becomes the exit code.
#define KELVANTO_TEST_MAIN(TestObject)                                                                                 \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        TApplication app(argc, argv);                                                                                  \
        app.Initialize();                                                                                              \
        app.SetTitle(QStringLiteral("Kelvanto"));                                                                      \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }

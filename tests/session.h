// Runs the window as the program does, on the fake port, and plays a user's
// actions into a monitoring run: each action is queued after one Status read
// and handled by the polling loop's own message pump, as a click would be.
#pragma once

#include "Unit1.h"
#include "fakeio.h"
#include "kit/FramePacer.h"

#include <QPushButton>
#include <QTimer>
#include <functional>
#include <vector>

class Session
{
public:
    Session()
    {
        FakePort::Reset();
        DataValue = CmdValue = 0;
        Polling = false;
        form = new TfrmMain;
        form->Create();
        FakePort::ClearCalls(); // the driver check is start-up's business
    }
    ~Session() { delete form; }

    // Clicks Start and plays the actions, one per Status read; then clicks
    // Stop, unless an action ended the run already. Returns when the Start
    // click's handler returns.
    void Monitor(std::vector<std::function<void()>> actions = {})
    {
        size_t next = 0;
        FakePort::SetAfterCall([&, this](const PortCall &call) {
            if (call.kind != PortCall::In || call.port != uint16_t(PortAddress + 1) || next > actions.size())
                return;
            if (next < actions.size())
                QTimer::singleShot(0, form, actions[next]);
            else
                QueueClick(form->btnStart);
            ++next;
        });
        form->btnStart->click();
        FakePort::SetAfterCall(nullptr);
    }

    static void QueueClick(QAbstractButton *button)
    {
        QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
    }

    static QString Bits(const TfrmMain::CellRow &row)
    {
        QString s;
        for (TLabel *cell : row)
            s += cell->Caption();
        return s;
    }

    // The port calls since the last ClearCalls, as text: "in 378", "out 37A=0F".
    static QStringList Log()
    {
        QStringList out;
        for (const PortCall &c : FakePort::Calls()) {
            const QString port = QString::number(c.port, 16).toUpper();
            if (c.kind == PortCall::In)
                out << QStringLiteral("in ") + port;
            else if (c.kind == PortCall::Out)
                out << QStringLiteral("out %1=%2")
                           .arg(port)
                           .arg(c.value, 2, 16, QChar('0'))
                           .toUpper()
                           .replace("OUT", "out");
            else
                out << QStringLiteral("driver");
        }
        return out;
    }

    TfrmMain *form;
};

// The signals that ask a desktop program to end (SIGTERM from a session's
// log-out or a kill, SIGINT from Ctrl+C in a terminal, SIGHUP when the
// terminal goes away) turned into an ordinary event of the message loop, so
// that the program ends by its own path instead of dying where it stands.
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

class TEndSignals : public QObject
{
public:
    // `onSignal` runs in the message loop, once per signal received, with the
    // signal's number. A signal that was ignored stays ignored, and each
    // signal's previous action comes back with the destructor. Only one object
    // of this class may exist at a time.
    TEndSignals(QObject *parent, std::function<void(int)> onSignal);
    ~TEndSignals() override;

    // The signals caught.
    static const int Caught[3];

private:
    void Drain();

    std::function<void(int)> m_onSignal;
    QSocketNotifier *m_notifier = nullptr;
};

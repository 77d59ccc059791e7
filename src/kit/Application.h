// The application object of our thin toolkit layer: a title, a message pump that
// a handler may call, a queued request to end, and a default error box for
// exceptions that leave an event handler.
#pragma once

#include <QApplication>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TEndSignals;

// What Qt is given of the command line: the program name alone. It comes
// before QApplication among the bases because Qt keeps referring to it.
struct TProgramName
{
    explicit TProgramName(char *name)
        : argv{name, nullptr}
    {
    }
    int argc = 1;
    char *argv[2];
};

class TApplication : private TProgramName, public QApplication
{
public:
    // The program takes no command line: only argv[0] reaches Qt, so options
    // such as -title, -reverse or -style change nothing. Qt's environment
    // variables (QT_QPA_PLATFORM, QT_SCALE_FACTOR, ...) still apply.
    TApplication(int &argc, char **argv);
    ~TApplication() override;

    // Application icon, the design font (Tahoma from Wine's fonts, when present)
    // and the style.
    void Initialize();
    QString Title() const { return m_title; }
    void SetTitle(const QString &title) { m_title = title; }

    // Creates the main window (its OnCreate runs inside) and shows it.
    template <class TFormClass>
    void CreateForm(TFormClass **form)
    {
        *form = new TFormClass();
        (*form)->Create();
    }

    // Dispatches every waiting message and returns when the queue is empty,
    // without waiting. A quit request taken here sets Terminated().
    void ProcessMessages();

    // Queues a request to end; whichever pump takes it sets the ending flag.
    // The first request's exit code is the one that counts.
    void Terminate(int exitCode = 0);
    bool Terminated() const { return m_terminated; }

    // Runs the message loop until the ending flag is set and returns the exit
    // code. The flag is cleared again, so a new loop could be run later.
    int Run();

    // Modal box: the text, one "OK" button, no icon, the title as caption.
    void MessageBox(const QString &text) const;

    // Shows the exception being handled in the error box: its text, the
    // title as caption. Call it only from a catch block.
    void HandleException() const;

    bool notify(QObject *receiver, QEvent *event) override;

    // What SIGTERM, SIGINT and SIGHUP do: every window is closed as its
    // user would close it (a message box dismissed, a form through its close
    // event), so the program ends by the same path as at a close, exit code
    // 0. A start-up message it dismisses hands back to its caller, which
    // ends with its own exit code; with nothing on screen, the end is
    // requested here.
    void CloseAllWindows();

    // Runs `destroy` when the application object goes, before Qt's own
    // clean-up (last registered, first run). See ApplicationOwned.
    void AtEnd(std::function<void()> destroy);

private:
    void ShowException(const QString &message) const;

    std::unique_ptr<TEndSignals> m_endSignals;

    QString m_title;
    bool m_terminated = false;
    bool m_endRequested = false;
    int m_exitCode = 0;
    std::vector<std::function<void()>> m_atEnd;
};

// The one application object, as the window's code expects to find it.
extern TApplication *Application;

// A toolkit object made at its first use and destroyed with the application
// object, while Qt's fonts, screens and event dispatcher still exist. (A
// function's static would be destroyed at exit, after QApplication, and
// would hold fonts and timers of a Qt that is gone.) Needs the application
// object.
template <class T>
T &ApplicationOwned()
{
    static T *object = nullptr;
    if (!object) {
        object = new T();
        Application->AtEnd([] {
            delete object;
            object = nullptr;
        });
    }
    return *object;
}

// Runs an event handler for the toolkit. An exception that leaves it (a port
// library may throw) is shown in the error box here and goes no further: Qt
// Widgets is built without exception support, so an exception unwinding
// through its frames would skip their clean-ups (leaking memory) and cut the
// handling of the event short. TApplication::notify stays the last resort.
template <class Handler>
void Dispatch(Handler &&handler)
{
    try {
        handler();
    } catch (...) {
        Application->HandleException();
    }
}

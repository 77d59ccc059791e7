#include "kit/Application.h"

#include "kit/Accessible.h"
#include "kit/EndSignals.h"
#include "kit/FirstPaintStyle.h"
#include "kit/Form.h"
#include "kit/Picture.h"

#include <QAbstractButton>
#include <QDialog>
#include <QEventLoop>
#include <QFontDatabase>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <exception>

TApplication *Application = nullptr;

namespace {

// A message box centred on the desktop. Qt places a box before it takes its
// final size (in its show event), which leaves it off centre: it is placed
// again once that size is known, before it reaches the screen.
class TMessageBox : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event);
        CentreOnDesktop(this);
    }
};

} // namespace

TApplication::TApplication(int &, char **argv)
    : TProgramName(argv[0]),
      QApplication(TProgramName::argc, TProgramName::argv)
{
    Application = this;
    // The main window's close turns into an end request of ours; Qt must not
    // end the loop behind our back when the last window hides.
    setQuitOnLastWindowClosed(false);
    InstallKitAccessibility();
    m_endSignals = std::make_unique<TEndSignals>(nullptr, [this](int) { CloseAllWindows(); });
}

TApplication::~TApplication()
{
    m_endSignals.reset(); // while the event dispatcher is still there
    while (!m_atEnd.empty()) {
        const std::function<void()> destroy = std::move(m_atEnd.back());
        m_atEnd.pop_back();
        destroy();
    }
    Application = nullptr;
}

void TApplication::AtEnd(std::function<void()> destroy)
{
    m_atEnd.push_back(std::move(destroy));
}

void TApplication::Initialize()
{
    // Wine's Tahoma gives the window the text widths it was laid out with;
    // without it Qt quietly falls back to the system's sans font.
    for (const char *file : {"tahoma.ttf", "tahomabd.ttf"})
        QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/wine/fonts/") + QLatin1String(file));
    // Read as the PNG file it is: an icon made from a file name asks every
    // image-format plugin about it, loading them all. On a scaled desktop the
    // icon of twice the size joins it.
    QIcon windowIcon(LoadPicture(":/res/kelvanto.png"));
    if (devicePixelRatio() != 1)
        windowIcon.addPixmap(LoadPicture(":/res/kelvanto@2x.png"));
    setWindowIcon(windowIcon);
    setStyle(new TFirstPaintStyle);
}

void TApplication::ProcessMessages()
{
    processEvents(QEventLoop::AllEvents);
}

void TApplication::Terminate(int exitCode)
{
    if (m_endRequested)
        return;
    m_endRequested = true;
    QMetaObject::invokeMethod(
        this,
        [this, exitCode] {
            m_terminated = true;
            m_exitCode = exitCode;
            // Ends exec() if it runs; a pump inside a handler simply goes on
            // until its queue is empty, and Run() honours the flag later.
            exit(exitCode);
        },
        Qt::QueuedConnection);
}

void TApplication::CloseAllWindows()
{
    bool closed = false;
    for (QWidget *window : topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        if (auto *dialog = qobject_cast<QDialog *>(window)) {
            dialog->reject();
            closed = true;
        } else if (dynamic_cast<TForm *>(window)) {
            window->close();
            closed = true;
        }
    }
    // A box dismissed before the window is shown (the start-up message)
    // hands back to whoever showed it, which ends the program with its own
    // exit code; with nothing on screen, the end is requested here.
    if (!closed)
        Terminate(0);
}

int TApplication::Run()
{
    // A request taken by an early pump (before the loop starts) would be lost
    // by exec(), so the flag is tested first.
    if (!m_terminated)
        exec();
    const int code = m_exitCode;
    m_terminated = false;
    m_endRequested = false;
    m_exitCode = 0;
    return code;
}

void TApplication::MessageBox(const QString &text) const
{
    TMessageBox box(QMessageBox::NoIcon, m_title, text);
    QPushButton *ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    ok->setIcon(QIcon()); // the xcb theme would put an icon on it
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}

// The last resort: handlers run through Dispatch() catch their exceptions
// before they reach Qt's frames.
bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleException();
    }
    return false;
}

void TApplication::HandleException() const
{
    try {
        throw;
    } catch (const std::exception &e) {
        ShowException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ShowException(QStringLiteral("Unknown exception."));
    }
}

void TApplication::ShowException(const QString &message) const
{
    TMessageBox box(QMessageBox::Critical, m_title, message, QMessageBox::Ok);
    box.exec();
}

#include "kit/Form.h"

#include "kit/Application.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>
#include <xcb/xcb.h>

TForm::TForm(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
}

void TForm::Create()
{
    setFixedSize(size());
    ApplyDesignFonts();
    FormCreate();
    Show();
}

void TForm::Show()
{
    FormShow();
    CentreOnDesktop(this);
    show();
}

namespace {

// Half the difference of the sizes from the desktop's top-left corner.
QRect CentredOnDesktop(const QSize &size)
{
    const QRect desktop = QGuiApplication::primaryScreen()->geometry();
    return QRect(desktop.x() + (desktop.width() - size.width()) / 2,
                 desktop.y() + (desktop.height() - size.height()) / 2, size.width(), size.height());
}

// Waits for the first expose of a window's native window; by then a window
// manager has framed it and the frame's size is known. Where the frame could
// not be known beforehand, the window is moved once.
class FrameCentring : public QObject
{
public:
    explicit FrameCentring(QWidget *window)
        : QObject(window),
          m_window(window)
    {
        window->windowHandle()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && m_window->windowHandle()->isExposed()) {
            const QRect frame = m_window->frameGeometry();
            if (frame.size() != m_window->size())
                m_window->move(CentredOnDesktop(frame.size()).topLeft()); // moves the frame
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    QWidget *m_window;
};

// The frame that an X11 window manager is going to put around a window that
// it has not framed yet. Window managers that follow the desktop's common
// rules (EWMH) tell it on request, so the window can be placed right before it
// first appears instead of jumping once framed. No margins without such a
// window manager, or if it does not answer at once.
QMargins ExpectedFrame(QWidget *window)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11 ? x11->connection() : nullptr; // none on other platforms
    if (!c)
        return {};
    const auto atom = [c](const char *name) {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr), &free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    };
    const auto cardinals = [c](xcb_window_t w, xcb_atom_t property, xcb_atom_t type, uint32_t count) {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> reply(
            xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, count), nullptr), &free);
        std::vector<uint32_t> values;
        if (reply && reply->format == 32) {
            const auto *data = static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
            values.assign(data, data + xcb_get_property_value_length(reply.get()) / 4);
        }
        return values;
    };
    const xcb_window_t w = xcb_window_t(window->winId());
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&free)> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr), &free);
    if (!geometry)
        return {};
    const xcb_window_t root = geometry->root;
    const xcb_atom_t request = atom("_NET_REQUEST_FRAME_EXTENTS"), extents = atom("_NET_FRAME_EXTENTS");
    const std::vector<uint32_t> supported = cardinals(root, atom("_NET_SUPPORTED"), XCB_ATOM_ATOM, 1024);
    if (request == XCB_ATOM_NONE || std::find(supported.begin(), supported.end(), request) == supported.end())
        return {};

    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = w;
    message.type = request;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(c);
    // The answer is a property on the window; Qt's event handling is left alone.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::vector<uint32_t> e = cardinals(w, extents, XCB_ATOM_CARDINAL, 4);
        if (e.size() == 4) // left, right, top, bottom
            return QMargins(int(e[0]), int(e[2]), int(e[1]), int(e[3]));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return {};
}

} // namespace

void CentreOnDesktop(QWidget *window)
{
    window->winId(); // the native window, which showing would create anyway
    const QMargins frame = ExpectedFrame(window);
    window->setGeometry(CentredOnDesktop(window->size().grownBy(frame)).marginsRemoved(frame));
    new FrameCentring(window);
}

// The form gives font sizes in points at 96 dots per inch. They become pixel
// sizes, so the layout does not move with the screen's DPI setting, and are
// drawn hinted and without antialiasing as the layout was measured.
QFont TForm::ScreenFont(QFont font)
{
    if (font.pointSizeF() > 0)
        font.setPixelSize(int(std::lround(font.pointSizeF() * 96.0 / 72.0)));
    font.setStyleStrategy(QFont::NoAntialias);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

void TForm::ApplyDesignFonts()
{
    QList<QWidget *> widgets = findChildren<QWidget *>();
    widgets.prepend(this);
    for (QWidget *w : widgets)
        if (w == this || w->testAttribute(Qt::WA_SetFont))
            w->setFont(ScreenFont(w->font()));
}

// While the form file's controls are made, the form already has the font it
// is shown in, and that font stands in for the application's as well: Qt
// lays out a new line edit's text in the application's font before the line
// edit takes its parent's, and a group box measures its title as soon as it
// gets one. Otherwise two fonts would be loaded only to be dropped (the
// system's sans and the form's font at its point size), which a start pays
// for in time and memory (docs/performance.md). Message boxes and any other window
// keep the system's font: it is back as soon as the controls exist.
void TForm::BeginBuild()
{
    m_systemFont = QGuiApplication::font();
    m_building = true;
}

void TForm::EndBuild()
{
    m_building = false;
    QGuiApplication::setFont(m_systemFont);
}

void TForm::changeEvent(QEvent *event)
{
    // The form file sets the form's font before it makes any control; the
    // font set here has a pixel size and comes back through this event once.
    if (m_building && event->type() == QEvent::FontChange && font().pointSizeF() > 0) {
        const QFont shown = ScreenFont(font());
        setFont(shown);
        QGuiApplication::setFont(shown);
    }
    // The window has one size. Some title bars offer to maximise it anyway:
    // Qt's own decoration on Wayland always draws that button, and a window
    // manager may keep a place for it. Such a request, or one for full
    // screen, is taken back at once, so the button does nothing.
    if (event->type() == QEvent::WindowStateChange && windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
    QWidget::changeEvent(event);
}

void TForm::closeEvent(QCloseEvent *event)
{
    TCloseAction action = caHide;
    FormClose(action);
    // For the main window the end request takes the place of hiding: the
    // window stays on screen until the program ends.
    event->ignore();
    if (action != caNone)
        Application->Terminate(0);
}

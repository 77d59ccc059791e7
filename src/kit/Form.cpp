#include "kit/Form.h"

#include "kit/Application.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <cmath>

TForm::TForm(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                          | Qt::WindowCloseButtonHint)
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
// manager has framed it and the frame's size is known.
class FrameCentring : public QObject
{
public:
    explicit FrameCentring(QWidget *window)
        : QObject(window), m_window(window)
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

} // namespace

void CentreOnDesktop(QWidget *window)
{
    window->setGeometry(CentredOnDesktop(window->size()));
    window->winId(); // the native window, which showing would create anyway
    new FrameCentring(window);
}

// The form gives font sizes in points at 96 dots per inch. They become pixel
// sizes, so the layout does not move with the screen's DPI setting, and are
// drawn hinted and without antialiasing as the layout was measured.
void TForm::ApplyDesignFonts()
{
    QList<QWidget *> widgets = findChildren<QWidget *>();
    widgets.prepend(this);
    for (QWidget *w : widgets) {
        if (w != this && !w->testAttribute(Qt::WA_SetFont))
            continue;
        QFont f = w->font();
        if (f.pointSizeF() > 0)
            f.setPixelSize(int(std::lround(f.pointSizeF() * 96.0 / 72.0)));
        f.setStyleStrategy(QFont::NoAntialias);
        f.setHintingPreference(QFont::PreferFullHinting);
        w->setFont(f);
    }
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

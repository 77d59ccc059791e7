#include "kit/Form.h"

#include "kit/Application.h"

#include <QCloseEvent>
#include <QScreen>
#include <QStyle>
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
    CentreOnDesktop();
    show();
    // The frame is known only once the window is on screen: centre the whole
    // window, frame included, not just its client area.
    const QRect area = screen()->availableGeometry();
    const QRect frame = frameGeometry();
    if (frame.size() != size())
        move(area.x() + (area.width() - frame.width()) / 2,
             area.y() + (area.height() - frame.height()) / 2);
}

void TForm::CentreOnDesktop()
{
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                    screen()->availableGeometry()));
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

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
// system's sans and the form's font at its point size): about 6 million
// instructions and 0.3 MB at start-up. Message boxes and any other window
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

// A main window of fixed size, laid out by its form file, with the create,
// show and close events that the program's handlers hang on.
#pragma once

#include <QWidget>

enum TCloseAction { caNone, caHide };

class TForm : public QWidget
{
public:
    explicit TForm(QWidget *parent = nullptr);

    // Called once the controls exist: design fonts, OnCreate, then Show().
    void Create();
    // OnShow, then the window becomes visible, centred on the desktop.
    void Show();

protected:
    virtual void FormCreate() {}
    virtual void FormShow() {}
    virtual void FormClose(TCloseAction &) {}

    // Makes the form file's controls: `setup` runs its setupUi.
    template <class Setup>
    void BuildControls(Setup &&setup)
    {
        BeginBuild();
        setup();
        EndBuild();
    }

    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void BeginBuild();
    void EndBuild();
    void ApplyDesignFonts();
    static QFont ScreenFont(QFont font);

    bool m_building = false;
    QFont m_systemFont;
};

// Places a top-level window, about to be shown, centred on the desktop: the
// primary screen (not its work area, and not all screens together, which
// would split the window between two). Under a window manager the whole
// window is centred, frame included: the frame is asked for beforehand where
// the window manager tells it, else taken once the window is first exposed.
// Without a window manager there is no frame.
void CentreOnDesktop(QWidget *window);

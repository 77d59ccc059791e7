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

    void closeEvent(QCloseEvent *event) override;

private:
    void ApplyDesignFonts();
    void CentreOnDesktop();
};

// A push button that Enter and the keypad's Enter press while it has the
// focus, as Space does: one click, through the same clicked signal. Holding
// the key down presses it once, as holding Space does.
#pragma once

#include <QPushButton>

class TButton : public QPushButton
{
    Q_OBJECT

public:
    explicit TButton(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

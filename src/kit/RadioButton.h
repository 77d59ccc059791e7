// A radio button whose Click fires only when it becomes selected, by the user
// or by the program, after the other buttons of its group are cleared; never
// when it is clicked while selected, and never when it is cleared.
#pragma once

#include <QRadioButton>

class TRadioButton : public QRadioButton
{
    Q_OBJECT

public:
    explicit TRadioButton(QWidget *parent = nullptr);

signals:
    void Click();
};

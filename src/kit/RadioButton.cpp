#include "kit/RadioButton.h"

TRadioButton::TRadioButton(QWidget *parent)
    : QRadioButton(parent)
{
    // Qt clears the group's old button (its toggled(false)) before the new
    // one's toggled(true), for clicks and for setChecked(true) alike.
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        if (on)
            emit Click();
    });
}

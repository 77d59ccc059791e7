// The text a control shows, whatever its kind: a label's caption, a group
// box's title, a button's or an edit box's text.
#pragma once

#include "kit/Label.h"
#include "kit/WebLink.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLineEdit>

inline QString CaptionOf(QWidget *w)
{
    if (auto *l = qobject_cast<TLabel *>(w))
        return l->Caption();
    if (auto *l = qobject_cast<TWebLink *>(w))
        return l->Caption();
    if (auto *g = qobject_cast<QGroupBox *>(w))
        return g->title();
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        return b->text();
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    return {};
}

#include "kit/Edit.h"

#include "kit/FramePacer.h"

#include <QKeyEvent>

TEdit::TEdit(QWidget *parent)
    : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, &TEdit::TextChanged);
}

void TEdit::setText(const QString &text)
{
    if (text == this->text())
        return;
    // The new text is in place at once (handlers read it); only the repaint
    // waits for the next frame.
    if (!m_paintPending && isVisible())
        setUpdatesEnabled(false);
    QLineEdit::setText(text);
    if (!updatesEnabled())
        TFramePacer::Instance().Schedule(this, m_paintPending);
}

// Qt also reports a paste of the very text that was selected; that is no change.
void TEdit::TextChanged()
{
    const QString now = text();
    if (now == m_lastText)
        return;
    m_lastText = now;
    emit Change();
}

void TEdit::keyPressEvent(QKeyEvent *event)
{
    const QString typed = event->text();
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (typed.size() != 1 || !plain) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    QChar key = typed.front();
    emit KeyPress(key);
    if (key == typed.front()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (key.isNull()) { // the handler swallowed the key
        event->accept();
        return;
    }
    QKeyEvent replaced(event->type(), event->key(), event->modifiers(), QString(key),
                       event->isAutoRepeat(), ushort(event->count()));
    QLineEdit::keyPressEvent(&replaced);
    event->setAccepted(replaced.isAccepted());
}

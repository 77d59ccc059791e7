#include "kit/Edit.h"

#include "kit/FramePacer.h"

#include <QKeyEvent>
#include <utility>

TEdit::TEdit(QWidget *parent)
    : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, &TEdit::TextChanged);
}

void TEdit::setText(const QString &text)
{
    if (text == Text())
        return;
    if (isReadOnly() && isVisible()) {
        // Laying out the text is the dear part of a change; only the last
        // text before a frame is laid out. Change fires now, as it would.
        m_shownLater = text;
        m_deferred = true;
        TFramePacer::Instance().Schedule(this, m_paintPending, &TEdit::FrameDue);
        TextChanged();
        return;
    }
    // The new text is in place at once (the user may edit it, handlers read
    // it); only the repaint waits for the next frame.
    TakeDeferredText();
    if (!m_paintPending && isVisible())
        setUpdatesEnabled(false);
    QLineEdit::setText(text);
    if (!updatesEnabled())
        TFramePacer::Instance().Schedule(this, m_paintPending, &TEdit::FrameDue);
}

void TEdit::FrameDue(QWidget *widget)
{
    auto *edit = static_cast<TEdit *>(widget);
    edit->TakeDeferredText();
    if (!edit->updatesEnabled())
        edit->setUpdatesEnabled(true);
}

// The line edit takes the deferred text; one that it shows already costs
// nothing (no layout, no repaint).
void TEdit::TakeDeferredText()
{
    if (!m_deferred)
        return;
    m_deferred = false;
    const QString text = std::exchange(m_shownLater, QString());
    if (text != QLineEdit::text())
        QLineEdit::setText(text);
}

// Whatever reaches the field (a click, a key, a change of its read-only or
// enabled state, being hidden) finds the text in place; a paint alone waits
// for the frame that is due anyway.
bool TEdit::event(QEvent *event)
{
    if (m_deferred && event->type() != QEvent::Paint)
        TakeDeferredText();
    return QLineEdit::event(event);
}

// Qt also reports a paste of the very text that was selected; that is no change.
void TEdit::TextChanged()
{
    const QString now = Text();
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

#include "kit/Edit.h"

#include "kit/FramePacer.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMetaMethod>
#include <utility>

TEdit::TEdit(QWidget *parent)
    : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, &TEdit::LineEditChanged);
}

TEdit::~TEdit()
{
    if (m_deferred)
        EndDeferral();
}

void TEdit::SetText(const QString &text)
{
    if (m_deferred ? SameText(text, m_shownLater) : text == QLineEdit::text())
        return;
    if (m_framePaced && isVisible()) {
        // Laying out the text is the dear part of a change. Change fires now,
        // as it would.
        CopyText(m_shownLater, text);
        if (!m_deferred) {
            m_deferred = true;
            QCoreApplication::instance()->installEventFilter(this);
        }
        TFramePacer::Schedule(this, m_paintPending, &TEdit::FrameDue);
        TextChanged(text);
        return;
    }
    // The new text is in place at once (the user may edit it, handlers read
    // it); only the repaint waits for the next frame.
    TakeDeferredText();
    if (!m_paintPending && isVisible())
        setUpdatesEnabled(false);
    QLineEdit::setText(text);
    if (!updatesEnabled())
        TFramePacer::Schedule(this, m_paintPending, &TEdit::FrameDue);
}

void TEdit::SetFramePaced(bool on)
{
    if (!on)
        TakeDeferredText();
    m_framePaced = on;
}

void TEdit::FrameDue(QWidget *widget)
{
    auto *edit = static_cast<TEdit *>(widget);
    edit->TakeDeferredText();
    if (!edit->updatesEnabled())
        edit->setUpdatesEnabled(true);
}

QString TEdit::EndDeferral()
{
    m_deferred = false;
    QCoreApplication::instance()->removeEventFilter(this);
    return std::exchange(m_shownLater, QString());
}

// The line edit takes the deferred text; one that it shows already costs
// nothing (no layout, no repaint).
void TEdit::TakeDeferredText()
{
    if (!m_deferred)
        return;
    const QString text = EndDeferral();
    if (text != QLineEdit::text())
        QLineEdit::setText(text);
}

// On the application while a text waits: whatever is about to happen (a
// click, a key, a timer, a queued call, the field being disabled or hidden)
// may read the field. A paint alone waits for the frame that is due anyway.
bool TEdit::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Paint:
    case QEvent::UpdateRequest:
    case QEvent::UpdateLater:
        break;
    default:
        TakeDeferredText();
    }
    return false;
}

// A text given to the line edit directly (its own setText, clear, ...) is
// newer than one still waiting, which is dropped.
void TEdit::LineEditChanged()
{
    if (m_deferred)
        EndDeferral();
    TextChanged();
}

// Qt also reports a paste of the very text that was selected; that is no change.
void TEdit::TextChanged()
{
    TextChanged(Text());
}

void TEdit::TextChanged(const QString &now)
{
    if (SameText(now, m_lastText))
        return;
    CopyText(m_lastText, now);
    // Emitting a signal that nobody takes still walks Qt's meta-objects, which
    // cost more than the rest of the Status field's change in the polling
    // loop (docs/performance.md).
    if (m_changeHeard)
        emit Change();
}

void TEdit::connectNotify(const QMetaMethod &signal)
{
    if (signal == QMetaMethod::fromSignal(&TEdit::Change))
        m_changeHeard = true; // for good: a field whose Change was heard once goes on telling it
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
    QKeyEvent replaced(event->type(), event->key(), event->modifiers(), QString(key), event->isAutoRepeat(),
                       ushort(event->count()));
    QLineEdit::keyPressEvent(&replaced);
    event->setAccepted(replaced.isAccepted());
}

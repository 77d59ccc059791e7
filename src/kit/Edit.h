// A one-line edit box whose Change fires only on a real change of its text,
// and whose KeyPress handler sees each typed character and may replace it.
// Pasted text passes untouched.
#pragma once

#include <QLineEdit>

class TEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit TEdit(QWidget *parent = nullptr);

    // The text as last set, by the program or the user.
    QString Text() const { return m_deferred ? m_shownLater : QLineEdit::text(); }
    QString text() const { return Text(); }
    // Setting the text it already holds does nothing: no Change, no repaint.
    // A program change is in Text() and Change fires at once; the field shows
    // it at the next display frame. A read-only field on screen (a display of
    // a value, which may change on every pass of a busy loop) even takes the
    // text into the line edit only then, or at its next event before that,
    // whichever comes first.
    void setText(const QString &text);

signals:
    void Change();
    void KeyPress(QChar &key);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    static void FrameDue(QWidget *edit);
    void TakeDeferredText();
    void TextChanged();

    QString m_lastText;
    QString m_shownLater; // the text a read-only field takes at the next frame
    bool m_deferred = false;
    bool m_paintPending = false;
};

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
    ~TEdit() override;

    // The text as last set, by the program or the user.
    QString Text() const { return m_deferred ? m_shownLater : text(); }
    // Setting the text it already holds does nothing: no Change, no repaint,
    // the cursor stays. A new text is in Text() and Change fires at once; the
    // field shows it at the next display frame.
    void SetText(const QString &text);

    // A frame-paced field on screen (a display of a value that may change on
    // every pass of a busy loop) lays out a text of SetText only when it is
    // needed: before the next event is delivered to any object, or at the
    // frame. Whatever reads the line edit's text() (a handler, accessibility,
    // the text property) runs from some event and finds the latest text in
    // place; texts that nobody read cost no layout.
    void SetFramePaced(bool on);

signals:
    void Change();
    void KeyPress(QChar &key);

protected:
    void connectNotify(const QMetaMethod &signal) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    static void FrameDue(QWidget *edit);
    QString EndDeferral();
    void TakeDeferredText();
    void LineEditChanged();
    void TextChanged();
    void TextChanged(const QString &now);

    QString m_lastText;
    QString m_shownLater; // the text a frame-paced field lays out when needed
    bool m_framePaced = false;
    bool m_deferred = false;
    bool m_paintPending = false;
    bool m_changeHeard = false; // something was connected to Change
};

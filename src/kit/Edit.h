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

    QString Text() const { return text(); }
    // Setting the text it already holds does nothing: no Change, no repaint.
    // A program change repaints at the next display frame.
    void setText(const QString &text);

signals:
    void Change();
    void KeyPress(QChar &key);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void TextChanged();

    QString m_lastText;
    bool m_paintPending = false;
};

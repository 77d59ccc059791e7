// Watches for message boxes, notes what each one shows, and dismisses it as a
// user would (by its first button), so a test can run code that shows one.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QRect>
#include <QTimer>
#include <QWindow>

struct SeenBox
{
    QString title;
    QString text;
    QMessageBox::Icon icon;
    QStringList buttons;
    bool modal;
    bool buttonHasIcon;
    QRect frame; // where it stood on screen, frame included, once shown
};

class BoxWatcher : public QObject
{
public:
    BoxWatcher() { qApp->installEventFilter(this); }
    ~BoxWatcher() override { qApp->removeEventFilter(this); }

    QList<SeenBox> seen;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *box = qobject_cast<QMessageBox *>(watched);
        if (box && event->type() == QEvent::Show) {
            SeenBox s{box->windowTitle(), box->text(), box->icon(), {}, box->isModal(), false, {}};
            for (QAbstractButton *b : box->buttons()) {
                s.buttons << b->text();
                s.buttonHasIcon |= !b->icon().isNull();
            }
            seen << s;
            DismissOnceOnScreen(box, seen.size() - 1);
        }
        return false;
    }

private:
    void DismissOnceOnScreen(QMessageBox *box, qsizetype index)
    {
        QTimer::singleShot(1, box, [this, box, index] {
            if (!box->windowHandle() || !box->windowHandle()->isExposed())
                return DismissOnceOnScreen(box, index);
            seen[index].frame = box->frameGeometry();
            box->buttons().first()->click();
        });
    }
};

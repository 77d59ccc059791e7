#include "kit/Accessible.h"

#include "kit/Application.h"
#include "kit/Label.h"
#include "kit/WebLink.h"

#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>

bool AccessibilityListens = false;

namespace {

class TLabelAccessible : public QAccessibleWidget
{
public:
    explicit TLabelAccessible(TLabel *label)
        : QAccessibleWidget(label)
    {
    }

    // Asked each time: the interface may be made before the click is taken.
    QAccessible::Role role() const override
    {
        return label()->TakesClicks() ? QAccessible::Button : QAccessible::StaticText;
    }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return label()->SpokenName();
        case QAccessible::Value:
            return label()->CaptionIsValue() ? label()->Caption() : QString();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QStringList actionNames() const override
    {
        if (role() == QAccessible::Button)
            return {pressAction()};
        return QAccessibleWidget::actionNames();
    }

    // As a click: only while the label takes clicks.
    void doAction(const QString &action) override
    {
        if (action == pressAction() && role() == QAccessible::Button) {
            if (label()->isEnabled())
                emit label()->Click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    TLabel *label() const { return static_cast<TLabel *>(widget()); }
};

class TWebLinkAccessible : public QAccessibleWidget
{
public:
    explicit TWebLinkAccessible(TWebLink *link)
        : QAccessibleWidget(link, QAccessible::Link)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && link()->accessibleName().isEmpty())
            return link()->Caption();
        if (t == QAccessible::Value)
            return link()->Address().toString();
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString &action) override
    {
        if (action == pressAction())
            link()->Open();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    TWebLink *link() const { return static_cast<TWebLink *>(widget()); }
};

// What Qt is given for a widget while no assistive technology listens. Qt
// asks for a widget's accessibility object whenever the widget is shown,
// renamed, described, disabled or focused, listened to or not, and keeps it
// as long as the widget lives: the real ones, and Qt's code for them, were a
// good part of the window's memory at its first paint (docs/performance.md,
// fifth round), for a screen reader that is mostly not there. This one knows
// nothing and tells nothing; once a reader listens they are all dropped, and
// Qt asks again.
class TPlaceholderAccessible : public QAccessibleObject
{
public:
    using QAccessibleObject::QAccessibleObject;
    QAccessibleInterface *parent() const override { return nullptr; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text) const override { return {}; }
    QAccessible::Role role() const override { return QAccessible::NoRole; }
    QAccessible::State state() const override { return {}; }
};

// Keeps AccessibilityListens as Qt tells its observers, and drops the
// placeholders once a reader listens.
class AccessibilityWatch : public QAccessible::ActivationObserver
{
public:
    AccessibilityWatch()
    {
        AccessibilityListens = QAccessible::isActive();
        QAccessible::installActivationObserver(this);
    }
    ~AccessibilityWatch() override { QAccessible::removeActivationObserver(this); }

    void accessibilityActiveChanged(bool active) override
    {
        AccessibilityListens = active;
        if (!active)
            return;
        // Qt's cache already dropped those of widgets that are gone.
        for (QWidget *widget : QApplication::allWidgets()) {
            QAccessibleInterface *known = QAccessible::queryAccessibleInterface(widget);
            if (dynamic_cast<TPlaceholderAccessible *>(known))
                QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(known));
        }
    }
};

QAccessibleInterface *KitFactory(const QString &className, QObject *object)
{
    if (!AccessibilityListens && object->isWidgetType())
        return new TPlaceholderAccessible(object);
    if (className == u"TLabel")
        return new TLabelAccessible(static_cast<TLabel *>(object));
    if (className == u"TWebLink")
        return new TWebLinkAccessible(static_cast<TWebLink *>(object));
    return nullptr;
}

} // namespace

void InstallKitAccessibility()
{
    ApplicationOwned<AccessibilityWatch>(); // heeds Qt's notices from now on
    QAccessible::installFactory(KitFactory);
}

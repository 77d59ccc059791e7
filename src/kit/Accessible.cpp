#include "kit/Accessible.h"

#include "kit/Label.h"
#include "kit/WebLink.h"

#include <QAccessibleWidget>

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

QAccessibleInterface *KitFactory(const QString &className, QObject *object)
{
    if (className == u"TLabel")
        return new TLabelAccessible(static_cast<TLabel *>(object));
    if (className == u"TWebLink")
        return new TWebLinkAccessible(static_cast<TWebLink *>(object));
    return nullptr;
}

} // namespace

void InstallKitAccessibility()
{
    QAccessible::installFactory(KitFactory);
}

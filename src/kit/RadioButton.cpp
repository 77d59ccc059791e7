#include "kit/RadioButton.h"

#include <QButtonGroup>

namespace {

// The radio buttons that share one parent form one group. Qt's own automatic
// grouping takes every radio button below the parent, grandchildren in group
// boxes included, so a window's language buttons would fight its port buttons
// (checking one could leave three checked). An explicit group per parent
// keeps the groups apart.
QButtonGroup *GroupOf(QWidget *parent)
{
    static const QString name = QStringLiteral("radioGroup");
    auto *group = parent->findChild<QButtonGroup *>(name, Qt::FindDirectChildrenOnly);
    if (!group) {
        group = new QButtonGroup(parent);
        group->setObjectName(name);
    }
    return group;
}

} // namespace

TRadioButton::TRadioButton(QWidget *parent)
    : QRadioButton(parent)
{
    if (parent)
        GroupOf(parent)->addButton(this);
    // Only the selected button of a group is a tab stop.
    setFocusPolicy(Qt::ClickFocus);
    // Qt clears the group's old button (its toggled(false)) before the new
    // one's toggled(true), for clicks and for setChecked(true) alike.
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus);
        if (on)
            emit Click();
    });
}

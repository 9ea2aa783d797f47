#include "displays/VScreens.h"

VScreens::VScreens(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("screens"));
}

void VScreens::restoreSettings()
{
    ++restored;
}

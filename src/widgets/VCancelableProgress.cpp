#include "widgets/VCancelableProgress.h"

#include "widgets/icons.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

VCancelableProgress::VCancelableProgress(QWidget* parent)
    : QWidget(parent)
    , bar(new QProgressBar(this))
    , button(new QDialogButtonBox(QDialogButtonBox::Cancel, this))
{
    widgets::init_icons();
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("VCancelableProgress"));
    resize(320, 48);
    auto* layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("main_layout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    bar->setObjectName(QStringLiteral("bar"));
    bar->setValue(0);
    button->setObjectName(QStringLiteral("button"));
    layout->addWidget(bar, 1);
    layout->addWidget(button);
    QMetaObject::connectSlotsByName(this);
    QPushButton* cancel_button = button->button(QDialogButtonBox::Cancel);
    cancel_button->setIconSize(QSize(24, 24));
    cancel_button->setToolTip(QStringLiteral("Отменить загрузку данных"));
    setProperty("no_bar", false);
}

void VCancelableProgress::setValue(int value)
{
    bar->setValue(value);
}

void VCancelableProgress::setFormat(const QString& format)
{
    bar->setFormat(format);
}

void VCancelableProgress::setAlignment(Qt::Alignment alignment)
{
    bar->setAlignment(alignment);
}

void VCancelableProgress::setBarVisible(bool visible)
{
    if (!bar->isHidden() == visible)
        return;
    bar->setVisible(visible);
    setProperty("no_bar", !visible);
    QEvent change(QEvent::StyleChange);
    QCoreApplication::sendEvent(button, &change);
}

void VCancelableProgress::setSmall(bool small)
{
    button->button(QDialogButtonBox::Cancel)->setText(small ? QString() : QStringLiteral("О&тмена"));
    setProperty("small", small);
    QEvent change(QEvent::StyleChange);
    QCoreApplication::sendEvent(this, &change);
}

void VCancelableProgress::on_button_rejected()
{
    emit cancel();
}

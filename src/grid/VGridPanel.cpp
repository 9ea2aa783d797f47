#include "grid/VGridPanel.h"

#include "core/utils/widgets.h"

#include <QtGui/QColor>
#include <QtGui/QIcon>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QToolButton>

VGridPanel::VGridPanel(QWidget* parent)
    : VTopFloatingPanel(parent)
    , m_label(new QLabel(this))
    , fullscreen_btn(new QToolButton(this))
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("VGridPanel"));
    resize(621, 52);
    auto* main = new QHBoxLayout(this);
    main->setObjectName(QStringLiteral("main"));
    main->setSpacing(8);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setTextFormat(Qt::PlainText); // a view's or camera's name
    main->addWidget(m_label);
    main->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    fullscreen_btn->setObjectName(QStringLiteral("fullscreen_btn"));
    fullscreen_btn->setCheckable(true);
    const QIcon icon(QStringLiteral(":/svg/fullscreen.svg"));
    fullscreen_btn->setIcon(icon);
    fullscreen_btn->setIconSize(QSize(24, 24));
    fullscreen_btn->setAccessibleName(QStringLiteral("Полноэкранный просмотр"));
    fullscreen_btn->setToolTip(QStringLiteral("Полноэкранный просмотр"));
    main->addWidget(fullscreen_btn);
    setWindowTitle(QStringLiteral("Form"));
    QMetaObject::connectSlotsByName(this);
    fullscreen_btn->setIcon(utils::tint_icon(icon, QColor(Qt::white), QSize(24, 24)));
}

void VGridPanel::setFullscreenChecked(bool checked)
{
    fullscreen_btn->setChecked(checked);
}

void VGridPanel::on_fullscreen_btn_clicked()
{
    emit fullscreen(fullscreen_btn->isChecked());
}

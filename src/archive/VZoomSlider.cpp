#include "archive/VZoomSlider.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>

#include <cstdlib>

// Outside any namespace: the resource's initialiser is declared where this runs.
static void init_zoom_svg()
{
    Q_INIT_RESOURCE(svg);
}

VZoomSlider::VZoomSlider(QWidget* parent)
    : QWidget(parent)
{
    init_zoom_svg();
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("VZoomSlider"));
    resize(120, 24);
    setMinimumSize(120, 24);
    setWindowTitle(QStringLiteral("Form"));
    auto* layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(8);
    layout->setContentsMargins(0, 0, 0, 0);
    less_btn = new QPushButton(this);
    less_btn->setObjectName(QStringLiteral("less_btn"));
    less_btn->setMinimumSize(24, 24);
    less_btn->setIcon(QIcon(QStringLiteral(":/svg/timeline/zoom_less.svg")));
    less_btn->setAccessibleName(QStringLiteral("Уменьшить масштаб"));
    slider = new QSlider(Qt::Horizontal, this);
    slider->setObjectName(QStringLiteral("slider"));
    slider->setMaximum(0);
    slider->setPageStep(1);
    slider->setAccessibleName(QStringLiteral("Масштаб"));
    more_btn = new QPushButton(this);
    more_btn->setObjectName(QStringLiteral("more_btn"));
    more_btn->setMinimumSize(24, 24);
    more_btn->setIcon(QIcon(QStringLiteral(":/svg/timeline/zoom_more.svg")));
    more_btn->setAccessibleName(QStringLiteral("Увеличить масштаб"));
    layout->addWidget(less_btn);
    layout->addWidget(slider);
    layout->addWidget(more_btn);
    QMetaObject::connectSlotsByName(this);
}

void VZoomSlider::set_levels(const QList<double>& levels)
{
    zoom_levels = levels;
    slider->setMinimum(1 - levels.size());
}

void VZoomSlider::setValue(int value)
{
    slider->setValue(-value);
}

void VZoomSlider::on_less_btn_clicked()
{
    slider->setValue(slider->value() - 1);
}

void VZoomSlider::on_more_btn_clicked()
{
    slider->setValue(slider->value() + 1);
}

void VZoomSlider::on_slider_valueChanged(int value)
{
    emit valueChanged(std::abs(value));
}

#include "playback_controls/VSpeedSlider.h"

#include <QtCore/QEvent>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>

#include <cmath>

// Outside any namespace: the resource's initialiser is declared where this runs.
static void init_speed_svg()
{
    Q_INIT_RESOURCE(svg);
}

VSpeedSlider::VSpeedSlider(QWidget* parent)
    : QWidget(parent)
{
    init_speed_svg();
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("VSpeedSlider"));
    resize(180, 24);
    setMinimumSize(180, 24);
    setWindowTitle(QStringLiteral("Form"));
    auto* layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(8);
    layout->setContentsMargins(0, 0, 0, 0);
    less_btn = new QPushButton(this);
    less_btn->setObjectName(QStringLiteral("less_btn"));
    less_btn->setMinimumSize(24, 24);
    less_btn->setIcon(QIcon(QStringLiteral(":/svg/timeline/speed_less.svg")));
    less_btn->setAccessibleName(QStringLiteral("Уменьшить скорость"));
    slider = new QSlider(Qt::Horizontal, this);
    slider->setObjectName(QStringLiteral("slider"));
    slider->setPageStep(1);
    slider->setAccessibleName(QStringLiteral("Скорость"));
    more_btn = new QPushButton(this);
    more_btn->setObjectName(QStringLiteral("more_btn"));
    more_btn->setMinimumSize(24, 24);
    more_btn->setIcon(QIcon(QStringLiteral(":/svg/timeline/speed_more.svg")));
    more_btn->setAccessibleName(QStringLiteral("Увеличить скорость"));
    label = new QLabel(this);
    label->setObjectName(QStringLiteral("label"));
    layout->addWidget(less_btn);
    layout->addWidget(slider);
    layout->addWidget(more_btn);
    layout->addWidget(label);
    QMetaObject::connectSlotsByName(this);
    set_range(16);
}

void VSpeedSlider::set_range(uint64_t max)
{
    if (max == 0)
        return;
    const int n = int(std::floor(std::log2(double(max))));
    QVector<QPair<QString, double>> list;
    for (int p = -n; p <= n; ++p) {
        const double speed = double(float(std::pow(2.0, p)));
        const QString label_text = p < 0 ? QStringLiteral("×1/%1").arg(std::pow(2.0, -p), 0, 'g')
                                         : QStringLiteral("×%1").arg(std::pow(2.0, p), 0, 'g');
        list.append({label_text, speed});
    }
    entries = list;
    const int middle = (entries.size() - 1) / 2;
    const int before = slider->value();
    {
        // A range change may clamp the old value on the way: quiet until the end.
        const QSignalBlocker quiet(slider);
        slider->setRange(0, entries.size() - 1);
        slider->setValue(middle);
    }
    update_label_width();
    label->setText(entries.at(middle).first);
    if (before != middle)
        on_slider_valueChanged(middle);
}

double VSpeedSlider::speed() const
{
    const int i = slider->value();
    return i >= 0 && i < entries.size() ? entries.at(i).second : 1.0;
}

bool VSpeedSlider::is_normal_speed() const
{
    return speed() == 1.0;
}

void VSpeedSlider::reset_speed()
{
    slider->setValue((entries.size() - 1) / 2);
}

void VSpeedSlider::on_less_btn_clicked()
{
    if (slider->value() == 0)
        return;
    slider->setValue(slider->value() - 1);
    label->setText(entries.value(slider->value()).first);
}

void VSpeedSlider::on_more_btn_clicked()
{
    if (slider->value() >= entries.size() - 1)
        return;
    slider->setValue(slider->value() + 1);
    label->setText(entries.value(slider->value()).first);
}

void VSpeedSlider::on_slider_valueChanged(int value)
{
    if (value < 0 || value >= entries.size())
        return;
    label->setText(entries.at(value).first);
    emit speedChanged(entries.at(value).second);
}

void VSpeedSlider::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::StyleChange && label)
        update_label_width();
}

void VSpeedSlider::update_label_width()
{
    label->ensurePolished(); // the font of the current style sheet
    const QFontMetrics metrics(label->font());
    int widest = 0;
    for (const auto& entry : entries)
        widest = qMax(widest, metrics.boundingRect(entry.first).width());
    label->setMinimumWidth(widest);
}

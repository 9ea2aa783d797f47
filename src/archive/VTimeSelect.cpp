#include "archive/VTimeSelect.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

VTimeSelect::VTimeSelect(QWidget* parent)
    : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("VTimeSelect"));
    resize(240, 70);
    setWindowTitle(QStringLiteral("Form"));
    auto* vertical = new QVBoxLayout(this);
    vertical->setObjectName(QStringLiteral("verticalLayout"));
    label = new QLabel(QStringLiteral("Время"), this);
    label->setObjectName(QStringLiteral("label"));
    vertical->addWidget(label);
    auto* horizontal = new QHBoxLayout();
    horizontal->setObjectName(QStringLiteral("horizontalLayout"));
    const auto box = [this, horizontal](const QString& name, int maximum) {
        auto* spin = new QSpinBox(this);
        spin->setObjectName(name);
        spin->setMaximum(maximum);
        horizontal->addWidget(spin);
        return spin;
    };
    hour = box(QStringLiteral("hour"), 23);
    minute = box(QStringLiteral("minute"), 59);
    second = box(QStringLiteral("second"), 59);
    vertical->addLayout(horizontal);

    for (QSpinBox* spin : {hour, minute, second})
        connect(spin, QOverload<int>::of(&QSpinBox::valueChanged), this, &VTimeSelect::time_changed);
    const QTime now = QTime::currentTime();
    hour->setValue(now.hour());
    minute->setValue(now.minute());
    second->setValue(now.second());
}

void VTimeSelect::set_time(const QTime& time)
{
    hour->setValue(time.hour());
    minute->setValue(time.minute());
    second->setValue(time.second());
}

void VTimeSelect::time_changed()
{
    emit changed(QTime(hour->value(), minute->value(), second->value()));
}

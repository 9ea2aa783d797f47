#include "widgets/VPagination.h"

#include <QtGui/QPainter>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QStyleOption>

namespace {

constexpr int size_maximum = 999999;
const char* const page_property = "page_n";

} // namespace

VPagination::VPagination(QWidget* parent)
    : QWidget(parent)
{
    qRegisterMetaType<size_t>("size_t");
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("VPagination"));
    setWindowTitle(QStringLiteral("Form"));
    resize(788, 48);

    auto* layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout_2"));
    layout->setContentsMargins(0, 0, 0, 0);

    left_btn = new QPushButton(this);
    left_btn->setObjectName(QStringLiteral("left_btn"));
    left_btn->setAccessibleName(QStringLiteral("Предыдущая страница"));
    layout->addWidget(left_btn);

    page_btn_layout = new QGridLayout;
    page_btn_layout->setObjectName(QStringLiteral("page_btn_layout"));
    layout->addLayout(page_btn_layout);

    right_btn = new QPushButton(this);
    right_btn->setObjectName(QStringLiteral("right_btn"));
    right_btn->setAccessibleName(QStringLiteral("Следующая страница"));
    layout->addWidget(right_btn);

    layout->addItem(new QSpacerItem(457, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    auto* size_layout = new QHBoxLayout;
    size_layout->setObjectName(QStringLiteral("horizontalLayout"));
    label = new QLabel(QStringLiteral("На странице:"), this);
    label->setObjectName(QStringLiteral("label"));
    size_layout->addWidget(label);
    page_size = new QSpinBox(this);
    page_size->setObjectName(QStringLiteral("page_size"));
    page_size->setRange(0, size_maximum);
    page_size->setAccessibleName(QStringLiteral("Камер на странице"));
    size_layout->addWidget(page_size);
    total_label = new QLabel(QStringLiteral("из N"), this);
    total_label->setObjectName(QStringLiteral("total_label"));
    size_layout->addWidget(total_label);
    layout->addLayout(size_layout);

    QMetaObject::connectSlotsByName(this);
}

void VPagination::set_total_count(size_t count)
{
    total = count;
    update_page_count();
    left_btn->setVisible(total != 0);
    right_btn->setVisible(total != 0);
    total_label->setText(QStringLiteral("из %1").arg(total));
    rebuild_buttons();
}

void VPagination::set_page_size(size_t new_size)
{
    size = new_size;
    update_page_count();
    page_size->setValue(static_cast<int>(qMin<size_t>(new_size, size_maximum)));
    rebuild_buttons();
}

void VPagination::set_page(uint page)
{
    if (page >= pages)
        return;
    move_to(page);
}

void VPagination::set_controls_visible(bool visible)
{
    label->setVisible(visible);
    page_size->setVisible(visible);
    total_label->setVisible(visible);
}

void VPagination::on_left_btn_clicked()
{
    if (current > 0)
        move_to(current - 1);
}

void VPagination::on_right_btn_clicked()
{
    if (current + size_t(1) < pages)
        move_to(current + 1);
}

void VPagination::page_btn_clicked()
{
    auto* button = qobject_cast<QPushButton*>(sender());
    if (button)
        move_to(button->property(page_property).toUInt());
}

void VPagination::on_page_size_valueChanged(int val)
{
    size = static_cast<size_t>(qMax(val, 0));
    bool moved = false;
    if (pages > 0 && current > pages - 1) {
        current = static_cast<std::uint32_t>(pages - 1);
        moved = true;
    }
    rebuild_buttons();
    update_checks();
    if (moved)
        emit page_requested(current);
    emit pagination_changed(size);
}

void VPagination::paintEvent(QPaintEvent* event)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    QWidget::paintEvent(event);
}

void VPagination::move_to(uint page)
{
    current = page;
    rebuild_buttons();
    update_checks();
    emit page_requested(current);
}

void VPagination::update_page_count()
{
    if (size != 0)
        pages = total / size + (total % size != 0 ? 1 : 0);
    if (current >= pages)
        move_to(0);
}

void VPagination::update_checks()
{
    QList<QPushButton*> buttons = page_buttons;
    if (first_button)
        buttons.prepend(first_button);
    for (QPushButton* button : buttons) {
        if (button->isChecked() && button->property(page_property).toUInt() != current)
            button->setChecked(false);
    }
}

QPushButton* VPagination::make_page_button(size_t number, int column)
{
    auto* button = new QPushButton(QStringLiteral("%L1").arg(static_cast<qulonglong>(number)), this);
    button->setCheckable(true);
    button->setProperty(page_property, static_cast<uint>(number - 1));
    button->setChecked(number - 1 == current);
    connect(button, &QPushButton::clicked, this, &VPagination::page_btn_clicked);
    page_btn_layout->addWidget(button, 0, column);
    return button;
}

QPushButton* VPagination::make_gap(int column)
{
    auto* gap = new QPushButton(QStringLiteral("…"), this);
    gap->setEnabled(false);
    page_btn_layout->addWidget(gap, 0, column);
    return gap;
}

namespace {

void drop(QGridLayout* layout, QPushButton*& button)
{
    if (!button)
        return;
    layout->removeWidget(button);
    button->hide();
    button->deleteLater();
    button = nullptr;
}

} // namespace

void VPagination::clear_buttons()
{
    for (QPushButton* button : qAsConst(page_buttons))
        drop(page_btn_layout, button);
    page_buttons.clear();
    drop(page_btn_layout, left_gap);
    drop(page_btn_layout, right_gap);
    if (first_button)
        first_button->hide();
}

void VPagination::rebuild_buttons()
{
    if (total == 0) {
        clear_buttons();
        return;
    }
    if (size == 0)
        return;

    const size_t n = pages;
    const size_t c = current;
    if (!first_button) {
        first_button = make_page_button(1, 0);
    }
    first_button->show();

    for (QPushButton* button : qAsConst(page_buttons))
        drop(page_btn_layout, button);
    page_buttons.clear();

    const bool with_left_gap = n > 10 && c >= 5;
    const bool with_right_gap = n > 10 && n - c > 6;
    size_t base = 1;
    if (with_left_gap)
        base = with_right_gap ? c - 3 : n - 9;

    if (c == 0)
        first_button->setChecked(true);

    if (with_left_gap) {
        if (!left_gap)
            left_gap = make_gap(1);
    } else {
        drop(page_btn_layout, left_gap);
        if (n > 1)
            page_buttons.append(make_page_button(2, 1));
    }

    if (n > 2) {
        for (size_t i = 0; i < 6 && base + 2 + i <= n - 2; ++i)
            page_buttons.append(make_page_button(base + 2 + i, static_cast<int>(i + 2)));
    }

    if (with_right_gap) {
        if (!right_gap)
            right_gap = make_gap(8);
        page_buttons.append(make_page_button(n, 9));
    } else {
        drop(page_btn_layout, right_gap);
        const size_t k = n <= 1 ? 0 : (n <= 3 ? n - 2 : 2);
        for (size_t j = 0; j < k; ++j) {
            const int column = n > 9 ? static_cast<int>(9 - j) : static_cast<int>(n - j - 1);
            page_buttons.append(make_page_button(n - j, column));
        }
    }
}

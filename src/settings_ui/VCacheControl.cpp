#include "settings_ui/VCacheControl.h"

#include "core/mixins/cache_storage.h"
#include "core/utils/constants.h"
#include "core/utils/text_format.h"

#include <QtCore/QTimer>
#include <QtGui/QHideEvent>
#include <QtGui/QShowEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

namespace {

enum option : int { count_option = 0, lifecycle_option = 1 };

} // namespace

VCacheControl::VCacheControl(QWidget* parent)
    : QWidget(parent)
{
    build_form();
    rows[count_option].visible = false;
    rows[lifecycle_option].visible = false;
    update_layout();
    timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("stat_timer"));
    timer->setInterval(refresh_interval_ms);
    connect(timer, &QTimer::timeout, this, &VCacheControl::refresh_statistics);
    update_enabled(enabled->isChecked());
}

VCacheControl::~VCacheControl() = default;

void VCacheControl::build_form()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("VCacheControl"));
    resize(default_width, default_height);

    main_layout = new QVBoxLayout(this);
    main_layout->setObjectName(QStringLiteral("main_layout"));
    main_layout->setSpacing(8);
    main_layout->setContentsMargins(0, 0, 0, 0);

    enabled = new QCheckBox(this);
    enabled->setObjectName(QStringLiteral("enabled"));
    main_layout->addWidget(enabled);

    body_layout = new QHBoxLayout();
    body_layout->setObjectName(QStringLiteral("body_layout"));
    body_layout->addItem(new QSpacerItem(32, 32, QSizePolicy::Fixed, QSizePolicy::Fixed));
    right_layout = new QVBoxLayout();
    right_layout->setObjectName(QStringLiteral("right_layout"));
    right_layout->setSpacing(8);

    param_group = new QGroupBox(this);
    param_group->setObjectName(QStringLiteral("param_group"));
    param_form_layout = new QFormLayout(param_group);
    param_form_layout->setObjectName(QStringLiteral("param_form_layout"));
    param_form_layout->setLabelAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
    param_form_layout->setFormAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
    param_form_layout->setHorizontalSpacing(8);
    param_form_layout->setVerticalSpacing(4);

    auto make_row = [this](row& r, int index, const char* caption_name, const char* value_name, int maximum,
                           int value) {
        r.caption = new QCheckBox(param_group);
        r.caption->setObjectName(QString::fromLatin1(caption_name));
        param_form_layout->setWidget(index, QFormLayout::LabelRole, r.caption);
        r.value = new QSpinBox(param_group);
        r.value->setObjectName(QString::fromLatin1(value_name));
        r.value->setRange(1, maximum);
        r.value->setValue(value);
        param_form_layout->setWidget(index, QFormLayout::FieldRole, r.value);
    };
    make_row(rows[count_option], 0, "max_count_e", "max_count", 10000, 500);
    make_row(rows[lifecycle_option], 1, "max_lifecycle_e", "max_lifecycle", 10, 5);
    right_layout->addWidget(param_group);

    stat_group = new QGroupBox(this);
    stat_group->setObjectName(QStringLiteral("stat_group"));
    stat_layout = new QHBoxLayout(stat_group);
    stat_layout->setObjectName(QStringLiteral("stat_layout"));
    stat_layout->addItem(new QSpacerItem(26, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    stat_form_layout = new QFormLayout();
    stat_form_layout->setObjectName(QStringLiteral("stat_form_layout"));
    stat_form_layout->setHorizontalSpacing(8);
    stat_form_layout->setVerticalSpacing(4);
    auto make_label = [this](const char* name) {
        auto* label = new QLabel(stat_group);
        label->setObjectName(QString::fromLatin1(name));
        return label;
    };
    cache_size_l = make_label("cache_size_l");
    cache_size = make_label("cache_size");
    cache_objects_l = make_label("cache_objects_l");
    cache_objects = make_label("cache_objects");
    stat_form_layout->setWidget(0, QFormLayout::LabelRole, cache_size_l);
    stat_form_layout->setWidget(0, QFormLayout::FieldRole, cache_size);
    stat_form_layout->setWidget(1, QFormLayout::LabelRole, cache_objects_l);
    stat_form_layout->setWidget(1, QFormLayout::FieldRole, cache_objects);
    // The clear button under the figures, not beside them: the control then fits a
    // settings page's width with the long captions of its statistics.
    auto* stat_column = new QVBoxLayout();
    stat_column->setObjectName(QStringLiteral("stat_column"));
    stat_column->setSpacing(8);
    stat_column->addLayout(stat_form_layout);
    auto* clear_row = new QHBoxLayout();
    clear_row->setObjectName(QStringLiteral("clear_row"));
    clear_btn = new QPushButton(stat_group);
    clear_btn->setObjectName(QStringLiteral("clear_btn"));
    clear_row->addWidget(clear_btn);
    clear_row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    stat_column->addLayout(clear_row);
    stat_layout->addLayout(stat_column);
    stat_layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    right_layout->addWidget(stat_group);

    body_layout->addLayout(right_layout);
    main_layout->addLayout(body_layout);

    retranslate_ui();
    QMetaObject::connectSlotsByName(this);
}

void VCacheControl::retranslate_ui()
{
    enabled->setAccessibleName(QStringLiteral("Включить кэш"));
    param_group->setTitle(QStringLiteral("Параметры:"));
    rows[count_option].caption->setText(QStringLiteral("Максимальное количество объектов:"));
    rows[count_option].caption->setAccessibleName(QStringLiteral("Ограничить количество"));
    rows[count_option].value->setSuffix(QStringLiteral(" ед."));
    rows[count_option].value->setAccessibleName(QStringLiteral("Максимальное количество"));
    rows[lifecycle_option].caption->setText(QStringLiteral("Максимальное время кэша:"));
    rows[lifecycle_option].caption->setAccessibleName(QStringLiteral("Ограничить срок хранения"));
    rows[lifecycle_option].value->setSuffix(QStringLiteral(" мин"));
    rows[lifecycle_option].value->setAccessibleName(QStringLiteral("Максимальное время хранения (мин)"));
    stat_group->setTitle(QStringLiteral("Статистика:"));
    cache_size_l->setText(QStringLiteral("Приблизительный размер кэша:"));
    cache_objects_l->setText(QStringLiteral("Количество объектов кэша:"));
    clear_btn->setText(QStringLiteral("Очистить"));
    clear_btn->setAccessibleName(QStringLiteral("Очистить кэш"));
}

void VCacheControl::set_title(const QString& title)
{
    enabled->setText(title);
}

void VCacheControl::set_row_visible(row& r, bool visible)
{
    if (r.visible == visible)
        return;
    r.visible = visible;
    visible_rows = int(rows[count_option].visible) + int(rows[lifecycle_option].visible);
    update_layout();
}

void VCacheControl::set_max_count_visible(bool visible)
{
    set_row_visible(rows[count_option], visible);
}

void VCacheControl::set_max_lifecycle_visible(bool visible)
{
    set_row_visible(rows[lifecycle_option], visible);
}

void VCacheControl::set_max_count_range(int minimum, int maximum)
{
    rows[count_option].value->setRange(minimum, maximum);
}

void VCacheControl::set_max_lifecycle_range(int minimum, int maximum)
{
    rows[lifecycle_option].value->setRange(minimum, maximum);
}

void VCacheControl::set_storage(mixins::cache_storage* store)
{
    storage = store;
    refresh_statistics();
}

void VCacheControl::force_cache_enabled(bool on)
{
    enabled->setChecked(on);
    enabled->setEnabled(!on);
}

void VCacheControl::set_cache_enabled(bool on)
{
    enabled->setChecked(on);
    update_enabled(on);
}

bool VCacheControl::is_cache_enabled() const
{
    return enabled->isChecked();
}

void VCacheControl::set_row_value(row& r, int value)
{
    r.caption->setChecked(value != 0);
    r.value->setValue(value);
}

int VCacheControl::row_value(const row& r) const
{
    if (!single_value() && !r.caption->isChecked())
        return 0;
    return r.value->value();
}

void VCacheControl::set_max_count(int value)
{
    set_row_value(rows[count_option], value);
}

int VCacheControl::max_count() const
{
    return row_value(rows[count_option]);
}

void VCacheControl::set_max_lifecycle(int minutes)
{
    set_row_value(rows[lifecycle_option], minutes);
}

int VCacheControl::max_lifecycle() const
{
    return row_value(rows[lifecycle_option]);
}

void VCacheControl::update_layout()
{
    param_group->setVisible(rows[count_option].visible || rows[lifecycle_option].visible);
    for (row& r : rows) {
        r.caption->setVisible(r.visible);
        r.value->setVisible(r.visible);
        // The shared sheet draws a "single_value" indicator transparent: the caption
        // then reads as plain text and its limit is always in force.
        r.caption->setProperty("single_value", single_value());
        r.caption->setCheckable(!single_value());
        r.caption->setMinimumHeight(single_value() ? single_value_height : 0);
    }
}

void VCacheControl::update_enabled(bool on)
{
    param_group->setEnabled(on);
    for (row& r : rows) {
        r.caption->setEnabled(on);
        r.value->setEnabled(on);
    }
    for (row& r : rows) {
        if (r.visible)
            r.value->setEnabled(r.caption->isChecked() || single_value());
    }
}

void VCacheControl::refresh_statistics()
{
    if (!storage)
        return;
    cache_objects->setText(QStringLiteral("%L1").arg(storage->count()));
    if (storage->memory_tracking()) {
        const qint64 bytes = storage->memory();
        cache_size->setText(utils::size_text(bytes < 0 ? 0 : quint64(bytes), utils::size_units(), true));
    } else {
        cache_size->setText(QStringLiteral("н/д"));
    }
}

void VCacheControl::on_enabled_stateChanged(int state)
{
    update_enabled(state == Qt::Checked);
}

void VCacheControl::on_max_count_e_stateChanged(int state)
{
    rows[count_option].value->setEnabled(state == Qt::Checked);
}

void VCacheControl::on_max_lifecycle_e_stateChanged(int state)
{
    rows[lifecycle_option].value->setEnabled(state == Qt::Checked);
}

void VCacheControl::on_clear_btn_clicked()
{
    if (!storage) {
        emit cleared();
        return;
    }
    storage->clear();
    refresh_statistics();
}

void VCacheControl::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    timer->start(refresh_interval_ms);
    refresh_statistics();
}

void VCacheControl::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        timer->stop();
}

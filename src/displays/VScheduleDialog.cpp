#include "displays/VScheduleDialog.h"

#include "core/utils/widgets.h"
#include "displays/schedule_rules.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QTimeEdit>

namespace {

const QString time_format = QStringLiteral("HH:mm");
const QString red_style = QStringLiteral("color: #e0533d;");
const QString amber_style = QStringLiteral("color: #e0a23d;");
const QString grey_style = QStringLiteral("color: #999a9b;");

QTimeEdit* time_edit(QWidget* parent, const QString& name, const QTime& initial)
{
    auto* edit = new QTimeEdit(parent);
    edit->setObjectName(name);
    edit->setDisplayFormat(time_format);
    edit->setTime(initial);
    return edit;
}

QLabel* label(QWidget* parent, const QString& name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

} // namespace

VScheduleDialog::VScheduleDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("VScheduleDialog"));
    resize(420, 220);
    setWindowTitle(tr("Добавление интервала"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setStyleSheet(utils::load_stylesheet(QStringLiteral("VScheduleDialog"), true));

    auto* main = new QVBoxLayout(this);
    main->setObjectName(QStringLiteral("main"));

    auto* kind_layout = new QHBoxLayout();
    kind_layout->setObjectName(QStringLiteral("kind_layout"));
    kind_layout->addWidget(label(this, QStringLiteral("kind_label"), tr("Дни недели:")));
    kind_combo = new QComboBox(this);
    kind_combo->setObjectName(QStringLiteral("kind_combo"));
    kind_combo->addItem(tr("Ежедневно"), 0);
    kind_combo->addItem(tr("Будние (Пн–Пт)"), 1);
    kind_combo->addItem(tr("Выходные (Сб–Вс)"), 2);
    kind_combo->addItem(tr("По дням недели…"), 3);
    kind_layout->addWidget(kind_combo);
    kind_layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    main->addLayout(kind_layout);

    days_container = new QWidget(this);
    days_container->setObjectName(QStringLiteral("days_container"));
    auto* days_layout = new QHBoxLayout(days_container);
    days_layout->setObjectName(QStringLiteral("days_layout"));
    days_layout->setContentsMargins(0, 0, 0, 0);
    const QStringList day_names{tr("Пн"), tr("Вт"), tr("Ср"), tr("Чт"), tr("Пт"), tr("Сб"), tr("Вс")};
    for (int i = 0; i < day_names.size(); ++i) {
        auto* box = new QCheckBox(day_names.at(i), days_container);
        box->setProperty("day", i + 1);
        days_layout->addWidget(box);
        day_boxes << box;
    }
    days_layout->addStretch();
    main->addWidget(days_container);

    auto* time_layout = new QHBoxLayout();
    time_layout->setObjectName(QStringLiteral("time_layout"));
    time_layout->addWidget(label(this, QStringLiteral("start_label"), tr("с")));
    start_time = time_edit(this, QStringLiteral("start_time"), QTime(8, 0));
    time_layout->addWidget(start_time);
    time_layout->addWidget(label(this, QStringLiteral("end_label"), tr("по")));
    end_time = time_edit(this, QStringLiteral("end_time"), QTime(18, 0));
    time_layout->addWidget(end_time);
    time_layout->addStretch();
    main->addLayout(time_layout);

    wrap_nights = new QCheckBox(tr("Замыкать ночь внутри выбранных дней"), this);
    wrap_nights->setObjectName(QStringLiteral("wrap_nights"));
    wrap_nights->setChecked(true);
    wrap_nights->setToolTip(
        tr("Включено: утро после ночи последнего выбранного дня — в первый выбранный день (к примеру, для "
           "интервала «Пн, Ср, 22:00 – 06:00» ночь со среды заканчивается утром понедельника).<br/>Выключено: "
           "ночь всегда заканчивается утром следующего календарного дня."));
    wrap_nights->setVisible(false);
    main->addWidget(wrap_nights);

    warning_label = new QLabel(this);
    warning_label->setObjectName(QStringLiteral("warning_label"));
    warning_label->setWordWrap(true);
    warning_label->setVisible(false);
    main->addWidget(warning_label);
    main->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Expanding));

    auto* buttons_layout = new QHBoxLayout();
    buttons_layout->setObjectName(QStringLiteral("buttons_layout"));
    buttons_layout->addStretch();
    cancel_btn = new QPushButton(tr("Отмена"), this);
    cancel_btn->setObjectName(QStringLiteral("cancel_btn"));
    save_btn = new QPushButton(tr("Сохранить"), this);
    save_btn->setObjectName(QStringLiteral("save_btn"));
    buttons_layout->addWidget(cancel_btn);
    buttons_layout->addWidget(save_btn);
    main->addLayout(buttons_layout);

    for (QCheckBox* box : day_boxes)
        connect(box, &QCheckBox::toggled, this, &VScheduleDialog::validate);
    connect(start_time, &QTimeEdit::timeChanged, this, &VScheduleDialog::validate);
    connect(end_time, &QTimeEdit::timeChanged, this, &VScheduleDialog::validate);
    connect(wrap_nights, &QCheckBox::toggled, this, &VScheduleDialog::validate);
    connect(kind_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] {
        updateDaysVisibility();
        validate();
    });
    connect(cancel_btn, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_btn, &QPushButton::clicked, this, &QDialog::accept);

    updateDaysVisibility();
    validate();
}

void VScheduleDialog::setOtherRules(const QList<settings::structures::schedule_rule>& rules, const QStringList& owners)
{
    other_rules = rules;
    other_owners = owners;
    validate();
}

void VScheduleDialog::setOwnRules(const QList<settings::structures::schedule_rule>& rules)
{
    own_rules = rules;
    validate();
}

void VScheduleDialog::setRule(const settings::structures::schedule_rule& rule)
{
    setWindowTitle(tr("Редактирование интервала"));
    const int index = kind_combo->findData(rule.type);
    if (index >= 0)
        kind_combo->setCurrentIndex(index);
    start_time->setTime(rule.start_time);
    end_time->setTime(rule.end_time);
    wrap_nights->setChecked(rule.wrap_nights);
    for (QCheckBox* box : day_boxes)
        box->setChecked(rule.days.contains(box->property("day").toInt()));
    updateDaysVisibility();
    validate();
}

settings::structures::schedule_rule VScheduleDialog::rule() const
{
    settings::structures::schedule_rule r;
    r.id = 0;
    r.type = kind_combo->currentData().toInt();
    r.start_time = start_time->time();
    r.end_time = end_time->time();
    r.wrap_nights = wrap_nights->isChecked();
    if (r.type == settings::structures::schedule_rule::custom_days) {
        for (const QCheckBox* box : day_boxes) {
            if (box->isChecked())
                r.days << box->property("day").toInt();
        }
    }
    return r;
}

void VScheduleDialog::validate()
{
    const settings::structures::schedule_rule r = rule();
    wrap_nights->setVisible(displays::rule_crosses_midnight(r));

    if (r.type == settings::structures::schedule_rule::custom_days && r.days.isEmpty()) {
        save_btn->setEnabled(false);
        warning_label->setStyleSheet(red_style);
        warning_label->setText(tr("Выберите хотя бы один день недели"));
        warning_label->setVisible(true);
        return;
    }

    int conflict = -1;
    for (int i = 0; i < other_rules.size(); ++i) {
        if (displays::rules_overlap(other_rules.at(i), r)) {
            conflict = i;
            break;
        }
    }
    int own = -1;
    if (conflict < 0) {
        for (int i = 0; i < own_rules.size(); ++i) {
            if (displays::rules_overlap(own_rules.at(i), r)) {
                own = i;
                break;
            }
        }
    }
    const bool around_the_clock = r.start_time == r.end_time;
    save_btn->setEnabled(conflict < 0);
    warning_label->setVisible(conflict >= 0 || own >= 0 || around_the_clock);

    if (conflict >= 0) {
        const QString owner = conflict < other_owners.size() ? other_owners.at(conflict) : QString();
        const QString description = displays::describe_rule(other_rules.at(conflict));
        warning_label->setStyleSheet(red_style);
        warning_label->setText(owner.isEmpty()
                                   ? tr("Пересекается с интервалом другого профиля: %1").arg(description)
                                   : tr("Пересекается с профилем «%1»: %2").arg(owner, description));
    } else if (own >= 0) {
        warning_label->setStyleSheet(amber_style);
        warning_label->setText(
            tr("Перекрывает другой интервал этого профиля: %1").arg(displays::describe_rule(own_rules.at(own))));
    } else if (around_the_clock) {
        warning_label->setStyleSheet(grey_style);
        warning_label->setText(tr("Начало и окончание совпадают — интервал круглосуточный"));
    }
}

void VScheduleDialog::updateDaysVisibility()
{
    days_container->setVisible(kind_combo->currentData().toInt() == settings::structures::schedule_rule::custom_days);
}

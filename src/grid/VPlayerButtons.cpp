#include "grid/VPlayerButtons.h"

#include "core/utils/widgets.h"
#include "archive/VPlayerTimeline.h"
#include "grid/PtzButton.h"
#include "grid/ZoomButton.h"
#include "grid/player_icons.h"
#include "widgets/VElidedButton.h"
#include "core/utils/markup.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpacerItem>

#include <algorithm>

namespace {

using btn_type = VPlayerButtons::btn_type;

struct button_row {
    const char* name;
    const char* icon;
    bool checkable;
    const char* tooltip;
    uint tag;
    btn_type type;
};

// The row in bar order, left to right.
const button_row bar_rows[VPlayerButtons::button_count] = {
    {"timeline_btn", ":/svg/player_timeline.svg", true, "Просмотр архива", 15, btn_type::timeline},
    {"bookmark_btn", ":/svg/bookmark_add.svg", false, "Поставить закладку", 18, btn_type::bookmark},
    {"download_btn", ":/svg/timeline/download.svg", false, "Скачать архив", 14, btn_type::download},
    {"devices_btn", ":/svg/lock.svg", false, "Отправить команду", 3, btn_type::devices},
    {"mic_btn", ":/svg/mic.svg", true, "Передать звук на камеру", 13, btn_type::mic},
    {"snapshot_btn", ":/svg/camera.svg", false, "Сделать снимок", 7, btn_type::snapshot},
    {"rotate_btn", ":/svg/rotate.svg", false, "Повернуть изображение", 12, btn_type::rotate},
    {"ratio_btn", ":/svg/maintaining_proportions.svg", true, "Сохранять пропорции изображения", 11, btn_type::ratio},
    {"fullscreen_btn", ":/svg/fullscreen.svg", false, "На весь экран", 4, btn_type::fullscreen},
    {"ptz_btn", ":/svg/control_camera.svg", true, "Управление камерой", 6, btn_type::ptz},
    {"message_btn", ":/svg/events.svg", false, "Текст бегущей строки", 5, btn_type::message},
    {"analytics_btn", ":/svg/analytics.svg", true, "Видеоаналитика", 1, btn_type::analytics},
    {"volume_btn", ":/svg/volume_on.svg", true, "Звук", 8, btn_type::volume},
    {"calendar_btn", ":/svg/timeline/calendar.svg", false, "Переход к дате", 16, btn_type::calendar},
    {"events_btn", ":/svg/timeline/events.svg", false, "Журнал событий", 17, btn_type::events},
    {"zoom_btn", ":/svg/zoom.svg", true, "Цифровое увеличение", 9, btn_type::zoom},
    {"quality_btn", ":/svg/quality.svg", false, "Выбор потока", 10, btn_type::quality},
    {"close_btn", ":/svg/clear.svg", false, "Закрыть", 2, btn_type::close},
};

int index_of(btn_type type)
{
    return static_cast<int>(type);
}

bool is_button_type(btn_type type)
{
    const int index = index_of(type);
    return index >= 1 && index <= VPlayerButtons::button_count;
}

QList<QIcon>& icon_cache()
{
    // Filled by the first bar of the process, never cleared; GUI thread.
    static QList<QIcon> cache;
    return cache;
}

void make_fixed_button(QPushButton* button)
{
    button->setMinimumSize(VPlayerButtons::button_side, VPlayerButtons::button_side);
    button->setMaximumSize(VPlayerButtons::button_side, VPlayerButtons::button_side);
    button->setIconSize(QSize(VPlayerButtons::icon_side, VPlayerButtons::icon_side));
    button->setFocusPolicy(Qt::NoFocus);
}

} // namespace

const QList<QIcon>& VPlayerButtons::icons()
{
    return icon_cache();
}

VPlayerButtons::VPlayerButtons(QWidget* parent, utils::clock* clock)
    : QWidget(parent)
{
    init_player_button_icons();
    build_form();
    for (const button_row& row : bar_rows) {
        QPushButton* button = nullptr;
        if (row.type == btn_type::ptz)
            button = new PtzButton(buttons, clock);
        else if (row.type == btn_type::zoom)
            button = new ZoomButton(buttons);
        else
            button = new QPushButton(buttons);
        button->setObjectName(QLatin1String(row.name));
        make_fixed_button(button);
        // Only the first bar reads the icon files: every later one takes the tinted
        // icons from the process-wide cache below.
        if (icon_cache().size() <= button_count)
            button->setIcon(QIcon(QLatin1String(row.icon)));
        button->setCheckable(row.checkable);
        button->setToolTip(QString::fromUtf8(row.tooltip));
        if (row.type != btn_type::ptz && row.type != btn_type::zoom)
            button->setAccessibleName(QString::fromUtf8(row.tooltip));
        button->setProperty("tag", row.tag);
        buttons_row->addWidget(button);
        btns[index_of(row.type)] = button;
    }
    actions_btn = new QPushButton(buttons);
    actions_btn->setObjectName(QStringLiteral("actions_btn"));
    make_fixed_button(actions_btn);
    if (icon_cache().size() <= button_count)
        actions_btn->setIcon(QIcon(QStringLiteral(":/svg/more.svg")));
    actions_btn->setAccessibleName(QStringLiteral("Действия"));
    buttons_row->addWidget(actions_btn);

    QMetaObject::connectSlotsByName(this);
    displayed_name->setFocusPolicy(Qt::NoFocus);

    apply_mode();

    actions_btn->hide();
    menu = new QMenu(actions_btn);
    menu->setObjectName(QStringLiteral("actions_menu"));
    contexts.insert(context_name, context_map());
    connect(menu, &QMenu::triggered, this, &VPlayerButtons::p_menu_triggered);

    int i = 0;
    for_each_widget([this, &i](QWidget* widget) {
        auto* button = static_cast<QPushButton*>(widget);
        button->setFocusPolicy(Qt::NoFocus);
        contexts[context_name].insert(widget, record{true, widget->toolTip()});
        if (icon_cache().size() < i + 1) {
            const QSize size(icon_side, icon_side);
            const QIcon white = utils::tint_icon(button->icon(), QColor(Qt::white), size);
            const QIcon grey = utils::tint_icon(white, QColor(QLatin1String(disabled_colour)), size);
            QIcon icon;
            icon.addPixmap(white.pixmap(size), QIcon::Normal, QIcon::Off);
            icon.addPixmap(grey.pixmap(size), QIcon::Disabled, QIcon::Off);
            icon_cache().append(icon);
        }
        button->setIcon(icon_cache().at(i));
        ++i;
    });

    for (const button_row& row : bar_rows)
        shown_stack.append(btns[index_of(row.type)]);

    const auto placer = [this](QWidget* panel, bool shown, bool before) { place_panel(panel, shown, before); };
    ptz_button()->set_container(ptz_placeholder, placer);
    zoom_button()->set_container(zoom_placeholder, placer);
    // Both panels are built when first shown.
}

VPlayerButtons::~VPlayerButtons() = default;

void VPlayerButtons::build_form()
{
    setObjectName(QStringLiteral("VPlayerButtons"));
    resize(736, 38);
    setMouseTracking(true);

    m_playback_controls = new QWidget(this);
    m_playback_controls->setObjectName(QStringLiteral("playback_controls"));
    m_playback_controls->setGeometry(0, 0, 184, 32);

    root_layout = new QVBoxLayout(this);
    root_layout->setObjectName(QStringLiteral("root_layout"));
    main_layout = new QHBoxLayout();
    main_layout->setObjectName(QStringLiteral("main_layout"));
    main_layout->setSpacing(0);

    auto* name_layout = new QVBoxLayout();
    name_layout->setObjectName(QStringLiteral("displayed_name_layout"));
    name_layout->setSpacing(0);
    name_layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    displayed_name = new VElidedButton(this);
    displayed_name->setObjectName(QStringLiteral("displayed_name"));
    displayed_name->setMinimumWidth(48);
    displayed_name->setFocusPolicy(Qt::NoFocus);
    name_layout->addWidget(displayed_name);
    main_layout->addLayout(name_layout);

    free_spacer = new QSpacerItem(257, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    main_layout->addItem(free_spacer);

    switching_layout = new QHBoxLayout();
    switching_layout->setObjectName(QStringLiteral("switching_layout"));
    switching_layout->setSpacing(0);
    auto* buttons_layout = new QVBoxLayout();
    buttons_layout->setObjectName(QStringLiteral("buttons_layout"));
    buttons_layout->setSpacing(0);
    buttons_layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    buttons = new QWidget(this);
    buttons->setObjectName(QStringLiteral("buttons"));
    buttons_row = new QHBoxLayout(buttons);
    buttons_row->setObjectName(QStringLiteral("horizontalLayout"));
    buttons_row->setSpacing(4);
    buttons_row->setContentsMargins(0, 0, 0, 0);
    buttons_layout->addWidget(buttons);
    switching_layout->addLayout(buttons_layout);
    zoom_placeholder = new QWidget(this);
    zoom_placeholder->setObjectName(QStringLiteral("zoom"));
    ptz_placeholder = new QWidget(this);
    ptz_placeholder->setObjectName(QStringLiteral("ptz"));
    switching_layout->addWidget(zoom_placeholder);
    switching_layout->addWidget(ptz_placeholder);
    main_layout->addLayout(switching_layout);

    root_layout->addLayout(main_layout);
    scale = new VPlayerTimeline(this);
    scale->setObjectName(QStringLiteral("scale"));
    root_layout->addWidget(scale);
}

void VPlayerButtons::for_each_widget(const std::function<void(QWidget*)>& function) const
{
    function(actions_btn);
    for (int i = 1; i <= button_count; ++i)
        function(btns[i]);
}

VPlayerButtons::btn_type VPlayerButtons::type_of(QWidget* widget) const
{
    for (int i = 1; i <= button_count; ++i)
        if (btns[i] == widget)
            return static_cast<btn_type>(i);
    return btn_type::all;
}

QPushButton* VPlayerButtons::button(btn_type type) const
{
    return is_button_type(type) ? btns[index_of(type)] : nullptr;
}

QPushButton* VPlayerButtons::actions_button() const
{
    return actions_btn;
}

QPushButton* VPlayerButtons::analytics_button() const
{
    return btns[index_of(btn_type::analytics)];
}

QPushButton* VPlayerButtons::devices_button() const
{
    return btns[index_of(btn_type::devices)];
}

QPushButton* VPlayerButtons::mic_button() const
{
    return btns[index_of(btn_type::mic)];
}

QPushButton* VPlayerButtons::volume_button() const
{
    return btns[index_of(btn_type::volume)];
}

PtzButton* VPlayerButtons::ptz_button() const
{
    return static_cast<PtzButton*>(btns[index_of(btn_type::ptz)]);
}

ZoomButton* VPlayerButtons::zoom_button() const
{
    return static_cast<ZoomButton*>(btns[index_of(btn_type::zoom)]);
}

VElidedButton* VPlayerButtons::name_button() const
{
    return displayed_name;
}

VPlayerTimeline* VPlayerButtons::timeline() const
{
    return scale;
}

void VPlayerButtons::availability_step(const QString& context, QWidget* widget, bool available)
{
    contexts[context][widget].available = available;
    if (context != context_name)
        return;
    auto* button = static_cast<QPushButton*>(widget);
    if (available) {
        if (!collapsed_stack.contains(button))
            widget->show();
    } else if (shown_stack.contains(button)) {
        widget->hide();
    }
}

void VPlayerButtons::set_button_available(btn_type type, bool available, const QString& context)
{
    const QString ctx = context.isEmpty() ? context_name : context;
    if (!contexts.contains(ctx))
        return;
    if (type == btn_type::all) {
        for_each_widget([&](QWidget* widget) { availability_step(ctx, widget, available); });
        return;
    }
    if (!is_button_type(type))
        return;
    availability_step(ctx, btns[index_of(type)], available);
    fit_buttons();
}

void VPlayerButtons::add_context(const QString& name)
{
    if (contexts.contains(name))
        return;
    contexts.insert(name, contexts.value(context_name));
    context_name = name;
}

void VPlayerButtons::switch_context(const QString& name)
{
    if (!contexts.contains(name) || name == context_name)
        return;
    const QString previous = context_name;
    context_name = name;
    const context_map now = contexts.value(name);
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (it->available != lookup(previous, it.key()).available)
            availability_step(name, it.key(), it->available);
    }
    fit_buttons();
}

bool VPlayerButtons::has_context(const QString& name) const
{
    return contexts.contains(name);
}

void VPlayerButtons::set_button_enabled(btn_type type, bool enabled, const QString& tooltip)
{
    QPushButton* target = button(type);
    if (!target || target->isEnabled() == enabled)
        return;
    target->setEnabled(enabled);
    target->setToolTip(tooltip.isEmpty() ? lookup(context_name, target).tooltip : tooltip);
}

void VPlayerButtons::set_checked(btn_type type, bool checked)
{
    if (QPushButton* target = button(type))
        target->setChecked(checked);
}

bool VPlayerButtons::is_checked(btn_type type) const
{
    QPushButton* target = button(type);
    return target && target->isChecked();
}

QPoint VPlayerButtons::button_position(btn_type type) const
{
    QPushButton* target = button(type);
    Q_ASSERT(target);
    if (!target)
        return QPoint();
    return mapToParent(buttons->mapTo(this, target->pos()));
}

void VPlayerButtons::set_buttons_visible(bool visible)
{
    buttons->setVisible(visible || m_mode == 1);
    fit_buttons();
}

void VPlayerButtons::set_name_visible(bool visible)
{
    displayed_name->setVisible((visible || m_mode == 1) && !(m_mode == 1 && name_squeezed));
    fit_buttons();
}

void VPlayerButtons::set_name(const QString& text)
{
    displayed_name->setText(text);
    displayed_name->setToolTip(utils::plain_tooltip(text));
    fit_buttons();
    // Its least readable width follows the text.
    place_playback_controls();
}

void VPlayerButtons::set_submenus(const QList<btn_type>& types, filler_fn new_filler)
{
    submenu_types = types;
    filler = std::move(new_filler);
}

void VPlayerButtons::place_panel(QWidget* panel, bool shown, bool before)
{
    if (!before || !panel)
        return;
    if (shown) {
        buttons->hide();
        switching_layout->addWidget(panel);
    } else {
        switching_layout->removeWidget(panel);
        buttons->show();
    }
}

void VPlayerButtons::on_analytics_btn_clicked()
{
    emit interacted();
    emit analytics();
}

void VPlayerButtons::on_bookmark_btn_clicked()
{
    emit interacted();
    emit bookmark();
}

void VPlayerButtons::on_calendar_btn_clicked()
{
    emit interacted();
    emit calendar();
}

void VPlayerButtons::on_close_btn_clicked()
{
    emit interacted();
    emit close_request();
}

void VPlayerButtons::on_devices_btn_clicked()
{
    emit interacted();
    emit devices();
}

void VPlayerButtons::on_download_btn_clicked()
{
    emit interacted();
    emit download();
}

void VPlayerButtons::on_events_btn_clicked()
{
    emit interacted();
    emit events();
}

void VPlayerButtons::on_displayed_name_clicked()
{
    emit interacted();
    emit rename();
}

void VPlayerButtons::on_fullscreen_btn_clicked()
{
    emit interacted();
    emit fullscreen();
}

void VPlayerButtons::on_timeline_btn_clicked(bool checked)
{
    emit interacted();
    emit timeline(checked);
}

void VPlayerButtons::on_message_btn_clicked()
{
    emit interacted();
    emit set_message();
}

void VPlayerButtons::on_mic_btn_clicked(bool checked)
{
    emit interacted();
    emit mic(checked);
}

void VPlayerButtons::on_ptz_btn_clicked()
{
    emit interacted();
    emit ptz();
}

void VPlayerButtons::on_quality_btn_clicked()
{
    emit interacted();
    emit quality();
}

void VPlayerButtons::on_ratio_btn_clicked()
{
    emit interacted();
    emit ratio();
}

void VPlayerButtons::on_rotate_btn_clicked()
{
    emit interacted();
    emit rotate();
}

void VPlayerButtons::on_snapshot_btn_clicked()
{
    emit interacted();
    emit snapshot();
}

void VPlayerButtons::on_volume_btn_clicked()
{
    emit interacted();
    emit volume();
}

void VPlayerButtons::on_zoom_btn_clicked()
{
    emit interacted();
    emit zoom();
}

void VPlayerButtons::on_actions_btn_clicked()
{
    emit interacted();
    emit menu_triggered();
    menu->clear();
    for (QMenu* old : menu->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
        delete old;
    for (int i = collapsed_stack.size() - 1; i >= 0; --i) {
        QPushButton* button = collapsed_stack.at(i);
        if (!available_now(button))
            continue;
        const btn_type type = type_of(button);
        if (submenu_types.contains(type) && filler) {
            QMenu* submenu = menu->addMenu(button->icon(), button->toolTip());
            submenu->setEnabled(button->isEnabled());
            if (button->isEnabled()) {
                filler(type, submenu);
                for (QAction* action : submenu->actions())
                    action->setData(action->data().toUInt() + submenu_base);
            }
        } else {
            QAction* action = menu->addAction(button->icon(), button->toolTip());
            action->setData(button->property("tag").toUInt());
            action->setEnabled(button->isEnabled());
        }
    }
    menu->popup(actions_btn->mapToGlobal(QPoint(0, 0)));
}

void VPlayerButtons::p_menu_triggered(QAction* action)
{
    if (!action)
        return;
    const uint data = action->data().toUInt();
    if (data >= submenu_base) {
        emit submenu_clicked(data - submenu_base);
        return;
    }
    switch (data) {
    case 1: btns[index_of(btn_type::analytics)]->click(); break;
    case 2: emit interacted(); emit close_request(); break;
    case 3: emit interacted(); emit devices(); break;
    case 4: emit interacted(); emit fullscreen(); break;
    case 5: emit interacted(); emit set_message(); break;
    case 6: btns[index_of(btn_type::ptz)]->click(); break;
    case 7: emit interacted(); emit snapshot(); break;
    case 8: btns[index_of(btn_type::volume)]->click(); break;
    case 9: btns[index_of(btn_type::zoom)]->click(); break;
    case 10: btns[index_of(btn_type::quality)]->click(); break;
    case 11: btns[index_of(btn_type::ratio)]->click(); break;
    case 12: btns[index_of(btn_type::rotate)]->click(); break;
    case 13: btns[index_of(btn_type::mic)]->click(); break;
    case 14: btns[index_of(btn_type::download)]->click(); break;
    case 15: btns[index_of(btn_type::timeline)]->click(); break;
    case 16: emit interacted(); emit calendar(); break;
    case 17: emit interacted(); emit events(); break;
    case 18: emit interacted(); emit bookmark(); break;
    default: break;
    }
}

#include "mainwindow/VTopPanel.h"

#include "core/utils/widgets.h"
#include "widgets/VElidedButton.h"
#include "widgets/VPushButton.h"
#include "widgets/VSearch.h"
#include "widgets/dialog_runners.h"
#include "widgets/icons.h"

#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QToolButton>

namespace {

constexpr int search_width = 420;
constexpr int search_min_width = 200;

const QSize icon_size(24, 24);
const QString downloads_icon = QStringLiteral(":/svg/download_manager.svg");
const QString profiles_icon = QStringLiteral(":/svg/videowall.svg");

template <typename Button>
Button* make_button(QWidget* parent, const QString& name, const QString& icon, const QString& tip)
{
    auto* button = new Button(parent);
    button->setObjectName(name);
    button->setMinimumSize(36, 36);
    button->setIcon(QIcon(icon));
    button->setIconSize(icon_size);
    button->setAccessibleName(tip);
    button->setToolTip(tip);
    return button;
}

} // namespace

VTopPanel::VTopPanel(QWidget* parent)
    : QWidget(parent)
{
    widgets::init_icons();
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("VTopPanel"));
    resize(1016, panel_height);
    setMinimumHeight(panel_height);
    setMaximumHeight(panel_height);

    auto* main_layout = new QHBoxLayout(this);
    main_layout->setObjectName(QStringLiteral("main_layout"));
    main_layout->setContentsMargins(0, 0, 0, 0);

    left_widget = new QWidget(this);
    left_widget->setObjectName(QStringLiteral("left_widget"));
    left_layout = new QHBoxLayout(left_widget);
    left_layout->setObjectName(QStringLiteral("left_layout"));
    left_layout->setSpacing(0);
    left_layout->setContentsMargins(10, 0, 0, 0);
    section_name_btn = make_button<VElidedButton>(left_widget, QStringLiteral("section_name_btn"),
                                                  QStringLiteral(":/svg/burger.svg"), QStringLiteral("Меню разделов"));
    section_name_btn->setToolTip(QStringLiteral("Свернуть боковую панель"));
    section_name_btn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    back_btn = make_button<QToolButton>(left_widget, QStringLiteral("back_btn"), QStringLiteral(":/svg/ptz/arrow_left.svg"),
                                        QStringLiteral("Вернуться на вид"));
    back_btn->setMinimumSize(0, 0);
    back_btn->setFixedSize(36, 36);
    left_layout->addWidget(section_name_btn);
    left_layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    left_layout->addWidget(back_btn);
    // The back button stands where the side navigation ends; the panel places it.
    left_layout->removeWidget(back_btn);
    back_btn->hide();

    right_widget = new QWidget(this);
    right_widget->setObjectName(QStringLiteral("right_widget"));
    auto* right_layoyt = new QHBoxLayout(right_widget);
    right_layoyt->setObjectName(QStringLiteral("right_layoyt"));
    right_layoyt->setContentsMargins(0, 0, 10, 0);
    right_layoyt->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    search = new VSearch(right_widget);
    search->setObjectName(QStringLiteral("search"));
    search->setAccessibleName(QStringLiteral("Поиск камер"));
    // 420 wide where the header has room, narrower on a small screen.
    search->setMinimumWidth(search_min_width);
    search->setMaximumWidth(search_width);
    search->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    play_sound_btn = make_button<QToolButton>(right_widget, QStringLiteral("play_sound_btn"),
                                              QStringLiteral(":/svg/megaphone.svg"), QStringLiteral("Воспроизвести звук"));
    download_btn = make_button<QPushButton>(right_widget, QStringLiteral("download_btn"), downloads_icon,
                                            QStringLiteral("Загрузки"));
    profiles_btn = make_button<QPushButton>(right_widget, QStringLiteral("profiles_btn"), profiles_icon,
                                            QStringLiteral("Профили отображения"));
    settings_btn = make_button<VPushButton>(right_widget, QStringLiteral("settings_btn"),
                                            QStringLiteral(":/svg/settings.svg"), QStringLiteral("Настройки"));
    logout_btn = make_button<QPushButton>(right_widget, QStringLiteral("logout_btn"), QStringLiteral(":/svg/logout.svg"),
                                          QStringLiteral("Выход из аккаунта"));
    for (QWidget* widget : {static_cast<QWidget*>(search), static_cast<QWidget*>(play_sound_btn),
                            static_cast<QWidget*>(download_btn), static_cast<QWidget*>(profiles_btn),
                            static_cast<QWidget*>(settings_btn), static_cast<QWidget*>(logout_btn)})
        right_layoyt->addWidget(widget);

    main_layout->addWidget(left_widget);
    main_layout->addItem(new QSpacerItem(96, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    main_layout->addWidget(right_widget);

    QMetaObject::connectSlotsByName(this);
    logout_btn->hide();
    play_sound_btn->hide();
    updateLayout();
}

void VTopPanel::on_section_name_btn_clicked()
{
    emit section_clicked();
}

void VTopPanel::on_back_btn_clicked()
{
    emit back();
}

void VTopPanel::on_search_searching(const QString& text)
{
    emit search_changed(text);
}

void VTopPanel::on_search_find(const QString& text)
{
    emit search_clicked(text);
}

void VTopPanel::on_play_sound_btn_clicked()
{
    emit play_sound();
}

void VTopPanel::on_download_btn_clicked()
{
    emit download_clicked();
}

void VTopPanel::on_profiles_btn_clicked()
{
    emit profiles_clicked();
}

void VTopPanel::on_settings_btn_clicked()
{
    emit settings_clicked();
}

void VTopPanel::on_settings_btn_ctrl_alt_clicked()
{
    emit engineering_menu(settings_btn->mapToGlobal(QPoint(0, settings_btn->height())));
}

void VTopPanel::on_logout_btn_clicked()
{
    // Asked over the window as every other question is: inside the panel the box
    // would take the panel's flat header buttons and fonts.
    const auto answer = widgets::dialog_runners::run_message(window(), QMessageBox::Question, QStringLiteral("Выход"),
                                                             QStringLiteral("Выйти из аккаунта?"),
                                                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer == QMessageBox::Yes)
        emit logout_clicked();
}

void VTopPanel::setSectionName(const QString& name)
{
    section_name_btn->setText(QStringLiteral(" ") + name);
    updateLayout();
}

void VTopPanel::setSideNavCollapsed(bool collapsed)
{
    section_name_btn->setToolTip(collapsed ? QStringLiteral("Развернуть боковую панель")
                                           : QStringLiteral("Свернуть боковую панель"));
}

void VTopPanel::setSideNavWidth(int width)
{
    side_nav_width = width;
    updateLayout();
}

void VTopPanel::setBackVisible(bool visible)
{
    if (visible == back_visible)
        return;
    back_visible = visible;
    back_btn->setVisible(visible);
    updateLayout();
}

void VTopPanel::setLogoutVisible(bool visible)
{
    logout_btn->setVisible(visible);
}

void VTopPanel::setPlaySoundVisible(bool visible)
{
    play_sound_btn->setVisible(visible);
}

void VTopPanel::setProfilesVisible(bool visible)
{
    profiles_btn->setVisible(visible);
}

void VTopPanel::setDownloadsColor(const QColor& color)
{
    download_btn->setIcon(utils::tint_icon(QIcon(downloads_icon), color, icon_size));
}

void VTopPanel::resetDownloadsColor()
{
    setDownloadsColor(Qt::white);
}

void VTopPanel::setProfilesColor(const QColor& color)
{
    profiles_btn->setIcon(utils::tint_icon(QIcon(profiles_icon), color, icon_size));
}

void VTopPanel::updateLayout()
{
    const int left_margin = left_layout->contentsMargins().left();
    const int spacing = left_layout->spacing();
    if (back_visible) {
        section_name_btn->setMaximumWidth(side_nav_width - left_margin - spacing);
        left_widget->setFixedWidth(back_btn->width() + spacing + side_nav_width);
    } else {
        section_name_btn->setMaximumWidth(section_name_max_width);
        // A long name is elided within its greatest width: it never widens the window.
        const int wanted = section_name_btn->sizeHint().width()
                           + section_name_btn->fontMetrics().horizontalAdvance(section_name_btn->text()) + 20;
        left_widget->setFixedWidth(qMin(wanted, section_name_max_width + 20));
    }
    back_btn->move(side_nav_width, section_name_btn->y());
}

void VTopPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateLayout();
}

void VTopPanel::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

#include "displays/VScreensPanel.h"

#include "core/utils/choice_lists.h"
#include "core/utils/combo_helpers.h"
#include "core/utils/markup.h"
#include "core/utils/widgets.h"
#include "widgets/VFittingScrollArea.h"
#include "widgets/VFlashingToolButton.h"
#include "widgets/VPagination.h"

#include <QtGui/QColor>
#include <QtGui/QHideEvent>
#include <QtGui/QIcon>
#include <QtWidgets/QComboBox>

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QToolButton>

namespace {

const QSize screen_icon_size(24, 24);
const int intervals_s[] = {20, 30, 45, 60};
// The characters a growing box shows before it elides.
constexpr int minimum_contents_length = 12;

QComboBox* make_box(QWidget* parent, const QString& name, int minimum_width, const QString& tip, bool adjust)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setMinimumWidth(minimum_width);
    // Long entries (group names) are elided: the box never widens the page with its
    // content. The whole of the current entry is in the tool tip.
    if (adjust) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(minimum_contents_length);
        QObject::connect(box, &QComboBox::currentTextChanged, box, [box, tip](const QString& text) {
            // The entry is a server's group name: shown as written, never as HTML.
            box->setToolTip(utils::plain_tooltip(text.isEmpty() ? tip : tip + QStringLiteral(": ") + text.trimmed()));
        });
    }
    box->setToolTip(tip);
    box->setAccessibleName(tip);
    return box;
}

} // namespace

VScreensPanel::VScreensPanel(QWidget* parent, utils::clock* clock)
    : VTopFloatingPanel(parent)
    , timer(this)
{
    qRegisterMetaType<size_t>("size_t");
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("VScreensPanel"));
    resize(800, 60);
    timer.setObjectName(QStringLiteral("switch_timer"));

    // The controls in a strip that scrolls sideways on a page narrower than they
    // are (many pages of cameras): the panel never sets the window's width.
    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("strip"));
    auto* layout = new QHBoxLayout(strip);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(8);
    layout->setContentsMargins(6, 6, 6, 6);
    auto* scroll = new VFittingScrollArea(strip, this);
    scroll->setObjectName(QStringLiteral("strip_scroll"));
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The panel's own background shows through.
    scroll->viewport()->setAutoFillBackground(false);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    group = make_box(this, QStringLiteral("group"), 260, QStringLiteral("Группа камер"), true);
    grid = make_box(this, QStringLiteral("grid"), 130, QStringLiteral("Сетка"), true);
    sort = make_box(this, QStringLiteral("sort"), 260, QStringLiteral("Сортировка"), true);
    interval = make_box(this, QStringLiteral("interval"), 60, QStringLiteral("Время переключения, в секундах"), false);

    autoswitch_btn = new VFlashingToolButton(this, clock);
    autoswitch_btn->setObjectName(QStringLiteral("autoswitch_btn"));
    autoswitch_btn->setIcon(QIcon(QStringLiteral(":/svg/repeat.svg")));
    autoswitch_btn->setIconSize(screen_icon_size);
    autoswitch_btn->setCheckable(true);
    autoswitch_btn->setToolTip(QStringLiteral("Автоматическое переключение экранов"));

    page = new VPagination(this);
    page->setObjectName(QStringLiteral("page"));

    fullscreen_btn = new QToolButton(this);
    fullscreen_btn->setObjectName(QStringLiteral("fullscreen_btn"));
    fullscreen_btn->setIcon(QIcon(QStringLiteral(":/svg/fullscreen.svg")));
    fullscreen_btn->setIconSize(screen_icon_size);
    fullscreen_btn->setCheckable(true);
    fullscreen_btn->setToolTip(QStringLiteral("Полноэкранный просмотр"));
    fullscreen_btn->setAccessibleName(QStringLiteral("Полноэкранный просмотр"));

    layout->addWidget(group);
    layout->addWidget(grid);
    layout->addWidget(sort);
    layout->addWidget(interval);
    layout->addWidget(autoswitch_btn);
    layout->addWidget(page);
    layout->addItem(new QSpacerItem(490, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->setStretch(6, 1);
    layout->addWidget(fullscreen_btn);

    QMetaObject::connectSlotsByName(this);

    page->set_controls_visible(false);
    group->setModel(&group_list);
    interval->setModel(&interval_list);
    sort->setModel(&sort_list);
    utils::fill_combo(grid, utils::grid_choices, false);

    QStringList intervals;
    for (int seconds : intervals_s)
        intervals << QString::number(seconds);
    interval_list.setStringList(intervals);
    sort_list.setStringList({QStringLiteral("Доступные камеры в начале"), QStringLiteral("Доступные камеры в конце"),
                             QStringLiteral("Только доступные камеры"), QStringLiteral("По умолчанию")});
    interval->setCurrentIndex(0);
    sort->setCurrentIndex(0);

    const QColor white(Qt::white);
    autoswitch_btn->setIcon(utils::tinted_disabled_icon(utils::tint_icon(autoswitch_btn->icon(), white, screen_icon_size),
                                                        QColor(QStringLiteral("#a5a5a6")), screen_icon_size));
    fullscreen_btn->setIcon(utils::tint_icon(fullscreen_btn->icon(), white, screen_icon_size));

    connect(&timer, &QTimer::timeout, this, &VScreensPanel::switcher);
}

void VScreensPanel::setGroups(const common::camera::group& tree, size_t count)
{
    group_ids.clear();
    QStringList entries{QStringLiteral("Все камеры")};
    tree.for_each(
        [&](const common::camera::group& found) {
            entries << QStringLiteral("%1%2").arg(QString(2 * qMax(found.level, 0), QLatin1Char(' ')), found.name);
            group_ids.append(static_cast<std::uint32_t>(found.id));
            return true;
        },
        {});
    group_list.setStringList(entries);
    group->setCurrentIndex(0);
    setCameraCount(count);
}

void VScreensPanel::setCameraCount(size_t count)
{
    camera_count = count;
    autoswitch_btn->setEnabled(count != 0 && autoswitch_btn->isEnabled());
    page->set_page_size(grid_width * grid_height);
    page->set_total_count(count);
}

void VScreensPanel::setGrid(size_t width, size_t height)
{
    utils::select_combo_item(grid, utils::grid_choices, QSize(static_cast<int>(width), static_cast<int>(height)));
}

void VScreensPanel::setPage(uint number)
{
    page->set_page(number);
}

void VScreensPanel::setSorting(int index)
{
    sort->setCurrentIndex(index);
}

bool VScreensPanel::isAutoswitchActive() const
{
    return timer.isActive();
}

void VScreensPanel::setAutoswitchEnabled(bool enabled)
{
    autoswitch_btn->setEnabled(camera_count != 0 && enabled);
}

void VScreensPanel::setAutoswitch(bool on)
{
    if (on == isAutoswitchActive())
        return;
    if (on)
        autoswitch_btn->setChecked(true);
    else
        autoswitch_btn->uncheckAndFlash();
}

void VScreensPanel::setFullscreenChecked(bool checked)
{
    fullscreen_btn->setChecked(checked);
}

int VScreensPanel::interval_ms() const
{
    const int index = interval->currentIndex();
    const int seconds = index >= 0 && index < int(std::size(intervals_s)) ? intervals_s[index] : intervals_s[0];
    return seconds * unit_ms;
}

void VScreensPanel::on_autoswitch_btn_toggled(bool checked)
{
    if (checked)
        timer.start(interval_ms());
    else
        timer.stop();
}

void VScreensPanel::on_fullscreen_btn_clicked()
{
    emit fullscreen(fullscreen_btn->isChecked());
}

void VScreensPanel::on_grid_currentIndexChanged(int index)
{
    if (index < 0)
        return;
    const QSize size = grid->itemData(index, Qt::UserRole).toSize();
    grid_width = static_cast<size_t>(qMax(size.width(), 0));
    grid_height = static_cast<size_t>(qMax(size.height(), 0));
    page->set_page_size(grid_width * grid_height);
    emit grid_changed(grid_width, grid_height);
}

void VScreensPanel::on_group_currentIndexChanged(int index)
{
    if (index < 0)
        return;
    if (index == 0)
        emit group_changed(true, 0);
    else if (index - 1 < group_ids.size())
        emit group_changed(false, group_ids.at(index - 1));
}

void VScreensPanel::on_interval_currentIndexChanged(int index)
{
    if (index < 0 || !timer.isActive())
        return;
    timer.start(interval_ms());
}

void VScreensPanel::on_page_page_requested(uint number)
{
    emit page_changed(number);
}

void VScreensPanel::on_sort_currentIndexChanged(int index)
{
    if (index < 0)
        return;
    emit sorting_changed(static_cast<sorting>(index));
}

void VScreensPanel::switcher()
{
    if (page->current_page() + size_t(1) < page->page_count())
        page->set_page(page->current_page() + 1);
    else
        page->set_page(0);
}

void VScreensPanel::hideEvent(QHideEvent* event)
{
    if (!event->spontaneous() && !isFloating() && timer.isActive())
        autoswitch_btn->setChecked(false);
    VTopFloatingPanel::hideEvent(event);
}

#include "displays/VProfileEditDialog.h"

#include "archive/VTimeEdit.h"
#include "core/utils/widgets.h"
#include "displays/VMonitorsPreview.h"
#include "displays/VScheduleTimeline.h"
#include "displays/manager.h"
#include "displays/monitor_settings_model.h"
#include "displays/profile_list.h"
#include "displays/profile_palette.h"
#include "displays/schedules_model.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "styling/facility.h"
#include "widgets/VFramelessDialog.h"
#include "widgets/dialog_runners.h"

#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QTreeView>

namespace {

VProfileEditDialog::layout_capture& installed_capture()
{
    static VProfileEditDialog::layout_capture capture;
    return capture;
}

const QString styling_identifier = QStringLiteral("Диалог профиля");
const QStringList styling_sheets{QStringLiteral("global"), QStringLiteral("settings/common"),
                                 QStringLiteral("VProfileEditDialog")};
constexpr int max_seconds = 86399;

QLabel* make_label(QWidget* parent, const QString& object_name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(object_name);
    return label;
}

// A 32 x 32 blue button with a white icon, or a text when there is no icon.
QPushButton* square_button(QWidget* parent, const QString& object_name, const QString& tooltip,
                           const QString& icon_path)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(object_name);
    button->setToolTip(tooltip);
    button->setFixedSize(32, 32);
    button->setCursor(Qt::PointingHandCursor);
    if (!icon_path.isEmpty()) {
        button->setIcon(utils::tint_icon(QIcon(icon_path), Qt::white, QSize(24, 24)));
        button->setIconSize(QSize(18, 18));
    }
    return button;
}

void setup_tree(QTreeView* view)
{
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setIndentation(0);
    view->setAutoScroll(false);
    view->setFocusPolicy(Qt::NoFocus);
}

} // namespace

const QString VProfileEditDialog::geometry_key = QStringLiteral("profile_editor");

VProfileEditDialog::VProfileEditDialog(QWidget* parent, const services& services_in)
    : QDialog(parent)
    , with(services_in)
{
    setObjectName(QStringLiteral("VProfileEditDialog"));
    resize(800, 700);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setWindowTitle(tr("Редактирование профиля"));
    buildWidgets();
    styling::facility::instance()->add(styling_identifier, this, styling_sheets);
    styling::facility::instance()->add(styling_identifier, scroll_content, styling_sheets);
    connectWidgets();
    validateName();
    updateColorButton();
}

void VProfileEditDialog::buildWidgets()
{
    auto* main = new QVBoxLayout(this);
    main->setObjectName(QStringLiteral("main"));

    scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scroll"));
    scroll->setWidgetResizable(true);
    scroll_content = new QWidget();
    scroll_content->setObjectName(QStringLiteral("scroll_content"));
    column_layout = new QVBoxLayout(scroll_content);
    column_layout->setObjectName(QStringLiteral("column_layout"));
    column_layout->setContentsMargins(0, 0, 0, 0);
    auto* content_column = new QWidget(scroll_content);
    content_column->setObjectName(QStringLiteral("content_column"));
    column_layout->addWidget(content_column);
    content_layout = new QVBoxLayout(content_column);
    content_layout->setObjectName(QStringLiteral("content_layout"));
    content_layout->setContentsMargins(0, 0, 0, 0);

    auto* name_row = new QHBoxLayout();
    name_row->setObjectName(QStringLiteral("name_row"));
    name_row->addWidget(make_label(content_column, QStringLiteral("name_label"), tr("Название:")));
    name = new QLineEdit(content_column);
    name->setObjectName(QStringLiteral("name"));
    name->setMaximumWidth(360);
    name_row->addWidget(name);
    color_btn = new QPushButton(content_column);
    color_btn->setObjectName(QStringLiteral("color_btn"));
    color_btn->setToolTip(tr("Цвет профиля в списке и на графике расписаний"));
    color_btn->setIconSize(QSize(18, 18));
    color_btn->setCursor(Qt::PointingHandCursor);
    name_row->addWidget(color_btn);
    name_row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    default_profile = new QCheckBox(tr("Профиль по умолчанию"), content_column);
    default_profile->setObjectName(QStringLiteral("default_profile"));
    name_row->addWidget(default_profile);
    content_layout->addLayout(name_row);

    name_warning = make_label(content_column, QStringLiteral("name_warning"), QString());
    name_warning->setVisible(false);
    content_layout->addWidget(name_warning);

    auto* restore_row = new QHBoxLayout();
    restore_row->setObjectName(QStringLiteral("restore_row"));
    restore_label = make_label(content_column, QStringLiteral("restore_label"), tr("Восстанавливать через"));
    restore_row->addWidget(restore_label);
    restore_input = new VTimeEdit(content_column);
    restore_input->setObjectName(QStringLiteral("restore_input"));
    restore_input->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    restore_input->setToolTip(
        tr("Через сколько времени (часы:минуты:секунды) после ручного выбора профиля вернуться к "
           "автоматике.<br/>Сначала к активному расписанию, иначе к профилю по умолчанию.<br/>00:00:00 — не "
           "восстанавливать автоматически."));
    restore_row->addWidget(restore_input);
    restore_row->addStretch();
    content_layout->addLayout(restore_row);

    auto* monitors_title_layout = new QHBoxLayout();
    monitors_title_layout->setObjectName(QStringLiteral("monitors_title_layout"));
    monitors_title_layout->addWidget(
        make_label(content_column, QStringLiteral("monitors_title"), tr("Мониторы и стартовое содержимое")));
    monitors_title_layout->addStretch();
    capture_btn = square_button(content_column, QStringLiteral("capture_btn"),
                                tr("Записать текущее расположение открытых окон в этот профиль"),
                                QStringLiteral(":/svg/save.svg"));
    refresh_btn = square_button(content_column, QStringLiteral("refresh_btn"),
                                tr("Обновить топологию (заново опросить мониторы)"), QStringLiteral(":/svg/refresh.svg"));
    identify_btn = square_button(content_column, QStringLiteral("identify_btn"),
                                 tr("Показать крупный номер на каждом мониторе на несколько секунд"),
                                 QStringLiteral(":/svg/mesh.svg"));
    monitors_title_layout->addWidget(capture_btn);
    monitors_title_layout->addWidget(refresh_btn);
    monitors_title_layout->addWidget(identify_btn);
    content_layout->addLayout(monitors_title_layout);

    preview = new VMonitorsPreview(content_column);
    preview->setObjectName(QStringLiteral("preview"));
    content_layout->addWidget(preview);

    monitors = new QTreeView(content_column);
    monitors->setObjectName(QStringLiteral("monitors"));
    monitors->setAccessibleName(tr("Список мониторов"));
    monitors_model = new models::settings::monitors(this);
    monitors->setModel(monitors_model);
    setup_tree(monitors);
    monitors->setSelectionMode(QAbstractItemView::NoSelection);
    monitors->header()->setStretchLastSection(false);
    monitors->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    monitors->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    monitors->header()->setSectionResizeMode(2, QHeaderView::Fixed);
    monitors->header()->setSectionResizeMode(3, QHeaderView::Fixed);
    monitors->header()->resizeSection(2, 360);
    monitors->header()->resizeSection(3, 200);
    content_layout->addWidget(monitors);

    auto* schedule_title_layout = new QHBoxLayout();
    schedule_title_layout->setObjectName(QStringLiteral("schedule_title_layout"));
    schedule_title_layout->addWidget(make_label(content_column, QStringLiteral("schedule_title"), tr("Расписание")));
    schedule_title_layout->addStretch();
    add_schedule_btn = square_button(content_column, QStringLiteral("add_schedule_btn"),
                                     tr("Добавить интервал расписания для этого профиля"),
                                     QStringLiteral(":/svg/add.svg"));
    schedule_title_layout->addWidget(add_schedule_btn);
    content_layout->addLayout(schedule_title_layout);

    schedule_view = new QTreeView(content_column);
    schedule_view->setObjectName(QStringLiteral("schedule_view"));
    schedule_view->setMinimumHeight(200);
    schedule_view->setAccessibleName(tr("Расписание применения профиля"));
    schedule_table = new models::settings::schedules(this);
    schedule_view->setModel(schedule_table);
    setup_tree(schedule_view);
    schedule_view->setSelectionMode(QAbstractItemView::SingleSelection);
    schedule_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    schedule_view->header()->setStretchLastSection(false);
    schedule_view->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    schedule_view->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    content_layout->addWidget(schedule_view);

    timeline = new VScheduleTimeline(content_column, with.clock);
    timeline->setObjectName(QStringLiteral("timeline"));
    content_layout->addWidget(timeline);
    content_layout->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

    scroll->setWidget(scroll_content);
    main->addWidget(scroll);

    buttons_row = new QHBoxLayout();
    buttons_row->setObjectName(QStringLiteral("buttons_row"));
    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    buttons_row->addWidget(buttons);
    buttons_spacer = new QSpacerItem(0, 0, QSizePolicy::Preferred, QSizePolicy::Minimum);
    buttons_row->addItem(buttons_spacer);
    main->addLayout(buttons_row);
}

void VProfileEditDialog::connectWidgets()
{
    connect(color_btn, &QPushButton::clicked, this, &VProfileEditDialog::showColorMenu);
    capture_btn->setEnabled(static_cast<bool>(installed_capture()));
    connect(capture_btn, &QPushButton::clicked, this, &VProfileEditDialog::capture);
    connect(refresh_btn, &QPushButton::clicked, this, [this] { monitorsSource()->refresh(); });
    connect(identify_btn, &QPushButton::clicked, this, [this] { monitorsSource()->identify(3); });
    connect(monitorsSource(), &displays::manager::topology_changed, this, &VProfileEditDialog::rebuildMonitors);
    connect(default_profile, &QCheckBox::toggled, this, [this](bool state) {
        restore_label->setEnabled(state);
        restore_input->setEnabled(state);
    });
    connect(name, &QLineEdit::textChanged, this, &VProfileEditDialog::validateName);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(add_schedule_btn, &QPushButton::clicked, this, &VProfileEditDialog::addInterval);
    connect(schedule_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                const models::settings::schedules* table = models::settings::schedules_of(schedule_table);
                timeline->setHighlightedRule(current.isValid() ? table->rule_id_at(current.row()) : 0);
            });
    connect(schedule_view, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            editInterval(models::settings::schedules_of(schedule_table)->rule_id_at(index.row()));
    });
    connect(timeline, &VScheduleTimeline::rule_clicked, this, &VProfileEditDialog::selectRule);
    scroll->viewport()->installEventFilter(this);
    monitors->installEventFilter(this);
}

settings::manager* VProfileEditDialog::settingsSource() const
{
    return with.settings ? with.settings : settings::manager::instance();
}

displays::manager* VProfileEditDialog::monitorsSource() const
{
    return with.monitors ? with.monitors : displays::manager::instance();
}

void VProfileEditDialog::setCreateMode(bool create)
{
    setWindowTitle(create ? tr("Создание профиля") : tr("Редактирование профиля"));
}

void VProfileEditDialog::setOtherSchedules(const QList<settings::structures::schedule_rule>& rules,
                                           const QStringList& owners)
{
    other_rules = rules;
    other_owners = owners;
}

void VProfileEditDialog::setOtherNames(const QStringList& names)
{
    other_names = names;
    validateName();
}

void VProfileEditDialog::setProfile(const settings::structures::profile& p)
{
    edited = p;
    name->setText(p.name);
    validateName();
    color_index = p.color_index;
    updateColorButton();
    default_profile->setChecked(p.is_default);
    restore_input->setTime(QTime(0, 0).addSecs(qBound(0, p.restore_timeout_sec, max_seconds)));
    restore_label->setEnabled(p.is_default);
    restore_input->setEnabled(p.is_default);
    rebuildMonitors();
    rebuildSchedule();
}

settings::structures::profile VProfileEditDialog::profile() const
{
    settings::structures::profile p = edited;
    p.name = name->text().trimmed();
    p.is_default = default_profile->isChecked();
    p.restore_timeout_sec = QTime(0, 0).secsTo(restore_input->time());
    p.color_index = color_index;
    return p;
}

void VProfileEditDialog::validateName()
{
    const QString trimmed = name->text().trimmed();
    const bool duplicate = displays::contains_name(other_names, trimmed);
    if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok))
        ok->setEnabled(!trimmed.isEmpty() && !duplicate);
    name_warning->setText(duplicate ? tr("Профиль с таким названием уже есть") : QString());
    name_warning->setVisible(duplicate);
}

QIcon VProfileEditDialog::swatch(int index) const
{
    const qreal ratio = devicePixelRatioF();
    const int side = qRound(18 * ratio);
    QPixmap pixmap(side, side);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(displays::profile_color(index));
    return QIcon(pixmap);
}

void VProfileEditDialog::updateColorButton()
{
    color_btn->setIcon(swatch(color_index));
}

void VProfileEditDialog::showColorMenu()
{
    QMenu menu(this);
    for (int i = 0; i < displays::palette_size; ++i) {
        QAction* action = menu.addAction(swatch(i), QString());
        action->setCheckable(true);
        action->setChecked(i == color_index);
        action->setData(i);
    }
    QAction* chosen = widgets::dialog_runners::run_menu(&menu, color_btn->mapToGlobal(QPoint(0, color_btn->height())));
    if (!chosen)
        return;
    color_index = chosen->data().toInt();
    updateColorButton();
}

bool VProfileEditDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        if (watched == scroll->viewport()) {
            const int margin = qMax(0, (scroll->viewport()->width() - max_column_width) / 2);
            column_layout->setContentsMargins(margin, 0, margin, 0);
            const int trailing = margin + content_layout->contentsMargins().right()
                                 + (scroll->width() - scroll->viewport()->width() - scroll->frameWidth());
            buttons_spacer->changeSize(trailing, 0, QSizePolicy::Preferred, QSizePolicy::Minimum);
            buttons_row->invalidate();
        } else if (watched == monitors) {
            QTimer::singleShot(0, this, &VProfileEditDialog::fitMonitorsHeight);
        }
    }
    return QDialog::eventFilter(watched, event);
}

int VProfileEditDialog::execWithGeometry(QDialog* dialog, QWidget* owner)
{
    auto* editor = qobject_cast<VProfileEditDialog*>(dialog);
    settings::manager* source = editor ? editor->settingsSource() : settings::manager::instance();
    const settings::geometry stored = source->user_settings().ui.geometry.dialog_geometry(geometry_key);
    QRect rect = stored.rect;
    bool maximised = stored.maximized;
    const int result = VFramelessDialog::execDefault(dialog, owner, &rect, &maximised);
    settings::user_settings next = source->user_settings().deep_copy();
    settings::geometry left = stored;
    left.rect = rect;
    left.maximized = maximised;
    next.ui.geometry.set_dialog_geometry(geometry_key, left);
    source->set_user_settings(source->current_account(), next);
    return result;
}

void VProfileEditDialog::setLayoutCapture(layout_capture capture)
{
    installed_capture() = std::move(capture);
}

void VProfileEditDialog::capture()
{
    const layout_capture& callback = installed_capture();
    if (!callback)
        return;
    edited.assignments = callback(edited.id);
    rebuildMonitors();
}

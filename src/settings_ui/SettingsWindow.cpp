#include "settings_ui/SettingsWindow.h"
#include "settings_ui/store_failure_text.h"

#include "core/logs/record.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "settings_ui/VSettingsPage.h"
#include "settings_ui/pages/VSettingsPageACS.h"
#include "settings_ui/pages/VSettingsPageAbout.h"
#include "settings_ui/pages/VSettingsPageAlarmMonitor.h"
#include "settings_ui/pages/VSettingsPageCache.h"
#include "settings_ui/pages/VSettingsPageCommon.h"
#include "settings_ui/pages/VSettingsPageDownloads.h"
#include "settings_ui/pages/VSettingsPageEvents.h"
#include "settings_ui/pages/VSettingsPageManagement.h"
#include "settings_ui/pages/VSettingsPageMonitors.h"
#include "settings_ui/pages/VSettingsPageRecording.h"
#include "settings_ui/pages/VSettingsPageUsers.h"
#include "settings_ui/pages/VSettingsPageVideo.h"
#include "settings_ui/settings_filter.h"
#include "settings_ui/settings_sidenav.h"
#include "styling/facility.h"
#include "widgets/VFittingScrollArea.h"
#include "widgets/VFramelessDialog.h"
#include "widgets/VFramelessWindow.h"
#include "widgets/VPageStack.h"
#include "widgets/VWebBrowserDialog.h"
#include "widgets/dialog_runners.h"
#include "widgets/settings_nav_delegate.h"

#include <QtCore/QTimer>
#include <QtGui/QHideEvent>
#include <QtGui/QShowEvent>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QVBoxLayout>

using settings::ui::page_ident;


namespace {

const QString styling_identifier = QStringLiteral("Окно настроек");
const QString setup_measure = QStringLiteral("setup");

} // namespace

SettingsWindow::SettingsWindow(QWidget* parent)
    : QDialog(parent)
    , mixins::logging::writer(logs::category::core, QStringLiteral("Settings"))
{
    settings::ui::register_page_meta_types();
    timer = new QTimer(this);
    setup_form();

    settings::manager::instance()->subscribe(this);
    styling::facility::instance()->add(styling_identifier, this,
                                       {QStringLiteral("global"), QStringLiteral("SettingsWindow")});
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    model = new models::settings_sidenav(this);
    filter = new models::filters::settings_filter(this);
    filter->setSourceModel(model);
    nav->setItemDelegate(new delegates::settings_nav(nav));
    nav->setModel(filter);

    // Nested pages show unfolded.
    connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent_index, int, int) {
        if (!parent_index.isValid() || nav->model() != filter)
            return;
        const QModelIndex mapped = filter->mapFromSource(parent_index);
        if (mapped.isValid())
            nav->expandRecursively(mapped);
    });

    build_pages();
    nav->expandAll();

    connect(timer, &QTimer::timeout, this, [this] {
        for (const page_record& record : qAsConst(pages))
            record.page->tick();
    });
    timer->setInterval(tick_interval_ms);
}

SettingsWindow::~SettingsWindow()
{
    // The style-sheet registry forgets the window (and each page) by itself when it
    // is destroyed.
    timer->stop();
    delete timer;
    timer = nullptr;
    pages.clear();
}

void SettingsWindow::setup_form()
{
    setObjectName(QStringLiteral("SettingsWindow"));
    resize(window_width, window_height);
    setMinimumSize(window_width, window_height);
    setMaximumSize(window_width, window_height);

    main_layout = new QVBoxLayout(this);
    main_layout->setObjectName(QStringLiteral("main"));
    main_layout->setSpacing(0);
    main_layout->setContentsMargins(0, 0, 0, 0);

    splitter = new QSplitter(this);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setOrientation(Qt::Horizontal);
    splitter->setChildrenCollapsible(false);

    nav = new QTreeView(splitter);
    nav->setObjectName(QStringLiteral("nav"));
    nav->setMinimumSize(nav_width, 0);
    nav->setMaximumSize(nav_width, QWIDGETSIZE_MAX);
    nav->setFrameShape(QFrame::NoFrame);
    nav->setFrameShadow(QFrame::Plain);
    nav->setEditTriggers(QAbstractItemView::NoEditTriggers);
    nav->setRootIsDecorated(false);
    nav->setUniformRowHeights(true);
    nav->setItemsExpandable(false);
    nav->setAnimated(false);
    nav->setExpandsOnDoubleClick(false);
    nav->setHeaderHidden(true);
    splitter->addWidget(nav);

    // Only the shown page sets the stack's minimum, and the stack scrolls where that
    // page needs more than the window gives it (a window shrunk to a small screen).
    stack = new VPageStack();
    stack->setObjectName(QStringLiteral("pages"));
    page_area = new VFittingScrollArea(stack, splitter);
    page_area->setObjectName(QStringLiteral("page_area"));
    splitter->addWidget(page_area);
    main_layout->addWidget(splitter, 1);

    h_line = new QFrame(this);
    h_line->setObjectName(QStringLiteral("h_line"));
    h_line->setFrameShape(QFrame::HLine);
    h_line->setFrameShadow(QFrame::Sunken);
    h_line->setProperty("line", true);
    main_layout->addWidget(h_line);

    buttons_layout = new QHBoxLayout();
    buttons_layout->setObjectName(QStringLiteral("buttons_layout"));
    buttons_layout->setSpacing(8);
    buttons_layout->setContentsMargins(8, 8, 8, 8);
    buttons_layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttons = new QDialogButtonBox(this);
    buttons->setObjectName(QStringLiteral("buttons"));
    buttons->setOrientation(Qt::Horizontal);
    buttons->setStandardButtons(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    buttons_layout->addWidget(buttons);
    main_layout->addLayout(buttons_layout);

    retranslate();
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    QMetaObject::connectSlotsByName(this);
}

void SettingsWindow::retranslate()
{
    setWindowTitle(tr("Настройки"));
    setAccessibleName(tr("Окно настроек"));
    nav->setAccessibleName(tr("Разделы настроек"));
    stack->setAccessibleName(tr("Страница настроек"));
}

void SettingsWindow::build_pages()
{
    using namespace settings::pages;
    measure_begin(setup_measure);
    // Made in the page stack: a page moved there from another parent would be
    // restyled with all its children.
    auto* common = new VSettingsPageCommon(stack);
    auto* downloads = new VSettingsPageDownloads(stack);
    auto* video = new VSettingsPageVideo(stack);
    auto* users = new VSettingsPageUsers(stack);
    auto* recording = new VSettingsPageRecording(stack);
    auto* cache = new VSettingsPageCache(stack);
    auto* alarm_monitor = new VSettingsPageAlarmMonitor(stack);
    auto* monitors = new VSettingsPageMonitors(stack);
    auto* events = new VSettingsPageEvents(stack);
    auto* management = new VSettingsPageManagement(stack);
    auto* acs = new VSettingsPageACS(stack);
    auto* about = new VSettingsPageAbout(stack);

    const auto record = [](settings::VSettingsPage* page, const QString& title) {
        page_record r;
        r.ident = page->ident();
        r.page = page;
        r.title = title;
        return r;
    };
    page_record common_record = record(common, tr("Основные"));
    common_record.children << record(downloads, tr("Загрузки"));
    const QList<page_record> list{common_record,
                                  record(video, tr("Видео")),
                                  record(users, tr("Пользователи")),
                                  record(recording, tr("Запись")),
                                  record(cache, tr("Кэш")),
                                  record(alarm_monitor, tr("Тревожный экран")),
                                  record(monitors, tr("Мониторы")),
                                  record(events, tr("События")),
                                  record(management, tr("Администрирование")),
                                  record(acs, tr("СКУД")),
                                  record(about, tr("О программе"))};
    measure_spot(setup_measure, QStringLiteral("After construction"));
    for (const page_record& r : list)
        add_record(r, page_ident::none);
    measure_end(setup_measure);
}

void SettingsWindow::add_record(const page_record& record, page_ident parent)
{
    settings::VSettingsPage* page = record.page;
    if (!page)
        return;
    stack->addWidget(page);
    model->add_page(record.ident, record.title, record.icon, parent);
    model->set_page_enabled(record.ident, page->page_enabled());
    model->set_page_hint(record.ident, page->page_hint());
    connect(page, &settings::VSettingsPage::page_action, this, &SettingsWindow::s_page_action);
    connect(page, &settings::VSettingsPage::server_webpage_request, this,
            &SettingsWindow::s_page_server_webpage_request);
    connect(page, &settings::VSettingsPage::webpage_request, this, &SettingsWindow::s_page_webpage_request);
    const auto replaced = pages.constFind(record.ident);
    if (replaced != pages.constEnd() && replaced->page != page) {
        stack->removeWidget(replaced->page);
        replaced->page->deleteLater();
    }
    pages.insert(record.ident, record);
    measure_spot(setup_measure, QStringLiteral("Page %1, %2").arg(static_cast<int>(record.ident)).arg(record.title));
    for (const page_record& child : record.children)
        add_record(child, record.ident);
}

settings::VSettingsPage* SettingsWindow::page(page_ident ident) const
{
    const auto it = pages.constFind(ident);
    return it == pages.constEnd() ? nullptr : it->page;
}

void SettingsWindow::refresh_rows(page_ident parent)
{
    for (const page_ident ident : model->child_pages(parent)) {
        if (settings::VSettingsPage* p = page(ident)) {
            model->set_page_enabled(ident, p->page_enabled());
            model->set_page_hint(ident, p->page_hint());
            if (!p->page_available())
                filter->hide_pages({ident});
        }
        refresh_rows(ident);
    }
}

int SettingsWindow::open_page(page_ident ident, const QVariant& data, const QList<page_ident>& only)
{
    const QString function = QStringLiteral("open_page");
    settings::VSettingsPage* shown_page = page(ident);
    if (!shown_page) {
        warning(function, QStringLiteral("No settings page with ID %1").arg(static_cast<int>(ident)));
        return 0;
    }
    settings::manager* manager = settings::manager::instance();

    filter->show_all();
    refresh_rows(page_ident::none);

    const settings::user_settings loaded(manager->user_settings());
    for (const page_record& record : qAsConst(pages))
        record.page->load(loaded);

    stack->setCurrentWidget(shown_page);
    shown_page->page_opened(0, data);

    nav->selectionModel()->select(filter->mapFromSource(model->index_of(ident)),
                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (!only.isEmpty())
        filter->show_only(only);

    // With the system frame, VFramelessDialog runs the dialog's own exec: while
    // this run lasts that is the plain dialog run, not a second open_page.
    running = true;
    setResult(QDialog::Rejected);
    const int result =
        VFramelessDialog::exec(this, VFramelessWindow::mainWindow(), nullptr, nullptr, nullptr, true, false);
    running = false;
    // An accepted run was stored by done.
    return result;
}

void SettingsWindow::done(int result)
{
    // Save closes the window only once the settings are stored: a failed write keeps
    // it open with the user's values, so that nothing they set is lost.
    if (running && result == QDialog::Accepted && !store())
        return;
    QDialog::done(result);
}

bool SettingsWindow::store()
{
    settings::manager* manager = settings::manager::instance();
    settings::user_settings saved(manager->user_settings());
    for (const page_record& record : qAsConst(pages))
        record.page->save(saved);
    if (!manager->set_user_settings(manager->current_account(), saved)) {
        const settings::manager::user_file_failure failure = manager->last_user_file_failure();
        error(QStringLiteral("store"), QStringLiteral("The settings are not saved to %1").arg(manager->user_file_path()));
        widgets::dialog_runners::run_message(
            this, QMessageBox::Critical, QStringLiteral("Сохранение настроек"),
            QStringLiteral("Не удалось сохранить настройки в файл \"%1\": %2.\n\nНастройки не изменены. "
                           "Исправьте причину и нажмите «Сохранить» ещё раз или нажмите «Отмена».")
                .arg(manager->user_file_path(), settings::ui::store_failure_text(failure)));
        return false;
    }
    // Running services take only what the file holds.
    for (const page_record& record : qAsConst(pages))
        record.page->apply(saved);
    return true;
}


int SettingsWindow::exec()
{
    if (running)
        return QDialog::exec();
    return open_page(page_ident::common, QVariant(), {});
}

void SettingsWindow::settings_updated(settings::notify event)
{
    if (event == settings::notify::extended_debug)
        model->set_show_ids(settings::manager::instance()->extended_debug());
}

void SettingsWindow::on_nav_clicked(const QModelIndex& index)
{
    const auto ident = static_cast<page_ident>(index.data(Qt::UserRole).toUInt());
    settings::VSettingsPage* clicked = page(ident);
    if (ident == page_ident::none || !clicked)
        return;
    if (clicked->page_enabled())
        stack->setCurrentWidget(clicked);
}

void SettingsWindow::s_page_action(settings::ui::page_actions action, QVariant data)
{
    emit page_action(action, data);
}

VWebBrowserDialog* SettingsWindow::browser()
{
    if (!web_dialog)
        web_dialog = new VWebBrowserDialog(this);
    return web_dialog;
}

void SettingsWindow::s_page_server_webpage_request(QString title, QString server_ident, QUrl rel_url, QString user,
                                                   QString password)
{
    browser()->openServerPage(title, server_ident, rel_url, user, password);
}

void SettingsWindow::s_page_webpage_request(QString title, QUrl url)
{
    browser()->openPage(title, url, false, QString());
}

void SettingsWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    shown = true;
    timer->start();
}

void SettingsWindow::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // Qt may send a second hide without a show between (a child hidden with its
    // window, then hidden itself): only the first counts.
    if (event->spontaneous() || !shown)
        return;
    shown = false;
    for (const page_record& record : qAsConst(pages))
        record.page->window_hidden();
    timer->stop();
}

#include "settings_ui/pages/VSettingsPageAbout.h"

#include "core/logs/journal.h"
#include "core/utils/app_version.h"
#include "core/utils/desktop.h"
#include "core/utils/text_format.h"
#include "settings/app_settings.h"
#include "settings/manager.h"
#include "settings_ui/pages/form_parts.h"
#include "widgets/VLogoLabel.h"

#include <QtCore/QFileInfo>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QVBoxLayout>

namespace settings::pages {

using namespace form;

namespace {

VSettingsPageAbout::calls& installed_about_calls()
{
    static VSettingsPageAbout::calls the_calls;
    return the_calls;
}

const QString check_text = QStringLiteral("Проверить обновления");

QHBoxLayout* button_row(QWidget* parent, const char* layout_name, const char* name, const QString& text,
                        const QString& accessible, QPushButton** button)
{
    QHBoxLayout* layout = row(layout_name, 8);
    add_stretch(layout);
    *button = new QPushButton(text, parent);
    (*button)->setObjectName(QString::fromLatin1(name));
    (*button)->setFixedWidth(240);
    (*button)->setAccessibleName(accessible);
    layout->addWidget(*button);
    add_stretch(layout);
    return layout;
}

} // namespace

VSettingsPageAbout::calls VSettingsPageAbout::install_calls(calls replacement)
{
    calls previous = std::move(installed_about_calls());
    installed_about_calls() = std::move(replacement);
    return previous;
}

VSettingsPageAbout::VSettingsPageAbout(QWidget* parent)
    : settings::VSettingsPage(settings::ui::page_ident::about, parent)
    , updater(installed_about_calls().updater)
{
    setup_ui();
    set_log_name(QStringLiteral("Settings/About"));
    setup_styling(QStringLiteral("О программе"), QString());

    show_logo();
    version->setText(
        QStringLiteral("Версия приложения: %1 (сборка %2)").arg(utils::app_version()).arg(utils::app_build()));
    feedback->show();
    if (updater) {
        connect(updater, &utils::updater::started, this, &VSettingsPageAbout::on_started);
        connect(updater, &utils::updater::available, this, &VSettingsPageAbout::on_available);
        connect(updater, &utils::updater::error, this, &VSettingsPageAbout::on_error);
        connect(updater, &utils::updater::up_to_date, this, &VSettingsPageAbout::on_up_to_date);
    }
    enable_check_button();
    set_status(updater ? updater->last_info() : utils::updater::update_info());
}

void VSettingsPageAbout::setup_ui()
{
    setObjectName(QStringLiteral("VSettingsPageAbout"));
    auto* main = new QVBoxLayout(this);
    main->setObjectName(QStringLiteral("main"));
    main->setSpacing(16);
    int left = 0, top = 0, right = 0, bottom = 0;
    main->getContentsMargins(&left, &top, &right, &bottom);
    main->setContentsMargins(0, 24, right, 24);

    QHBoxLayout* logo_layout = row("logo_layout", 0);
    add_stretch(logo_layout);
    logo = new VLogoLabel(this);
    logo->setObjectName(QStringLiteral("logo"));
    logo->setMinimumWidth(250);
    logo->setWordWrap(true);
    logo_layout->addWidget(logo);
    add_stretch(logo_layout);
    main->addLayout(logo_layout);

    version = label(this, "version", QString());
    main->addWidget(version);
    additional_info = label(this, "additional_info", QString());
    additional_info->setWordWrap(true);
    additional_info->setOpenExternalLinks(true);
    main->addWidget(additional_info);
    log_user_manual = label(this, "log_user_manual", QStringLiteral("<a href=\"#\">Руководство пользователя</a>"));
    main->addWidget(log_user_manual);
    // Takes what room is left and asks for none: a scroll area sizes the page by its
    // hints, and a tall hint pushed the running time under the window's edge.
    main->addItem(new QSpacerItem(17, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

    main->addLayout(button_row(this, "check_updates_btn_layout", "check_updates_btn", check_text, check_text,
                               &check_updates_btn));
    last_update = label(this, "last_update", QString());
    last_update->setTextFormat(Qt::PlainText); // the offered version is the update service's text
    last_update->setWordWrap(true);
    main->addWidget(last_update);
    main->addLayout(button_row(this, "feedback_btn_layout", "feedback", QStringLiteral("Сообщить о проблеме"),
                               QStringLiteral("Обратная связь"), &feedback));
    uptime = label(this, "uptime", QString());
    main->addWidget(uptime);

    for (QLabel* l : {static_cast<QLabel*>(logo), version, additional_info, log_user_manual, last_update, uptime})
        l->setAlignment(Qt::AlignCenter);
    QMetaObject::connectSlotsByName(this);
}

void VSettingsPageAbout::show_logo()
{
    const QString path = settings::manager::instance()->app_settings().app_logo;
    log(logs::message_level::debug, QStringLiteral("VSettingsPageAbout"), QStringLiteral("Loading .ico file from: ") + path);
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        logo->setLogo(path);
        return;
    }
    logo->setText(QStringLiteral("<table cellpadding=\"0\" cellspacing=\"0\" width=\"100%\"><tr>")
                  + QStringLiteral("<td style=\"text-align: center; vertical-align: middle; width: 100%;\"><center><img "
                                   "src=\"%1\"></center></td>")
                        .arg(QStringLiteral(":svg/login_logo.svg"))
                  + QStringLiteral("</tr></table>"));
}

void VSettingsPageAbout::load(const settings::user_settings&)
{
    const settings::app_settings app = settings::manager::instance()->app_settings();
    const auto& about = app.branding.about;
    additional_info->setVisible(!about.additional_info.isEmpty());
    additional_info->setText(about.additional_info);
    feedback->setVisible(about.report);
    version->setVisible(about.app_version);
    log_user_manual->setVisible(about.user_manual && app.app_name.isEmpty());
    tick();
}

void VSettingsPageAbout::save(settings::user_settings&) {}

void VSettingsPageAbout::tick()
{
    const int seconds = logs::journal::instance()->uptime();
    uptime->setText(QStringLiteral("Время работы приложения: %1").arg(logs::uptime_text(uint(std::max(seconds, 0)))));
}

QString VSettingsPageAbout::status_text(const utils::updater::update_info& info, const QDateTime& last_check)
{
    if (info.build != 0) {
        if (quint32(info.build) <= utils::app_build())
            return QStringLiteral("Последняя версия");
        return QStringLiteral("Доступно обновление: %1").arg(utils::updates::version_text(info, false, false).toLower());
    }
    if (last_check.isNull())
        return QStringLiteral("Обновления не проверялись");
    return QStringLiteral("Последняя проверка %1").arg(utils::date_time_text(last_check, false, false));
}

QUrl VSettingsPageAbout::manual_url(const settings::app_settings& app)
{
    const QString host = app.branding.about.manual_host.trimmed();
    const QUrl base = host.isEmpty()                         ? QUrl(app.updates.url)
                      : host.contains(QStringLiteral("://")) ? QUrl(host)
                                                             : QUrl(QStringLiteral("https://") + host);
    QUrl url;
    url.setScheme(base.scheme().isEmpty() ? QStringLiteral("https") : base.scheme());
    url.setHost(base.host());
    url.setPort(base.port());
    url.setPath(QString::fromLatin1(manual_path));
    url.setQuery(QString::fromLatin1(manual_query));
    return url;
}

void VSettingsPageAbout::set_status(const utils::updater::update_info& info)
{
    last_update->setText(status_text(info, updater ? updater->last_check() : QDateTime()));
}

void VSettingsPageAbout::enable_check_button()
{
    check_updates_btn->setEnabled(true);
    check_updates_btn->setText(check_text);
}

void VSettingsPageAbout::on_started(utils::updater::check_type)
{
    if (!isVisible())
        return;
    check_updates_btn->setEnabled(false);
    check_updates_btn->setText(QStringLiteral("Проверка…"));
}

void VSettingsPageAbout::on_available(const utils::updater::update_info& info, utils::updater::check_type type)
{
    enable_check_button();
    set_status(info);
    if (isVisible() && info.valid() && installed_about_calls().offer_update)
        installed_about_calls().offer_update(info, type == utils::updater::check_type::user, this);
}

void VSettingsPageAbout::on_error(utils::updater::error_type error, const QString& description,
                                  utils::updater::check_type)
{
    enable_check_button();
    if (isVisible() && installed_about_calls().show_check_error)
        installed_about_calls().show_check_error(this, error, description);
}

void VSettingsPageAbout::on_up_to_date(utils::updater::check_type)
{
    enable_check_button();
    set_status(utils::updater::update_info());
    if (isVisible() && installed_about_calls().show_up_to_date)
        installed_about_calls().show_up_to_date(this);
}

void VSettingsPageAbout::on_check_updates_btn_clicked()
{
    if (updater)
        updater->check(utils::updater::check_type::user, false);
}

void VSettingsPageAbout::on_feedback_clicked()
{
    if (installed_about_calls().run_feedback)
        installed_about_calls().run_feedback(this);
}

void VSettingsPageAbout::on_log_user_manual_linkActivated(const QString&)
{
    utils::open_url(manual_url(settings::manager::instance()->app_settings()).toString());
}

} // namespace settings::pages

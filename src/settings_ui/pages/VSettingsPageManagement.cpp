#include "settings_ui/pages/VSettingsPageManagement.h"

#include "api/client.h"
#include "api/user_info.h"
#include "core/utils/desktop.h"
#include "db/server.h"
#include "db/servers.h"
#include "settings_ui/pages/main_server.h"
#include "widgets/dialog_runners.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtGui/QShowEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

namespace settings::pages {

namespace {

const QString admin_user = QStringLiteral("admin");

// SHA-256 of the main server's camera list (devices skipped exactly when the server
// lists them apart), over the array's compact JSON text; empty when there is no main
// server or the request fails.
QByteArray main_server_cameras_fingerprint()
{
    db::server* main = db::servers::instance()->find(QString());
    api::client* client = main ? main->api() : nullptr;
    if (!client)
        return QByteArray();
    bool failed = false;
    const QJsonArray cameras = client->getCameras(client->hasGetCamerasDevices(), &failed);
    if (failed)
        return QByteArray();
    return QCryptographicHash::hash(QJsonDocument(cameras).toJson(QJsonDocument::Compact), QCryptographicHash::Sha256);
}

} // namespace

VSettingsPageManagement::VSettingsPageManagement(QWidget* parent)
    : settings::VSettingsPage(settings::ui::page_ident::management, parent)
{
    setup_ui();
    set_log_name(QStringLiteral("Settings/Management"));
    setup_styling(QStringLiteral("Управление"), QString::fromLatin1(metaObject()->className()));
}

void VSettingsPageManagement::setup_ui()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("VSettingsPageManagement"));
    resize(800, 600);
    setWindowTitle(QStringLiteral("Form"));
    auto* main = new QVBoxLayout(this);
    main->setObjectName(QStringLiteral("main"));
    main->setSpacing(8);
    main->setContentsMargins(0, 0, 0, 0);

    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tabs"));
    auto* tab_management = new QWidget();
    tab_management->setObjectName(QStringLiteral("tab_management"));
    auto* tab_layout = new QVBoxLayout(tab_management);
    tab_layout->setObjectName(QStringLiteral("tab_management_layout"));
    tab_layout->setSpacing(8);
    tab_layout->setContentsMargins(8, 8, 8, 8);

    auto* buttons_h = new QHBoxLayout();
    buttons_h->setObjectName(QStringLiteral("management_buttons_h_layout"));
    buttons_h->setSpacing(8);
    buttons_h->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* buttons_v = new QVBoxLayout();
    buttons_v->setObjectName(QStringLiteral("management_buttons_v_layout"));
    buttons_v->setSpacing(8);
    manage_users_btn = new QPushButton(QStringLiteral("Управление пользователями"), tab_management);
    manage_users_btn->setObjectName(QStringLiteral("manage_users_btn"));
    manage_users_btn->setAccessibleName(QStringLiteral("Управление пользователями"));
    buttons_v->addWidget(manage_users_btn);
    manage_cameras_btn = new QPushButton(QStringLiteral("Управление камерами"), tab_management);
    manage_cameras_btn->setObjectName(QStringLiteral("manage_cameras_btn"));
    manage_cameras_btn->setAccessibleName(QStringLiteral("Управление камерами"));
    buttons_v->addWidget(manage_cameras_btn);
    buttons_h->addLayout(buttons_v);
    buttons_h->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    tab_layout->addLayout(buttons_h);
    tab_layout->addItem(new QSpacerItem(20, 456, QSizePolicy::Minimum, QSizePolicy::Expanding));

    tabs->addTab(tab_management, QStringLiteral("Управление"));
    tabs->setCurrentIndex(0);
    main->addWidget(tabs);

    QMetaObject::connectSlotsByName(this);
}

void VSettingsPageManagement::load(const settings::user_settings&) {}

void VSettingsPageManagement::save(settings::user_settings&) {}

void VSettingsPageManagement::page_opened(int, const QVariant& data)
{
    bool ok = false;
    const uint index = data.toUInt(&ok);
    if (ok && index < uint(tabs->count()))
        tabs->setCurrentIndex(int(index));
}

void VSettingsPageManagement::window_hidden()
{
    if (fingerprint.isEmpty())
        return;
    const QByteArray now = main_server_cameras_fingerprint();
    // A failed request tells nothing about the cameras: ask nothing, compare again
    // at the next hide.
    if (now.isEmpty() || now == fingerprint)
        return;
    fingerprint.clear();

    QMessageBox box(this);
    box.setWindowTitle(QStringLiteral("Изменения камер"));
    box.setText(QStringLiteral("Обнаружены изменения камер\nДля применения изменений необходимо перезапустить приложение"));
    box.setInformativeText(QStringLiteral("Перезапустить приложение?"));
    box.setIcon(QMessageBox::Question);
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("Перезапустить"));
    box.setDefaultButton(QMessageBox::Ok);
    if (widgets::dialog_runners::run_box(&box) == QMessageBox::Ok)
        utils::restart_to_login();
}

bool VSettingsPageManagement::page_available() const
{
    const api::client* client = main_server_client();
    return client && client->getUserInfo().offline;
}

void VSettingsPageManagement::on_manage_users_btn_clicked()
{
    emit server_webpage_request(QStringLiteral("Управление пользователями"), QString(),
                                QUrl(QStringLiteral("/admin/account/100/users.html")), admin_user, QString());
}

void VSettingsPageManagement::on_manage_cameras_btn_clicked()
{
    fingerprint = main_server_cameras_fingerprint();
    emit server_webpage_request(QStringLiteral("Управление камерами"), QString(),
                                QUrl(QStringLiteral("/admin/account/100/cameras.html")), admin_user, QString());
}

void VSettingsPageManagement::showEvent(QShowEvent* event)
{
    settings::VSettingsPage::showEvent(event);
    if (!event->spontaneous())
        fingerprint.clear();
}

} // namespace settings::pages

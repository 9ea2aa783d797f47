// The ACS page against the test server: listed only with the main server's SIP server,
// the SIP login and state read at load, and the devices chosen by their stored names
// (the SIP client's lists fixed through the page's calls).
#include "db/servers.h"
#include "settings/user_settings.h"
#include "settings_ui/pages/VSettingsPageACS.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtTest/QtTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>

using settings::pages::VSettingsPageACS;
using device_list = QList<db::sip::audio_device>;

Q_DECLARE_METATYPE(device_list)

class acs_page_test : public QObject
{
    Q_OBJECT

    testsupport::temp_dir dir;
    testsupport::test_server server;
    VSettingsPageACS::sip_calls previous;
    QString login = QStringLiteral("2001");
    QString state = QStringLiteral("Выключен");
    device_list inputs;
    device_list outputs;
    int reads = 0;

    bool sign_in(const QString& user)
    {
        db::servers::instance()->remove(QString());
        QString error;
        const bool added = db::servers::instance()->add(QString(), server.address(), user, QStringLiteral("p"),
                                                        error, {}, {}, 5000);
        if (!added)
            qWarning("%s", qPrintable(error));
        return added;
    }

private slots:
    void initTestCase()
    {
        const QJsonObject sip{{"SipServerHost", "127.0.0.1"}, {"SipServerTCPPort", 5060}};
        const QJsonArray users{QJsonObject{{"Login", "admin"}, {"Password", "p"}, {"UserID", 1}, {"Settings", sip}},
                               QJsonObject{{"Login", "op"}, {"Password", "p"}, {"UserID", 2},
                                           {"Settings", QJsonObject()}}};
        QVERIFY(dir.write("users.json", QJsonDocument(users).toJson()));
        QVERIFY2(server.start(dir.path()), qPrintable(server.error_text()));
        VSettingsPageACS::sip_calls calls;
        calls.login = [this] {
            ++reads;
            return login;
        };
        calls.state_text = [this] {
            ++reads;
            return state;
        };
        calls.input_devices = [this] {
            ++reads;
            return inputs;
        };
        calls.output_devices = [this] {
            ++reads;
            return outputs;
        };
        previous = VSettingsPageACS::install_sip_calls(calls);
    }

    void cleanupTestCase()
    {
        VSettingsPageACS::install_sip_calls(previous);
        db::servers::instance()->remove(QString());
    }

    void init()
    {
        reads = 0;
        inputs.clear();
        outputs.clear();
    }

    void form()
    {
        VSettingsPageACS page;
        QCOMPARE(page.findChild<QCheckBox*>("sip_accept_calls")->text(), QStringLiteral("Принимать входящие звонки"));
        QCOMPARE(page.findChild<QCheckBox*>("sip_accept_calls")->accessibleName(),
                 QStringLiteral("Принимать входящие вызовы"));
        auto* group = page.findChild<QGroupBox*>("sip_group");
        QCOMPARE(group->title(), QStringLiteral("Параметры подключения:"));
        QCOMPARE(group->layout()->contentsMargins(), QMargins(24, 0, 0, 0));
        QCOMPARE(page.findChild<QLabel*>("sip_login_l")->text(), QStringLiteral("SIP логин: "));
        QCOMPARE(page.findChild<QLabel*>("sip_status_l")->text(), QStringLiteral("Статус подключения: "));
        QCOMPARE(page.findChild<QLabel*>("sip_input_devices_l")->text(), QStringLiteral("Устройство ввода:"));
        QCOMPARE(page.findChild<QLabel*>("sip_output_devices_l")->text(), QStringLiteral("Устройство вывода:"));
        QCOMPARE(page.findChild<QComboBox*>("sip_input_devices")->accessibleName(),
                 QStringLiteral("Устройство ввода звука (SIP)"));
        QCOMPARE(page.findChild<QComboBox*>("sip_output_devices")->accessibleName(),
                 QStringLiteral("Устройство вывода звука (SIP)"));
        QVERIFY(page.findChild<QFrame*>("h_line")->property("line").toBool());
    }

    // Without a SIP server: no row, nothing read, nothing touched.
    void without_sip_server()
    {
        QVERIFY(sign_in(QStringLiteral("op")));
        VSettingsPageACS page;
        QVERIFY(!page.page_available());
        inputs = {{0, "По умолчанию"}};
        settings::user_settings record;
        record.sip.enable = true;
        page.load(record);
        QCOMPARE(reads, 0);
        QVERIFY(page.findChild<QLabel*>("sip_login")->text().isEmpty());
        QVERIFY(!page.findChild<QCheckBox*>("sip_accept_calls")->isChecked());
        QCOMPARE(page.findChild<QComboBox*>("sip_input_devices")->count(), 0);
    }

    // The login and state as they were at load; a later change shows at the next load.
    void login_and_state_at_load()
    {
        QVERIFY(sign_in(QStringLiteral("admin")));
        VSettingsPageACS page;
        QVERIFY(page.page_available());
        page.load(settings::user_settings());
        QCOMPARE(reads, 4);
        QCOMPARE(page.findChild<QLabel*>("sip_login")->text(), QStringLiteral("2001"));
        QCOMPARE(page.findChild<QLabel*>("sip_status")->text(), QStringLiteral("Выключен"));
        state = QStringLiteral("Подключено");
        QCOMPARE(page.findChild<QLabel*>("sip_status")->text(), QStringLiteral("Выключен"));
        page.load(settings::user_settings());
        QCOMPARE(page.findChild<QLabel*>("sip_status")->text(), QStringLiteral("Подключено"));
        state = QStringLiteral("Выключен");
    }

    void devices_data()
    {
        QTest::addColumn<device_list>("listed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("saved_id");
        QTest::addColumn<QString>("saved_name");
        const device_list usb{{0, "По умолчанию"}, {1, "USB"}, {2, "USB"}};
        QTest::newRow("the later of two equal names") << usb << "USB" << 2 << 2 << "USB";
        QTest::newRow("a name no longer listed") << usb << "Гарнитура" << 0 << 0 << "По умолчанию";
        QTest::newRow("names compare exactly") << usb << "usb" << 0 << 0 << "По умолчанию";
        QTest::newRow("no devices") << device_list() << "USB" << -1 << 0 << "";
    }

    void devices()
    {
        QFETCH(device_list, listed);
        QFETCH(QString, stored);
        QFETCH(int, current);
        QFETCH(int, saved_id);
        QFETCH(QString, saved_name);
        QVERIFY(sign_in(QStringLiteral("admin")));
        inputs = listed;
        outputs = listed;
        VSettingsPageACS page;
        settings::user_settings record;
        record.sip.enable = true;
        record.sip.in_device = {7, stored};
        record.sip.out_device = {7, stored};
        page.load(record);
        for (const char* name : {"sip_input_devices", "sip_output_devices"}) {
            auto* box = page.findChild<QComboBox*>(name);
            QCOMPARE(box->count(), listed.size());
            QCOMPARE(box->currentIndex(), current);
        }
        QVERIFY(page.findChild<QCheckBox*>("sip_accept_calls")->isChecked());
        settings::user_settings saved;
        saved.sip.in_device = {9, "x"};
        saved.sip.out_device = {9, "x"};
        page.save(saved);
        QVERIFY(saved.sip.enable);
        QCOMPARE(saved.sip.in_device.id, saved_id);
        QCOMPARE(saved.sip.in_device.name, saved_name);
        QCOMPARE(saved.sip.out_device.id, saved_id);
        QCOMPARE(saved.sip.out_device.name, saved_name);
    }

    void accept_calls()
    {
        QVERIFY(sign_in(QStringLiteral("admin")));
        VSettingsPageACS page;
        settings::user_settings record;
        record.sip.enable = true;
        page.load(record);
        page.findChild<QCheckBox*>("sip_accept_calls")->setChecked(false);
        page.save(record);
        QVERIFY(!record.sip.enable);
        page.load(record);
        QVERIFY(!page.findChild<QCheckBox*>("sip_accept_calls")->isChecked());
    }
};

VELUNAR_TEST(acs_page_test)
#include "test_settings_page_acs.moc"

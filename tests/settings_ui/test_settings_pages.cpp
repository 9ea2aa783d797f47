// The common, downloads and video pages: each control shows its stored value, a
// changed control lands in its key and every other key stays; the watermark row by
// the account's rights (against the test server), the window frame option by the
// application settings, the dialogs answered through the shared runners.
#include "pages_fixture.h"

#include "api/client.h"
#include "db/server.h"
#include "db/servers.h"
#include "settings/manager.h"
#include "settings_ui/pages/VSettingsPageCommon.h"
#include "settings_ui/pages/VSettingsPageDownloads.h"
#include "settings_ui/pages/VSettingsPageVideo.h"
#include "support/dialog_scope.h"
#include "support/json_paths.h"
#include "support/test_server.h"
#include "support/test_support.h"
#include "widgets/VElidedLabel.h"

#include <QtCore/QDir>
#include <QtTest/QtTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QToolButton>

#include <memory>

using pagestest::control;
using pagestest::record_with;
using settings::pages::VSettingsPageCommon;
using settings::pages::VSettingsPageDownloads;
using settings::pages::VSettingsPageVideo;

namespace {

// The control's value as JSON, or sets it.
QJsonValue value_of(const QWidget& page, const QString& name)
{
    QObject* object = page.findChild<QObject*>(name);
    if (auto* box = qobject_cast<QCheckBox*>(object))
        return box->isChecked();
    if (auto* spin = qobject_cast<QSpinBox*>(object))
        return spin->value();
    if (auto* edit = qobject_cast<QLineEdit*>(object))
        return edit->text();
    if (auto* combo = qobject_cast<QComboBox*>(object))
        return combo->currentIndex();
    return QJsonValue(QJsonValue::Undefined);
}

void set_value(QWidget& page, const QString& name, const QJsonValue& value)
{
    QObject* object = page.findChild<QObject*>(name);
    if (auto* box = qobject_cast<QCheckBox*>(object))
        box->setChecked(value.toBool());
    else if (auto* spin = qobject_cast<QSpinBox*>(object))
        spin->setValue(value.toInt());
    else if (auto* edit = qobject_cast<QLineEdit*>(object))
        edit->setText(value.toString());
    else if (auto* combo = qobject_cast<QComboBox*>(object))
        combo->setCurrentIndex(value.toInt());
}

// Loads the value stored at path, checks what the control shows, changes it and
// checks the saved record: the changed key, every other key as stored.
void round_trip(settings::VSettingsPage& page, const QString& name, const QString& path, const QJsonValue& stored,
                const QJsonValue& shown, const QJsonValue& changed, const QJsonValue& saved)
{
    const settings::user_settings record = record_with(path, stored);
    page.load(record);
    QCOMPARE(value_of(page, name), shown);
    set_value(page, name, changed);
    settings::user_settings out = record;
    page.save(out);
    QCOMPARE(testsupport::flatten(out.write()),
             testsupport::flatten(testsupport::with_value(record.write(), path, saved)));
}

const QString op_password = QStringLiteral("p&ss w+rd%");

// The columns of a fields table: control, JSON path, stored value, the value the
// control shows, the value it is changed to and the value saved.
void add_field_columns()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonValue>("stored");
    QTest::addColumn<QJsonValue>("shown");
    QTest::addColumn<QJsonValue>("changed");
    QTest::addColumn<QJsonValue>("saved");
}

// round_trip with the current row of such a table.
void round_trip_row(settings::VSettingsPage& page)
{
    QFETCH(QString, name);
    QFETCH(QString, path);
    QFETCH(QJsonValue, stored);
    QFETCH(QJsonValue, shown);
    QFETCH(QJsonValue, changed);
    QFETCH(QJsonValue, saved);
    round_trip(page, name, path, stored, shown, changed, saved);
}

} // namespace

class common_page_test : public QObject
{
    Q_OBJECT

    testsupport::test_server server;

    static bool sign_in(const QString& login, const QString& password)
    {
        QString error;
        return db::servers::instance()->find(QString())->api()->login(login, password, error);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(pagestest::load_app_file());
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        QString error;
        QVERIFY2(db::servers::instance()->add(QString(), server.address(), QStringLiteral("op"), op_password, error, {},
                                              {}, 5000),
                 qPrintable(error));
    }

    void cleanupTestCase() { db::servers::instance()->remove(QString()); }

    void form()
    {
        VSettingsPageCommon page;
        QCOMPARE(page.objectName(), QStringLiteral("VSettingsPageCommon"));
        QCOMPARE(page.size(), QSize(800, 600));
        auto* interval = control<QSpinBox>(page, "na_camera_check_interval");
        QCOMPARE(interval->minimum(), 1);
        QCOMPARE(interval->maximum(), 10);
        QCOMPARE(interval->suffix(), QStringLiteral(" мин."));
        QCOMPARE(control<QCheckBox>(page, "ask_saving_views_on_exit")->text(),
                 QStringLiteral("Предлагать сохранение открытых окон при выходе"));
        QCOMPARE(control<QLabel>(page, "watermark_l")->text(), QStringLiteral("Изображение для watermark:"));
        QCOMPARE(control<QPushButton>(page, "watermark_btn")->accessibleName(),
                 QStringLiteral("Применить водяной знак"));
        QVERIFY(control<QWidget>(page, "mic_device"));
    }

    void fields_data()
    {
        add_field_columns();

        QTest::newRow("autologin") << "autologin" << "common/autologin" << QJsonValue(true) << QJsonValue(true)
                                   << QJsonValue(false) << QJsonValue(false);
        QTest::newRow("fullscreen") << "start_in_fullscreen" << "common/fullscreen" << QJsonValue(true)
                                    << QJsonValue(true) << QJsonValue(false) << QJsonValue(false);
        QTest::newRow("ask on exit") << "ask_saving_views_on_exit" << "common/floating_views/ask_on_exit"
                                     << QJsonValue(false) << QJsonValue(false) << QJsonValue(true) << QJsonValue(true);
        QTest::newRow("system frame") << "use_system_title_bar" << "common/use_system_title_bar" << QJsonValue(true)
                                      << QJsonValue(true) << QJsonValue(false) << QJsonValue(false);
        QTest::newRow("interval") << "na_camera_check_interval" << "common/na_camera_check_interval" << QJsonValue(3)
                                  << QJsonValue(3) << QJsonValue(7) << QJsonValue(7);
        QTest::newRow("interval 0 saves 1") << "na_camera_check_interval" << "common/na_camera_check_interval"
                                            << QJsonValue(0) << QJsonValue(1) << QJsonValue(1) << QJsonValue(1);
        QTest::newRow("interval 15 saves 10") << "na_camera_check_interval" << "common/na_camera_check_interval"
                                              << QJsonValue(15) << QJsonValue(10) << QJsonValue(10) << QJsonValue(10);
        QTest::newRow("watermark") << "watermark" << "common/watermark" << QJsonValue("/tmp/mark.png")
                                   << QJsonValue("/tmp/mark.png") << QJsonValue(" typed as is ")
                                   << QJsonValue(" typed as is ");
    }

    void fields()
    {
        VSettingsPageCommon page;
        round_trip_row(page);
    }

    void watermark_row_by_rights()
    {
        QVERIFY(sign_in(QStringLiteral("op"), op_password));
        {
            VSettingsPageCommon page;
            page.show();
            QVERIFY(control<QLineEdit>(page, "watermark")->isHidden());
            QVERIFY(control<QPushButton>(page, "watermark_btn")->isHidden());
            QVERIFY(control<QLabel>(page, "watermark_l")->isHidden());
            settings::user_settings record = record_with("common/watermark", "/srv/mark.png");
            page.load(record);
            record.common.watermark.clear();
            page.save(record);
            QCOMPARE(record.common.watermark, QStringLiteral("/srv/mark.png"));
        }
        QVERIFY(sign_in(QStringLiteral("admin"), QStringLiteral("admin-pass")));
        VSettingsPageCommon page;
        page.show();
        QVERIFY(control<QLineEdit>(page, "watermark")->isVisible());
        QVERIFY(control<QPushButton>(page, "watermark_btn")->isVisible());
        QVERIFY(sign_in(QStringLiteral("op"), op_password));
    }

    void system_frame_imposed()
    {
        QVERIFY(pagestest::load_app_file({{QStringLiteral("use_system_title_bar"), true}}));
        struct restore {
            ~restore() { pagestest::load_app_file(); }
        } restored;
        VSettingsPageCommon page;
        QVERIFY(control<QCheckBox>(page, "use_system_title_bar")->isHidden());
        for (const bool stored : {true, false}) {
            settings::user_settings record = record_with("common/use_system_title_bar", stored);
            page.load(record);
            record.common.use_system_title_bar = !stored;
            page.save(record);
            QCOMPARE(record.common.use_system_title_bar, stored);
        }
    }

    void watermark_dialog()
    {
        QVERIFY(sign_in(QStringLiteral("admin"), QStringLiteral("admin-pass")));
        VSettingsPageCommon page;
        page.load(record_with("common/watermark", "/srv/mark.png"));
        QString answer = QStringLiteral("/srv/other.png");
        QStringList asked;
        QWidget* asked_parent = nullptr;
        widgets::dialog_runners runners;
        runners.open_path = [&](QWidget* parent, const QString& caption, const QString& start, const QString& filter) {
            asked << caption << start << filter;
            asked_parent = parent;
            return answer;
        };
        testsupport::dialog_scope scope(runners);
        control<QPushButton>(page, "watermark_btn")->click();
        QCOMPARE(asked, (QStringList{"Выбор файла", "/srv/mark.png", ""}));
        QCOMPARE(asked_parent, static_cast<QWidget*>(&page));
        QCOMPARE(control<QLineEdit>(page, "watermark")->text(), QStringLiteral("/srv/other.png"));
        answer.clear();
        control<QPushButton>(page, "watermark_btn")->click();
        QCOMPARE(control<QLineEdit>(page, "watermark")->text(), QStringLiteral("/srv/other.png"));
        QVERIFY(sign_in(QStringLiteral("op"), op_password));
    }
};

class downloads_page_test : public QObject
{
    Q_OBJECT

private slots:
    void form()
    {
        VSettingsPageDownloads page;
        QCOMPARE(page.objectName(), QStringLiteral("VSettingsPageDownloads"));
        QCOMPARE(control<VElidedLabel>(page, "skip_tmp_details")->toolTip(), QDir::tempPath());
        QCOMPARE(control<VElidedLabel>(page, "use_unfinished_suffix_details")->toolTip(), QStringLiteral(".unfinished"));
        auto* browse = control<QToolButton>(page, "download_path_browse_btn");
        QCOMPARE(browse->iconSize(), QSize(24, 24));
        QVERIFY(!browse->icon().isNull());
        QCOMPARE(browse->accessibleName(), QStringLiteral("Выбрать папку"));
    }

    void fields_data()
    {
        add_field_columns();

        QTest::newRow("skip tmp ticked saves use_tmp false")
            << "skip_tmp" << "download/use_tmp" << QJsonValue(true) << QJsonValue(false) << QJsonValue(true)
            << QJsonValue(false);
        QTest::newRow("skip tmp unticked saves use_tmp true")
            << "skip_tmp" << "download/use_tmp" << QJsonValue(false) << QJsonValue(true) << QJsonValue(false)
            << QJsonValue(true);
        QTest::newRow("suffix") << "use_unfinished_suffix" << "download/use_suffix" << QJsonValue(true)
                                << QJsonValue(true) << QJsonValue(false) << QJsonValue(false);
        QTest::newRow("typed path as typed") << "download_path" << "download/path" << QJsonValue("/home/a/Загрузки")
                                             << QJsonValue("/home/a/Загрузки") << QJsonValue("no/such folder ")
                                             << QJsonValue("no/such folder ");
    }

    void fields()
    {
        VSettingsPageDownloads page;
        round_trip_row(page);
    }

    void folder_dialog()
    {
        VSettingsPageDownloads page;
        page.load(record_with("download/path", "/srv/in"));
        QString answer = QStringLiteral("/srv/out");
        QStringList asked;
        widgets::dialog_runners runners;
        runners.folder = [&](QWidget*, const QString& caption, const QString& start) {
            asked << caption << start;
            return answer;
        };
        testsupport::dialog_scope scope(runners);
        control<QToolButton>(page, "download_path_browse_btn")->click();
        QCOMPARE(asked, (QStringList{"Выброр папки", "/srv/in"}));
        QCOMPARE(control<QLineEdit>(page, "download_path")->text(), QStringLiteral("/srv/out"));
        answer.clear();
        control<QToolButton>(page, "download_path_browse_btn")->click();
        QCOMPARE(control<QLineEdit>(page, "download_path")->text(), QStringLiteral("/srv/out"));
    }
};

class video_page_test : public QObject
{
    Q_OBJECT

private slots:
    void fields_data()
    {
        add_field_columns();

        QTest::newRow("player") << "player_type" << "common/player" << QJsonValue(2) << QJsonValue(2) << QJsonValue(1)
                                << QJsonValue(1);
        QTest::newRow("buffer") << "player_buffer_size" << "common/player_buffer_size" << QJsonValue(4)
                                << QJsonValue(4) << QJsonValue(6) << QJsonValue(6);
        QTest::newRow("buffer 15 saves 10") << "player_buffer_size" << "common/player_buffer_size" << QJsonValue(15)
                                            << QJsonValue(10) << QJsonValue(10) << QJsonValue(10);
        QTest::newRow("ratio") << "ratio_type" << "common/ratio" << QJsonValue(0) << QJsonValue(0) << QJsonValue(1)
                               << QJsonValue(1);
        QTest::newRow("time-out 150 saves 120") << "stream_data_timeout" << "common/stream_data_timeout"
                                                << QJsonValue(150) << QJsonValue(120) << QJsonValue(120)
                                                << QJsonValue(120);
        QTest::newRow("hardware decoding") << "use_hardware_acceleration" << "common/hw_accel" << QJsonValue(true)
                                           << QJsonValue(true) << QJsonValue(false) << QJsonValue(false);
        QTest::newRow("hardware render") << "use_hardware_render" << "common/hw_render" << QJsonValue(true)
                                         << QJsonValue(true) << QJsonValue(false) << QJsonValue(false);
        QTest::newRow("stream info") << "show_stream_info" << "common/stream_info" << QJsonValue(true)
                                     << QJsonValue(true) << QJsonValue(false) << QJsonValue(false);
        QTest::newRow("stop on focus") << "stop_view_cameras_on_focus" << "common/stop_view_cameras_on_focus"
                                       << QJsonValue(true) << QJsonValue(true) << QJsonValue(false) << QJsonValue(false);
        QTest::newRow("camera name") << "always_show_camera_name" << "common/always_show_camera_name"
                                     << QJsonValue(false) << QJsonValue(false) << QJsonValue(true) << QJsonValue(true);
        QTest::newRow("player buttons") << "always_show_player_buttons" << "common/always_show_player_buttons"
                                        << QJsonValue(true) << QJsonValue(true) << QJsonValue(false)
                                        << QJsonValue(false);
    }

    void fields()
    {
        VSettingsPageVideo page;
        round_trip_row(page);
    }

    void hardware_option_follows_the_player()
    {
        VSettingsPageVideo page;
        page.show();
        settings::user_settings record = record_with("common/player", 1);
        record.common.hw_accel = true;
        page.load(record);
        auto* accel = control<QCheckBox>(page, "use_hardware_acceleration");
        auto* player = control<QComboBox>(page, "player_type");
        QVERIFY(accel->isVisible());
        QVERIFY(control<QCheckBox>(page, "use_hardware_render")->isHidden());
        QVERIFY(control<QGroupBox>(page, "gpu_group")->isHidden());
        player->setCurrentIndex(0);
        QVERIFY(accel->isHidden());
        player->setCurrentIndex(1);
        QVERIFY(accel->isVisible());
        QVERIFY(accel->isChecked());
        QVERIFY(control<QGroupBox>(page, "gpu_group")->isHidden());

        // Stored player 0: hidden at load, and hw_accel is saved as stored.
        for (const bool stored : {true, false}) {
            record = record_with("common/player", 0);
            record.common.hw_accel = stored;
            page.load(record);
            QVERIFY(accel->isHidden());
            record.common.hw_accel = !stored;
            page.save(record);
            QCOMPARE(record.common.hw_accel, stored);
        }
    }

    void devices_saved_as_stored()
    {
        VSettingsPageVideo page;
        page.show();
        settings::user_settings record;
        record.common.hw_devices = {settings::hw_device(QStringLiteral("A"), 3, true),
                                    settings::hw_device(QStringLiteral("B"), 5, false)};
        page.load(record);
        auto* group = control<QGroupBox>(page, "gpu_group");
        QVERIFY(group->isEnabled());
        QVERIFY(group->isHidden());
        settings::user_settings out = record;
        page.save(out);
        QCOMPARE(out.common.hw_devices, record.common.hw_devices);

        // A second load rebuilds the boxes.
        page.load(record);
        QCOMPARE(group->findChildren<QCheckBox*>().size(), 2);

        record.common.hw_devices.clear();
        page.load(record);
        QVERIFY(!group->isEnabled());
        QVERIFY(group->findChildren<QCheckBox*>().isEmpty());
        out.common.hw_devices = {settings::hw_device(QStringLiteral("C"), 1, true)};
        page.save(out);
        QVERIFY(out.common.hw_devices.isEmpty());
    }
};

VELUNAR_TEST(common_page_test)
VELUNAR_TEST(downloads_page_test)
VELUNAR_TEST(video_page_test)

#include "test_settings_pages.moc"

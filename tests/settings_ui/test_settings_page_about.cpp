// The about page: the update check's state against the test server's update service
// (through an updater of its own), the calls start-up installs (offer, error and
// up-to-date boxes, the problem report), the branding's labels and logo, the manual
// link and the running time.
#include "pages_fixture.h"

#include "core/logs/journal.h"
#include "core/utils/app_version.h"
#include "core/utils/desktop.h"
#include "settings/manager.h"
#include "settings_ui/pages/VSettingsPageAbout.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QUrl>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <memory>

using pagestest::control;
using settings::pages::VSettingsPageAbout;
using utils::updater;

namespace {

QJsonObject offer_rule(quint32 build, const QString& version, int status = 200)
{
    const QJsonObject offer{{"build", qint64(build)},
                            {"date", "2024-05-01"},
                            {"version", version},
                            {"download_url", "https://example.test/setup.exe"},
                            {"changelog", QJsonArray()}};
    const QString body = QString::fromUtf8(QJsonDocument(offer).toJson(QJsonDocument::Compact));
    QJsonObject rule{{QStringLiteral("path"), QStringLiteral("/update")}, {QStringLiteral("body"), body}};
    if (status != 200)
        rule.insert(QStringLiteral("status"), status);
    return rule;
}

updater::update_info record(quint32 build, const QString& version)
{
    updater::update_info info;
    info.build = int(build);
    info.version = version;
    return info;
}

// What the installed calls were asked.
struct asked {
    QStringList calls;
    QWidget* parent = nullptr;
};

} // namespace

class about_page_test : public QObject
{
    Q_OBJECT

    testsupport::test_server server;
    std::unique_ptr<updater> checker;
    asked seen;
    VSettingsPageAbout::calls previous;

    // Waits for the pending check to end.
    bool check_ends(VSettingsPageAbout& page)
    {
        auto* button = control<QPushButton>(page, "check_updates_btn");
        return QTest::qWaitFor([&] { return button->isEnabled() && !checker->last_check().isNull(); },
                                testsupport::event_deadline_ms);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(pagestest::load_app_file());
        QVERIFY2(server.start(), qPrintable(server.error_text()));
    }

    void init()
    {
        QVERIFY(server.reset());
        settings::app_settings app;
        app.updates.url = server.base_url().toString() + QStringLiteral("/update");
        app.updates.enabled = false;
        checker = std::make_unique<updater>(app);
        seen = asked();
        VSettingsPageAbout::calls calls;
        calls.updater = checker.get();
        calls.offer_update = [this](const updater::update_info& info, bool forced, QWidget* parent) {
            seen.calls << QStringLiteral("offer %1 %2").arg(info.build).arg(forced ? "forced" : "not forced");
            seen.parent = parent;
        };
        calls.show_check_error = [this](QWidget* parent, updater::error_type, const QString&) {
            seen.calls << QStringLiteral("error");
            seen.parent = parent;
        };
        calls.show_up_to_date = [this](QWidget* parent) {
            seen.calls << QStringLiteral("up to date");
            seen.parent = parent;
        };
        calls.run_feedback = [this](QWidget* parent) {
            seen.calls << QStringLiteral("feedback");
            seen.parent = parent;
        };
        previous = VSettingsPageAbout::install_calls(calls);
    }

    void cleanup()
    {
        VSettingsPageAbout::install_calls(previous);
        checker.reset();
    }

    void status_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("offered"); // build above ours
        QTest::addColumn<QString>("expected");
        QTest::newRow("before any check") << "none" << 0 << "Обновления не проверялись";
        QTest::newRow("up to date") << "check" << 0 << "Последняя проверка %time";
        QTest::newRow("record of this build") << "record" << 0 << "Последняя версия";
        QTest::newRow("record of build + 1") << "check" << 1 << "Доступно обновление: версия 2.4.0, сборка %build";
    }

    void status()
    {
        QFETCH(QString, how);
        QFETCH(int, offered);
        QFETCH(QString, expected);
        const quint32 build = utils::app_build() + quint32(offered);
        if (offered)
            QVERIFY(server.add_rule(offer_rule(build, QStringLiteral("2.4.0"))));
        VSettingsPageAbout page;
        if (how == QStringLiteral("check")) {
            control<QPushButton>(page, "check_updates_btn")->click();
            QVERIFY(check_ends(page));
        } else if (how == QStringLiteral("record")) {
            emit checker->available(record(build, QStringLiteral("2.3.9")), updater::check_type::automatic);
        }
        expected.replace(QStringLiteral("%build"), QString::number(build));
        expected.replace(QStringLiteral("%time"), checker->last_check().toString(QStringLiteral("dd.MM.yyyy, hh:mm:ss")));
        QCOMPARE(control<QLabel>(page, "last_update")->text(), expected);
        // A page made later shows the updater's last result.
        if (how != QStringLiteral("record")) {
            VSettingsPageAbout later;
            QCOMPARE(control<QLabel>(later, "last_update")->text(), expected);
        }
        QVERIFY(seen.calls.isEmpty()); // hidden: no box
    }

    void check_while_shown()
    {
        QVERIFY(server.add_rule(offer_rule(utils::app_build() + 1, QStringLiteral("2.4.0"))));
        VSettingsPageAbout page;
        page.show();
        auto* button = control<QPushButton>(page, "check_updates_btn");
        QCOMPARE(button->text(), QStringLiteral("Проверить обновления"));
        QSignalSpy started(checker.get(), &updater::started);
        button->click();
        QCOMPARE(started.size(), 1);
        QVERIFY(!button->isEnabled());
        QCOMPARE(button->text(), QStringLiteral("Проверка…"));
        QVERIFY(check_ends(page));
        QCOMPARE(button->text(), QStringLiteral("Проверить обновления"));
        QCOMPARE(seen.calls, QStringList{QStringLiteral("offer %1 forced").arg(utils::app_build() + 1)});
        QCOMPARE(seen.parent, static_cast<QWidget*>(&page));

        // An automatic check's offer is not forced; an up-to-date answer tells so.
        seen.calls.clear();
        emit checker->available(record(utils::app_build() + 2, QStringLiteral("2.5.0")), updater::check_type::automatic);
        emit checker->up_to_date(updater::check_type::user);
        QCOMPARE(seen.calls, (QStringList{QStringLiteral("offer %1 not forced").arg(utils::app_build() + 2),
                                          QStringLiteral("up to date")}));
    }

    void failed_check()
    {
        QVERIFY(server.add_rule(testsupport::rule(QStringLiteral("/update")).status(500).count(0)));
        VSettingsPageAbout page;
        QSignalSpy failed(checker.get(), &updater::error);
        // Hidden (started elsewhere): only the button and the status change.
        checker->check(updater::check_type::automatic, false);
        QVERIFY(failed.wait(testsupport::event_deadline_ms));
        QVERIFY(seen.calls.isEmpty());
        QCOMPARE(control<QLabel>(page, "last_update")->text(), QStringLiteral("Обновления не проверялись"));
        QVERIFY(control<QPushButton>(page, "check_updates_btn")->isEnabled());
        page.show();
        control<QPushButton>(page, "check_updates_btn")->click();
        QVERIFY(failed.wait(testsupport::event_deadline_ms));
        QCOMPARE(seen.calls, QStringList{QStringLiteral("error")});
        QCOMPARE(seen.parent, static_cast<QWidget*>(&page));
    }

    void branding_data()
    {
        QTest::addColumn<QJsonObject>("app");
        QTest::addColumn<bool>("manual");
        QTest::addColumn<bool>("info");
        QTest::addColumn<bool>("report");
        QTest::addColumn<bool>("version");
        const auto about = [](const QJsonObject& keys) {
            return QJsonObject{{QStringLiteral("branding"), QJsonObject{{QStringLiteral("about"), keys}}}};
        };
        QTest::newRow("defaults") << QJsonObject() << true << false << true << true;
        QJsonObject named = about({{"user_manual", true}, {"additional_info", "Служба <b>поддержки</b>"}});
        named.insert(QStringLiteral("app_name"), QStringLiteral("Охрана"));
        QTest::newRow("app name hides the manual") << named << false << true << true << true;
        QTest::newRow("all off") << about({{"user_manual", false}, {"report", false}, {"app_version", false},
                                           {"additional_info", ""}})
                                 << false
                                 << false << false << false;
    }

    void branding()
    {
        QFETCH(QJsonObject, app);
        QFETCH(bool, manual);
        QFETCH(bool, info);
        QFETCH(bool, report);
        QFETCH(bool, version);
        QVERIFY(pagestest::load_app_file(app));
        VSettingsPageAbout page;
        page.show();
        page.load(settings::user_settings());
        QCOMPARE(control<QLabel>(page, "log_user_manual")->isVisible(), manual);
        QCOMPARE(control<QLabel>(page, "additional_info")->isVisible(), info);
        if (info)
            QCOMPARE(control<QLabel>(page, "additional_info")->text(), QStringLiteral("Служба <b>поддержки</b>"));
        QCOMPARE(control<QPushButton>(page, "feedback")->isVisible(), report);
        QCOMPARE(control<QLabel>(page, "version")->isVisible(), version);
        QCOMPARE(control<QLabel>(page, "version")->text(), QStringLiteral("Версия приложения: %1 (сборка %2)")
                                                               .arg(utils::app_version())
                                                               .arg(utils::app_build()));
        QVERIFY(pagestest::load_app_file());
    }

    void logo()
    {
        const qint64 mark = testsupport::journal_mark();
        QVERIFY(pagestest::load_app_file({{QStringLiteral("app_logo"), QStringLiteral("/no/such/logo.ico")}}));
        VSettingsPageAbout page;
        const QString text = control<QLabel>(page, "logo")->text();
        QVERIFY2(text.contains(QStringLiteral("<img src=\":svg/login_logo.svg\">")), qPrintable(text));
        QVERIFY(text.startsWith(QStringLiteral("<table cellpadding=\"0\" cellspacing=\"0\" width=\"100%\"><tr>")));
        bool logged = false;
        for (const logs::record& r : testsupport::journal_records_since(mark, logs::category::core))
            logged = logged || r.lines.join('\n') == QStringLiteral("Loading .ico file from: /no/such/logo.ico");
        QVERIFY(logged);
        QVERIFY(pagestest::load_app_file());
    }

    void manual_link_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("opened");
        const QString path = QStringLiteral("/files/client-for-pc/windows/VelunarSetup.php?manual=1");
        QTest::newRow("address") << "https://docs.example:8443" << "https://docs.example:8443" + path;
        QTest::newRow("bare host") << "docs.example" << "https://docs.example" + path;
        QTest::newRow("empty: the update service's") << "" << "http://127.0.0.1:1" + path;
    }

    void manual_link()
    {
        QFETCH(QString, host);
        QFETCH(QString, opened);
        QVERIFY(pagestest::load_app_file(
            {{QStringLiteral("branding"), QJsonObject{{QStringLiteral("about"), QJsonObject{{"manual_host", host}}}}}}));
        QStringList urls;
        utils::desktop_calls calls;
        calls.open_url = [&](const QUrl& url) {
            urls << url.toString();
            return true;
        };
        const utils::desktop_calls before = utils::set_desktop_calls(calls);
        VSettingsPageAbout page;
        emit control<QLabel>(page, "log_user_manual")->linkActivated(QStringLiteral("#"));
        utils::set_desktop_calls(before);
        QCOMPARE(urls, QStringList{opened});
        QVERIFY(pagestest::load_app_file());
    }

    void uptime_and_feedback()
    {
        VSettingsPageAbout page;
        page.tick();
        const QString expected = QStringLiteral("Время работы приложения: ")
                                 + logs::uptime_text(uint(logs::journal::instance()->uptime()));
        QCOMPARE(control<QLabel>(page, "uptime")->text(), expected);
        control<QLabel>(page, "uptime")->clear();
        page.tick();
        QCOMPARE(control<QLabel>(page, "uptime")->text(), expected);

        control<QPushButton>(page, "feedback")->click();
        QCOMPARE(seen.calls, QStringList{"feedback"});
        QCOMPARE(seen.parent, static_cast<QWidget*>(&page));
    }

    // Start-up set nothing: the page checks nothing and shows nothing.
    void without_calls()
    {
        VSettingsPageAbout::install_calls({});
        VSettingsPageAbout page;
        page.show();
        control<QPushButton>(page, "check_updates_btn")->click();
        control<QPushButton>(page, "feedback")->click();
        QCOMPARE(control<QLabel>(page, "last_update")->text(), QStringLiteral("Обновления не проверялись"));
        QVERIFY(control<QPushButton>(page, "check_updates_btn")->isEnabled());
    }
};

VELUNAR_TEST(about_page_test)

#include "test_settings_page_about.moc"

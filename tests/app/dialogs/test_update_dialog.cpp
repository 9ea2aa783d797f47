#include "../startup/modal_answers.h"
#include "app/VUpdateAppDialog.h"
#include "core/utils/app_version.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTextBrowser>

using startup_test::modal_answers;

namespace {

settings::manager* settings_manager()
{
    return settings::manager::instance();
}

// Builds past the installed one: `newer` and one between it and the installed build.
quint32 installed()
{
    return utils::app_build();
}

utils::updater::update_info offer(int build)
{
    utils::updater::update_info info;
    info.build = build;
    info.version = QStringLiteral("9.1.0");
    info.date = QDate(2026, 3, 1);
    info.download_url = QStringLiteral("http://127.0.0.1:9/velunar-setup.exe");
    utils::updater::update_info::changelog_entry entry;
    entry.build = build;
    entry.version = info.version;
    entry.date = info.date;
    entry.changes = QStringList{QStringLiteral("Быстрее <b>архив</b>"), QStringLiteral("Новый журнал")};
    utils::updater::update_info::changelog_entry undated;
    undated.build = build - 1;
    undated.version = QStringLiteral("9.0.9");
    info.changelog = {entry, undated};
    return info;
}

int skipped()
{
    return settings_manager()->user_settings().common.skip_updates_for_build;
}

void set_skipped(int build)
{
    settings::user_settings user = settings_manager()->user_settings();
    user.common.skip_updates_for_build = build;
    settings_manager()->set_user_settings(settings_manager()->current_account(), user);
}

} // namespace

class update_dialog_test : public QObject
{
    Q_OBJECT

    const int newer = int(installed()) + 100;

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QApplication::setQuitOnLastWindowClosed(false);
        QVERIFY(settings_manager()->load({}));
        const settings::account owner(QStringLiteral("127.0.0.1:1"), QStringLiteral("op"), QStringLiteral("pw"));
        settings_manager()->add_account(owner);
        settings_manager()->set_current_account(owner);
    }

    void version_text_data()
    {
        QTest::addColumn<bool>("with_date");
        QTest::addColumn<bool>("html");
        QTest::addColumn<bool>("dated");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << false << false << true << QStringLiteral("Версия 9.1.0, сборка 5000");
        QTest::newRow("plain dated") << true << false << true << QStringLiteral("Версия 9.1.0, сборка 5000, 01.03.2026");
        QTest::newRow("invalid date") << true << false << false << QStringLiteral("Версия 9.1.0, сборка 5000");
        QTest::newRow("html dated")
            << true << true << true
            << QStringLiteral("Версия <span class='hl'>9.1.0</span> (сборка <span class='hl'>5000</span>)"
                              " (<span class='hl'>01.03.2026</span>)");
    }

    void version_text()
    {
        QFETCH(bool, with_date);
        QFETCH(bool, html);
        QFETCH(bool, dated);
        QFETCH(QString, expected);
        utils::updater::version_info_base v;
        v.build = 5000;
        v.version = QStringLiteral("9.1.0");
        if (dated)
            v.date = QDate(2026, 3, 1);
        QCOMPARE(VUpdateAppDialog::versionText(v, with_date, html), expected);
    }

    void change_list_page()
    {
        VUpdateAppDialog dialog(offer(5000));
        const QString html = dialog.changelogHtml();
        QVERIFY(html.startsWith(QStringLiteral("\n            <html>\n            <head>\n")));
        QVERIFY(html.contains(QStringLiteral("<li>Быстрее <b>архив</b></li>\n<li>Новый журнал</li>")));
        QVERIFY(html.contains(QStringLiteral("<div class='version'>Версия <span class='hl'>9.0.9</span> "
                                             "(сборка <span class='hl'>4999</span>)</div><div><ul></ul></div>")));
        QVERIFY(html.endsWith(QStringLiteral("</html>\n            ")));
    }

    // When an offer shows nothing at all.
    void offers_nothing_data()
    {
        QTest::addColumn<int>("build");
        QTest::addColumn<bool>("forced");
        QTest::newRow("no build") << 0 << true;
        QTest::newRow("installed build") << int(installed()) << true;
        QTest::newRow("skipped build, automatic") << int(installed()) + 100 << false;
        QTest::newRow("older than the skipped one, automatic") << int(installed()) + 50 << false;
    }

    void offers_nothing()
    {
        QFETCH(int, build);
        QFETCH(bool, forced);
        set_skipped(newer);
        modal_answers answers({});
        QVERIFY(!VUpdateAppDialog::offerUpdate(offer(build), forced, nullptr));
        QCoreApplication::processEvents();
        QVERIFY(answers.seen.isEmpty());
    }

    void forced_offer_shows_and_skip_keeps_the_newer_build()
    {
        set_skipped(newer);
        modal_answers answers({QStringLiteral("reject")}); // "Пропустить версию"
        QString current_text;
        answers.set_inspector([&](QWidget* window) {
            if (auto* label = window->findChild<QLabel*>(QStringLiteral("updated")))
                current_text = label->text();
        });
        QVERIFY(!VUpdateAppDialog::offerUpdate(offer(newer - 50), true, nullptr));
        QCOMPARE(answers.seen.size(), 1);
        QCOMPARE(answers.seen.first().class_name, QStringLiteral("VUpdateAppDialog"));
        QCOMPARE(answers.seen.first().title, QStringLiteral("Обновление приложения"));
        QCOMPARE(current_text, QStringLiteral("9.1.0, сборка %1").arg(newer - 50));
        QCOMPARE(skipped(), newer);
    }

    void skip_stores_a_newer_build()
    {
        set_skipped(0);
        modal_answers answers({QStringLiteral("reject")});
        QVERIFY(!VUpdateAppDialog::offerUpdate(offer(newer), false, nullptr));
        QCOMPARE(answers.seen.size(), 1);
        QCOMPARE(skipped(), newer);
    }

    void escape_and_close_are_later_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("escape") << true;
        QTest::newRow("close button") << false;
    }

    void escape_and_close_are_later()
    {
        QFETCH(bool, escape);
        set_skipped(0);
        modal_answers answers({QStringLiteral("close")});
        answers.set_inspector([&](QWidget* window) {
            if (escape)
                QTest::keyClick(window, Qt::Key_Escape);
        });
        QVERIFY(!VUpdateAppDialog::offerUpdate(offer(newer), false, nullptr));
        QCOMPARE(answers.seen.size(), 1);
        QCOMPARE(skipped(), 0);
    }

    void download_fetches_the_installer()
    {
        set_skipped(0);
        modal_answers answers({QStringLiteral("accept"), QStringLiteral("ok")});
        QVERIFY(VUpdateAppDialog::offerUpdate(offer(newer), false, nullptr));
        QCOMPARE(answers.seen.size(), 2);
        QCOMPARE(answers.seen.last().text, QStringLiteral("Не забудьте закрыть приложение перед установкой обновления."));
        QCOMPARE(answers.seen.last().title, QStringLiteral("Проверка обновлений"));
        QCOMPARE(skipped(), 0);
    }

    void check_messages_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("expected");
        QTest::newRow("data") << int(utils::updater::error_type::data)
                              << QStringLiteral("Ошибка данных при проверке обновлений приложения.\n"
                                                "Свяжитесь с технической поддержкой.");
        QTest::newRow("network") << int(utils::updater::error_type::network)
                                 << QStringLiteral("Ошибка сети при проверке обновлений приложения: \"нет связи\".\n"
                                                   "Проверьте подключение к интернету.");
        QTest::newRow("server") << int(utils::updater::error_type::server)
                                << QStringLiteral("Ошибка сервера при проверке обновлений приложения: \"нет связи\".\n"
                                                  "Свяжитесь с технической поддержкой.");
    }

    void check_messages()
    {
        QFETCH(int, error);
        QFETCH(QString, expected);
        modal_answers answers({QStringLiteral("ok")});
        VUpdateAppDialog::showCheckError(nullptr, utils::updater::error_type(error), QStringLiteral("нет связи"));
        QCOMPARE(answers.seen.size(), 1);
        QCOMPARE(answers.seen.first().text, expected);
        QCOMPARE(answers.seen.first().title, QStringLiteral("Проверка обновлений"));
    }

    void up_to_date_message()
    {
        modal_answers answers({QStringLiteral("ok")});
        VUpdateAppDialog::showUpToDate(nullptr);
        QCOMPARE(answers.seen.size(), 1);
        QCOMPARE(answers.seen.first().text, QStringLiteral("У вас установлена последняя версия."));
    }
};

VELUNAR_TEST(update_dialog_test)
#include "test_update_dialog.moc"

// Settings loading at start-up: the three dialogs, and the whole loading against
// settings files in a temporary folder, answered as a user would.
#include "modal_answers.h"

#include "app/startup/load_settings.h"
#include "settings/manager.h"
#include "support/test_support.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QStandardPaths>
#include <QtTest/QtTest>
#include <QtWidgets/QMessageBox>

using namespace startup_test;

namespace {

const QString configuration_title = QStringLiteral("Конфигурация приложения");
const QString backup_title = QStringLiteral("Резервная копия");
const QString too_new_text = QStringLiteral(
    "Приложение не поддерживает текущую версию пользовательских настроек (определена версия 5).\n"
    "Для работы с имеющимися настройками обновите версию приложения до актуальной.");
const QString upgrade_failed_text = QStringLiteral(
    "Возникла ошибка при обновлении файла пользовательских настроек с версии 2 до версии 3, обратитесь в "
    "техническую поддержку. При продолжении загрузки сохранённые данные могут быть повреждены.\n"
    "Продолжить загрузку в любом случае? Отказ прервёт запуск приложения.");

QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson();
}

QJsonObject user_account(const char* login)
{
    return {{"login", login}, {"password", ""}, {"server", "host"}};
}

// A version 2 user file: one element for the server account and its users.
QJsonObject version_2_file(bool with_users)
{
    QJsonObject element{{"account", user_account("anna")}};
    if (with_users)
        element.insert(QStringLiteral("users"), QJsonArray{user_account("anna"), user_account("boris")});
    return {{"accounts", QJsonArray{element}}, {"current", user_account("anna")}, {"version", 2}};
}

int version_of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("version")).toInt(-1);
}

} // namespace

class load_settings_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The upgrade window registers with the program's style registry, which
        // reads the program's settings manager: keep it out of the user's folders.
        QStandardPaths::setTestModeEnabled(true);
    }

    void same_version_asks_nothing()
    {
        modal_answers answers({});
        QCOMPARE(startup::confirm_upgrade(3, 3, QString()), std::make_tuple(true, false));
        QVERIFY(answers.seen.isEmpty());
    }

    void newer_version_refused()
    {
        modal_answers answers({QStringLiteral("ok")});
        QCOMPARE(startup::confirm_upgrade(5, 3, QString()), std::make_tuple(false, false));
        QCOMPARE(answers.seen.size(), 1);
        QCOMPARE(answers.seen[0].title, configuration_title);
        QCOMPARE(answers.seen[0].text, too_new_text);
        QCOMPARE(answers.seen[0].icon, int(QMessageBox::Warning));
        QCOMPARE(answers.seen[0].buttons, int(QMessageBox::Ok));
    }

    // Only the file name of the backup copy is shown.
    void backup_failed_names_the_copy()
    {
        modal_answers answers({QStringLiteral("ok")});
        startup::backup_failed(QStringLiteral("/home/user/.config/Велунар/velunar.user.json.2"));
        QCOMPARE(answers.seen.size(), 1);
        QCOMPARE(answers.seen[0].title, backup_title);
        QCOMPARE(answers.seen[0].text,
                 QStringLiteral("Ошибка создания резервной копии файла \"velunar.user.json\".\nВозможно, что файл "
                                "резервной копии, \"velunar.user.json.2\", уже существует, удалите его и запустите "
                                "приложение ещё раз."));
        QCOMPARE(answers.seen[0].icon, int(QMessageBox::Warning));
        QCOMPARE(answers.seen[0].buttons, int(QMessageBox::Ok));
    }

    void upgrade_failed_asks_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("go_on");
        QTest::newRow("yes") << QStringLiteral("yes") << true;
        QTest::newRow("no") << QStringLiteral("no") << false;
        QTest::newRow("close button") << QStringLiteral("close") << false;
    }

    void upgrade_failed_asks()
    {
        QFETCH(QString, action);
        QFETCH(bool, go_on);
        modal_answers answers({action});
        QCOMPARE(startup::upgrade_failed(2), go_on);
        QCOMPARE(answers.seen.size(), 1);
        QCOMPARE(answers.seen[0].title, configuration_title);
        QCOMPARE(answers.seen[0].text, upgrade_failed_text);
        QCOMPARE(answers.seen[0].icon, int(QMessageBox::Warning));
        QCOMPARE(answers.seen[0].buttons, int(QMessageBox::Yes | QMessageBox::No));
    }

    // The whole loading over an application file and a user file in a temporary folder.
    void load_data()
    {
        QTest::addColumn<QByteArray>("user_file");
        QTest::addColumn<bool>("backup_taken"); // a backup copy of version 2 lies there already
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QStringList>("windows"); // titles, in order
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<int>("version_after");

        const QString upgrade = QStringLiteral("Обновление файла конфигурации");
        const QByteArray v2 = json(version_2_file(true));
        const QByteArray v2_broken = json(version_2_file(false));
        QTest::newRow("current version") << json({{"version", 3}}) << false << QStringList() << QStringList() << true << 3;
        QTest::newRow("older, applied") << v2 << false << QStringList{QStringLiteral("accept")} << QStringList{upgrade}
                                        << true << 3;
        QTest::newRow("older, cancelled") << v2 << false << QStringList{QStringLiteral("reject")} << QStringList{upgrade}
                                          << false << 2;
        QTest::newRow("older, backup taken")
            << v2 << true << QStringList{QStringLiteral("accept"), QStringLiteral("ok")}
            << QStringList{upgrade, backup_title} << false << 2;
        QTest::newRow("older, upgrade fails, go on")
            << v2_broken << false << QStringList{QStringLiteral("accept"), QStringLiteral("yes")}
            << QStringList{upgrade, configuration_title} << true << 2;
        QTest::newRow("older, upgrade fails, stop")
            << v2_broken << false << QStringList{QStringLiteral("accept"), QStringLiteral("no")}
            << QStringList{upgrade, configuration_title} << false << 2;
        QTest::newRow("newer") << json({{"version", 5}}) << false << QStringList{QStringLiteral("ok")}
                               << QStringList{configuration_title} << false << 5;
    }

    void load()
    {
        QFETCH(QByteArray, user_file);
        QFETCH(bool, backup_taken);
        QFETCH(QStringList, actions);
        QFETCH(QStringList, windows);
        QFETCH(bool, loaded);
        QFETCH(int, version_after);

        testsupport::temp_dir dir;
        QVERIFY(dir.write(QStringLiteral("app/velunar.app.json"), json({{"version", 3}})));
        QVERIFY(dir.write(QStringLiteral("config/velunar.user.json"), user_file));
        if (backup_taken)
            QVERIFY(dir.write(QStringLiteral("config/velunar.user.json.2"), "{}"));
        settings::manager::locations where;
        where.app_dir = dir.file(QStringLiteral("app"));
        where.config_dir = dir.file(QStringLiteral("config"));
        where.config_dirs = QStringList{where.config_dir};
        settings::manager manager(where);

        modal_answers answers(actions);
        QCOMPARE(startup::load_settings(manager), loaded);

        QStringList titles;
        for (const modal_record& r : answers.seen)
            titles << r.title;
        QCOMPARE(titles, windows);
        QCOMPARE(version_of(manager.user_file_path()), version_after);
        // The backup copy is made only once the user agreed.
        const bool agreed = actions.value(0) == QLatin1String("accept");
        QCOMPARE(QFile::exists(manager.user_file_path() + QStringLiteral(".2")), agreed || backup_taken);
        if (loaded && version_after == 3 && agreed)
            QCOMPARE(manager.stored_accounts(QString()).size(), 2);
    }
};

VELUNAR_TEST(load_settings_test)
#include "test_load_settings.moc"

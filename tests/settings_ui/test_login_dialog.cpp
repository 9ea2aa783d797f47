#include "api/client.h"
#include "core/logs/journal.h"
#include "core/logs/record.h"
#include "updater/updater.h"
#include "core/utils/app_version.h"
#include "core/utils/desktop.h"
#include "db/servers.h"
#include "settings/manager.h"
#include "settings/server.h"
#include "settings/user_settings.h"
#include "settings_ui/LoginDialog.h"
#include "message_box_answers.h"
#include "support/test_server.h"
#include "support/test_support.h"
#include "widgets/VServerLoadingProgress.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <functional>

namespace {

const QString op_password = QStringLiteral("p&ss w+rd%");
const QString admin_password = QStringLiteral("admin-pass");
const QString wrong_password = QStringLiteral("Wr0ng-Secret");
const QString newbie_password = QStringLiteral("first-pass");
const QString newbie_next = QStringLiteral("second-pass");

settings::manager* settings_manager()
{
    return settings::manager::instance();
}

// Makes the account current with the user's automatic sign-in switch.
void make_current(const settings::account& account, bool autologin)
{
    settings_manager()->set_current_account(account);
    settings::user_settings user = settings_manager()->user_settings();
    user.common.autologin = autologin;
    settings_manager()->set_user_settings(account, user);
}

// The registry's own checks of servers signed in before also reach the server:
// count one path only.
int api_requests(testsupport::test_server& server, const QString& path = QStringLiteral("/api/login"))
{
    int count = 0;
    for (const testsupport::logged_request& r : server.requests())
        count += r.path.compare(path, Qt::CaseInsensitive) == 0 ? 1 : 0;
    return count;
}

// Login-window records newer than the mark, as "level|function|message".
QStringList login_records(qint64 since)
{
    QStringList found;
    for (const logs::record& r : testsupport::journal_records_since(since, int(logs::category::core))) {
        if (r.source == QLatin1String("Login"))
            found << QStringLiteral("%1|%2|%3").arg(logs::level_name(r.level), r.function, r.lines.join(QLatin1Char('\n')));
    }
    return found;
}

struct box_seen {
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
};

template <typename T>
T* child(LoginDialog& dialog, const char* name)
{
    return dialog.findChild<T*>(QString::fromLatin1(name));
}

QLineEdit* edit_of(LoginDialog& dialog, const char* combo)
{
    return child<QComboBox>(dialog, combo)->lineEdit();
}

} // namespace

class login_dialog_test : public QObject
{
    Q_OBJECT

private:
    testsupport::test_server server;
    QList<box_seen> boxes;

    // Runs exec_login; on every tick (10 ms) an open message box is recorded and
    // answered with Ok, and while the dialog shows `step` runs until it answers true.
    // A dialog still open after 20 s is closed (the result is then false).
    bool run(LoginDialog& dialog, bool force_login, const QString& connection, std::function<bool(int tick)> step)
    {
        boxes.clear();
        QTimer poll;
        poll.setInterval(10);
        int tick = 0;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            settingsuitest::answer_message_boxes([this](const QMessageBox& box) {
                boxes << box_seen{box.windowTitle(), box.text(), box.textFormat()};
            });
            if (!dialog.isVisible())
                return;
            ++tick;
            if (step && step(tick))
                step = nullptr;
            if (tick > 2000)
                dialog.done(QDialog::Rejected);
        });
        poll.start();
        return dialog.exec_login(force_login, connection);
    }

    // Closes the dialog once it is idle again (sign-in button enabled and shown).
    static bool close_when_idle(LoginDialog& dialog, int tick)
    {
        auto* button = child<QPushButton>(dialog, "login_btn");
        if (tick < 5 || !button->isEnabled() || !button->isVisible())
            return false;
        dialog.reject();
        return true;
    }

    QString connection(const QString& login, const QString& password) const
    {
        return QStringLiteral("%1:%2@%3").arg(login, password, server.address());
    }

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QApplication::setQuitOnLastWindowClosed(false);
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        // The dialog's first show creates the updater, which checks at once: point it
        // at the test server, never at the service.
        const QString url = server.base_url().toString() + QStringLiteral("/update");
        QJsonObject updates{{QStringLiteral("url"), url}};
        QFile app_file(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("velunar.app.json")));
        QVERIFY(app_file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        app_file.write(QJsonDocument(QJsonObject{{QStringLiteral("version"), 3}, {QStringLiteral("updates"), updates}}).toJson());
        app_file.close();
        QVERIFY(settings_manager()->load({}));
    }

    void init()
    {
        settings_manager()->set_current_account(settings::account());
        QVERIFY(server.clear_requests());
    }

    // The connection option with force-login signs in with no input; the server is
    // stored normalised and the password reaches no record.
    void connection_with_force_login_signs_in()
    {
        const qint64 mark = testsupport::journal_mark();
        const QString given = QStringLiteral("admin:admin-pass@HTTP://%1/").arg(server.host_port());
        LoginDialog dialog;
        QVERIFY(run(dialog, true, given, {}));

        const QStringList records = login_records(mark);
        QVERIFY2(records.contains(QStringLiteral("debug|parse_connection|Successfully parsed as \"admin:hidden@HTTP://%1/\"")
                                      .arg(server.host_port())),
                 qPrintable(records.join(QLatin1Char('\n'))));
        QVERIFY(records.contains(QStringLiteral("info|on_login_btn_clicked|Logging in…")));
        QVERIFY(records.contains(QStringLiteral("info|on_login_btn_clicked|Logged in")));

        const settings::account current = settings_manager()->current_account();
        QCOMPARE(current.server, server.address());
        QCOMPARE(current.login, QStringLiteral("admin"));
        QCOMPARE(current.password(), admin_password);
        bool stored = false;
        for (const settings::account& a : settings_manager()->stored_accounts(server.address()))
            stored = stored || settings::account::same_login(a, current);
        QVERIFY(stored);
        const db::server* main_server = db::servers::instance()->find(QString());
        QVERIFY(main_server);
        QCOMPARE(main_server->api()->getServerAddress(false), server.host_port());
        QCOMPARE(child<VServerLoadingProgress>(dialog, "progress")->text(), QStringLiteral("Завершено"));
    }

    // Without force-login (the run after a sign-out) the connection option only
    // fills the fields: the login window stays for the user.
    void connection_without_force_login_fills_the_fields()
    {
        const QString given = QStringLiteral("admin:admin-pass@%1").arg(server.address());
        LoginDialog dialog;
        QVERIFY(!run(dialog, false, given, [&](int tick) { return close_when_idle(dialog, tick); }));
        QCOMPARE(api_requests(server, QStringLiteral("/api/login")), 0);
        QCOMPARE(edit_of(dialog, "login")->text(), QStringLiteral("admin"));
        QVERIFY(edit_of(dialog, "server")->text().contains(server.address()));
    }

    void malformed_connection_sends_nothing_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("no @") << QStringLiteral("admin=open-sesame");
        QTest::newRow("no : before @") << QStringLiteral("admin@127.0.0.1:1");
    }

    void malformed_connection_sends_nothing()
    {
        QFETCH(QString, value);
        const qint64 mark = testsupport::journal_mark();
        LoginDialog dialog;
        QVERIFY(!run(dialog, true, value, [&](int tick) { return close_when_idle(dialog, tick); }));
        QVERIFY(login_records(mark).contains(
            QStringLiteral("warning|parse_connection|Invalid format for \"%1\": expected \"user:password@host\"").arg(value)));
        QCOMPARE(api_requests(server), 0);
        QVERIFY(edit_of(dialog, "login")->text().isEmpty());
    }

    // Fields that stop the sign-in before anything is sent.
    void incomplete_fields_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty password") << QStringLiteral("admin:@%1") << QStringLiteral("Пожалуйста, укажите пароль");
        QTest::newRow("empty login") << QStringLiteral(":pw@%1") << QStringLiteral("Пожалуйста, укажите имя");
        QTest::newRow("blank server") << QStringLiteral("admin:pw@ / ") << QStringLiteral("Пожалуйста, укажите сервер");
    }

    void incomplete_fields()
    {
        QFETCH(QString, value);
        QFETCH(QString, message);
        LoginDialog dialog;
        const bool signed_in = run(dialog, false, value.arg(server.address()), [&](int tick) {
            // Queued: the message box must not open inside this poll.
            if (tick == 1)
                QMetaObject::invokeMethod(child<QPushButton>(dialog, "login_btn"), "click", Qt::QueuedConnection);
            return tick > 1 && close_when_idle(dialog, tick);
        });
        QVERIFY(!signed_in);
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().title, QStringLiteral("Ошибка"));
        QCOMPARE(boxes.first().text, message);
        QCOMPARE(api_requests(server), 0);
    }

    void refused_password()
    {
        make_current(settings::account(server.address(), QStringLiteral("admin"), admin_password), false);
        const int servers = db::servers::instance()->list().size();
        const qint64 mark = testsupport::journal_mark();
        LoginDialog dialog;
        QVERIFY(!run(dialog, true, connection(QStringLiteral("op"), wrong_password),
                     [&](int tick) { return !boxes.isEmpty() && close_when_idle(dialog, tick); }));
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().title, QStringLiteral("Ошибка"));
        QVERIFY(!boxes.first().text.isEmpty());
        bool logged = false;
        for (const QString& r : login_records(mark))
            logged = logged || r.startsWith(QStringLiteral("error|on_login_btn_clicked|Logging in failed: "));
        QVERIFY(logged);
        QCOMPARE(api_requests(server, QStringLiteral("/api/login")), 1);
        QCOMPARE(db::servers::instance()->list().size(), servers);
        QCOMPARE(settings_manager()->current_account().login, QStringLiteral("admin"));
    }

    void unchecked_save_password_stores_no_password()
    {
        // Saved with its password first; signing in without "Запомнить пароль" empties it.
        make_current(settings::account(server.address(), QStringLiteral("op"), op_password), false);
        LoginDialog dialog;
        QVERIFY(run(dialog, false, QString(), [&](int) {
            child<QCheckBox>(dialog, "save_password")->setChecked(false);
            child<QPushButton>(dialog, "login_btn")->click();
            return true;
        }));
        QCOMPARE(settings_manager()->current_account().login, QStringLiteral("op"));
        QCOMPARE(settings_manager()->current_account().password(), QString());
        for (const settings::account& a : settings_manager()->stored_accounts(server.address())) {
            if (a.login == QLatin1String("op"))
                QCOMPARE(a.password(), QString());
        }
    }

    // The scheme typed stays: https against the plain test server fails, and no
    // request reaches it over http.
    void https_server_keeps_its_scheme()
    {
        LoginDialog dialog;
        const QString given = QStringLiteral("admin:admin-pass@https://%1").arg(server.host_port());
        QVERIFY(!run(dialog, true, given, [&](int tick) { return !boxes.isEmpty() && close_when_idle(dialog, tick); }));
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(edit_of(dialog, "server")->text(), QStringLiteral("https://%1").arg(server.host_port()));
        QCOMPARE(api_requests(server), 0);
    }

    void newbie_changes_the_password_and_signs_in()
    {
        const qint64 mark = testsupport::journal_mark();
        LoginDialog dialog;
        QString title;
        QString mismatch;
        const bool signed_in = run(dialog, true, connection(QStringLiteral("newbie"), newbie_password), [&](int) {
            auto* page_title = child<QLabel>(dialog, "change_title");
            if (!page_title->isVisible())
                return false;
            title = page_title->text();
            child<QLineEdit>(dialog, "change_password")->setText(newbie_next);
            child<QLineEdit>(dialog, "change_password_repeat")->setText(QStringLiteral("other"));
            child<QPushButton>(dialog, "change_btn")->click();
            mismatch = child<QLabel>(dialog, "change_error")->text();
            child<QLineEdit>(dialog, "change_password_repeat")->setText(newbie_next);
            child<QPushButton>(dialog, "change_btn")->click();
            return true;
        });
        QVERIFY(signed_in);
        QCOMPARE(title, QStringLiteral("Смена пароля"));
        QCOMPARE(mismatch, QStringLiteral("Пароли не совпадают"));
        QCOMPARE(api_requests(server, QStringLiteral("/api/setnewpassword")), 1);
        QCOMPARE(api_requests(server, QStringLiteral("/api/login")), 2);
        const QStringList records = login_records(mark);
        QVERIFY(records.contains(QStringLiteral("info|on_login_btn_clicked|Password change required")));
        QVERIFY(records.contains(QStringLiteral("info|on_change_btn_clicked|Password changed")));
        QCOMPARE(settings_manager()->current_account().password(), newbie_next);
        QVERIFY(boxes.isEmpty());
    }

    void refused_change_shows_the_message()
    {
        LoginDialog dialog;
        QString description;
        QString back;
        bool inputs = true;
        QVERIFY(!run(dialog, true, connection(QStringLiteral("fixed"), QStringLiteral("fixed-pass")), [&](int) {
            if (!child<QLabel>(dialog, "change_title")->isVisible())
                return false;
            description = child<QLabel>(dialog, "change_description")->text();
            back = child<QPushButton>(dialog, "change_exit_btn")->text();
            inputs = child<QLineEdit>(dialog, "change_password")->isVisible()
                     || child<QPushButton>(dialog, "change_btn")->isVisible();
            child<QPushButton>(dialog, "change_exit_btn")->click();
            dialog.reject();
            return true;
        }));
        QCOMPARE(description, QStringLiteral("Смена пароля запрещена администратором"));
        QCOMPARE(back, QStringLiteral("Назад"));
        QVERIFY(!inputs);
    }

    // Texts from the server show as they stand: markup in them is no heading or link.
    void server_texts_show_as_plain_text()
    {
        const QString markup = QStringLiteral("<h1>Вход закрыт</h1><a href=\"http://127.0.0.1:9/\">сюда</a>");
        QVERIFY(server.add_rule(testsupport::rule(QStringLiteral("/api/login")).error_code(1, markup).count(1)));
        LoginDialog refused;
        QVERIFY(!run(refused, true, connection(QStringLiteral("op"), wrong_password),
                     [&](int tick) { return !boxes.isEmpty() && close_when_idle(refused, tick); }));
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes.first().text.contains(markup), qPrintable(boxes.first().text));
        QCOMPARE(boxes.first().format, Qt::PlainText);

        LoginDialog dialog;
        Qt::TextFormat description = Qt::AutoText;
        Qt::TextFormat error = Qt::AutoText;
        QVERIFY(!run(dialog, true, connection(QStringLiteral("fixed"), QStringLiteral("fixed-pass")), [&](int) {
            if (!child<QLabel>(dialog, "change_title")->isVisible())
                return false;
            description = child<QLabel>(dialog, "change_description")->textFormat();
            error = child<QLabel>(dialog, "change_error")->textFormat();
            dialog.reject();
            return true;
        }));
        QCOMPARE(description, Qt::PlainText);
        QCOMPARE(error, Qt::PlainText);
    }

    // When the dialog presses the sign-in button by itself on its first show.
    void presses_login_by_itself_data()
    {
        QTest::addColumn<bool>("force_login");
        QTest::addColumn<bool>("autologin");
        QTest::addColumn<QString>("password"); // of the current account "admin"
        QTest::addColumn<bool>("pressed");
        QTest::newRow("forced, complete account") << true << false << admin_password << true;
        QTest::newRow("user's automatic sign-in") << false << true << admin_password << true;
        QTest::newRow("no automatic sign-in") << false << false << admin_password << false;
        QTest::newRow("forced, no saved password") << true << true << QString() << false;
    }

    void presses_login_by_itself()
    {
        QFETCH(bool, force_login);
        QFETCH(bool, autologin);
        QFETCH(QString, password);
        QFETCH(bool, pressed);
        make_current(settings::account(server.address(), QStringLiteral("admin"), password), autologin);
        LoginDialog dialog;
        const bool signed_in = run(dialog, force_login, QString(), [&](int tick) { return close_when_idle(dialog, tick); });
        QCOMPARE(signed_in, pressed);
        QCOMPARE(api_requests(server, QStringLiteral("/api/login")), pressed ? 1 : 0);
        QCOMPARE(edit_of(dialog, "login")->text(), QStringLiteral("admin"));
    }

    // The launcher hands an account over while the dialog is open.
    void autologin_while_open()
    {
        LoginDialog dialog;
        QVERIFY(run(dialog, false, QString(), [&](int) {
            dialog.autologin(settings::account(server.address(), QStringLiteral("admin"), admin_password));
            return true;
        }));
        QCOMPARE(settings_manager()->current_account().login, QStringLiteral("admin"));
        QCOMPARE(settings_manager()->current_account().password(), admin_password);
    }

    // An account handed over during a failing sign-in signs in right after it.
    void autologin_during_a_sign_in()
    {
        QVERIFY(server.add_rule(testsupport::rule(QStringLiteral("/api/login")).delay(3000).count(1)));
        LoginDialog dialog;
        const bool signed_in = run(dialog, true, connection(QStringLiteral("op"), wrong_password), [&](int) {
            if (child<QPushButton>(dialog, "login_btn")->isEnabled())
                return false;
            dialog.autologin(settings::account(server.address(), QStringLiteral("admin"), admin_password));
            return true;
        });
        QVERIFY(signed_in);
        QCOMPARE(api_requests(server, QStringLiteral("/api/login")), 2);
        QCOMPARE(settings_manager()->current_account().login, QStringLiteral("admin"));
    }

    // The stored server list fills the logins and the first one's password.
    void chosen_server_fills_the_logins()
    {
        settings_manager()->add_account(settings::account(QStringLiteral("other.example"), QStringLiteral("zed"),
                                                          QStringLiteral("zed-pw")));
        LoginDialog dialog;
        QStringList logins;
        QString password;
        QVERIFY(!run(dialog, false, QString(), [&](int) {
            edit_of(dialog, "server")->setText(QStringLiteral("other.example"));
            auto* login = child<QComboBox>(dialog, "login");
            for (int i = 0; i < login->count(); ++i)
                logins << login->itemText(i);
            password = child<QLineEdit>(dialog, "password")->text();
            dialog.reject();
            return true;
        }));
        QCOMPARE(logins, QStringList{QStringLiteral("zed")});
        QCOMPARE(password, QStringLiteral("zed-pw"));
    }

    void update_notice_follows_the_check()
    {
        const QByteArray offer = R"({"build": )" + QByteArray::number(utils::app_build() + 1000)
                                 + R"(, "date": "2024-05-01", "version": "9.0.0", )"
                                 R"("download_url": "https://example.test/setup.exe", "changelog": []})";
        QVERIFY(server.add_rule(testsupport::rule(QStringLiteral("/update")).body(offer).count(1)));
        LoginDialog dialog;
        bool shown = false;
        bool hidden = false;
        QVERIFY(!run(dialog, false, QString(), [&](int tick) {
            auto* icon = child<QLabel>(dialog, "update_icon");
            if (tick == 1)
                utils::updater::instance()->check(utils::updater::check_type::automatic, false);
            if (!shown) {
                shown = icon->isVisible();
                if (shown) // the next answer is the default: up to date
                    utils::updater::instance()->check(utils::updater::check_type::automatic, false);
                return false;
            }
            hidden = !icon->isVisible();
            if (!hidden)
                return false;
            dialog.reject();
            return true;
        }));
        QVERIFY(shown);
        QVERIFY(hidden);
    }

    // The reminder page keeps a scheme typed with the server and adds http:// to a
    // bare one.
    void reminder_page_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("opened");
        QTest::newRow("bare") << QStringLiteral("Cams.Example/") << QStringLiteral("http://cams.example/reminder");
        QTest::newRow("http") << QStringLiteral("http://cams.example") << QStringLiteral("http://cams.example/reminder");
        QTest::newRow("https") << QStringLiteral("https://cams.example") << QStringLiteral("https://cams.example/reminder");
    }

    void reminder_page()
    {
        QFETCH(QString, typed);
        QFETCH(QString, opened);
        QStringList urls;
        utils::desktop_calls calls;
        calls.open_url = [&](const QUrl& url) {
            urls << url.toString();
            return true;
        };
        const utils::desktop_calls previous = utils::set_desktop_calls(calls);
        LoginDialog dialog;
        QVERIFY(!run(dialog, false, QString(), [&](int) {
            edit_of(dialog, "server")->setText(typed);
            child<QPushButton>(dialog, "password_reset_btn")->click();
            dialog.reject();
            return true;
        }));
        utils::set_desktop_calls(previous);
        QCOMPARE(urls, QStringList{opened});
    }

    void password_change_only_mode()
    {
        // newbie signed in above with the new password: the change goes through that
        // signed-in server's client.
        const QString session = server.login(QStringLiteral("newbie"), newbie_next);
        QVERIFY(!session.isEmpty());
        api::password_change_context context;
        context.reason = 1;
        context.server_address = server.address();
        context.login = QStringLiteral("newbie");
        context.session_id = session;
        QString changed;
        QString exit_text;
        QTimer poll;
        int ticks = 0;
        connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<LoginDialog*>(window);
                if (!dialog || !dialog->isVisible())
                    continue;
                if (++ticks > 2000) {
                    dialog->done(QDialog::Rejected);
                    return;
                }
                poll.stop();
                exit_text = child<QPushButton>(*dialog, "change_exit_btn")->text();
                child<QLineEdit>(*dialog, "change_password")->setText(QStringLiteral("third-pass"));
                child<QLineEdit>(*dialog, "change_password_repeat")->setText(QStringLiteral("third-pass"));
                QMetaObject::invokeMethod(child<QPushButton>(*dialog, "change_btn"), "click", Qt::QueuedConnection);
            }
        });
        poll.start(10);
        QVERIFY(LoginDialog::run_password_change(context, changed, nullptr));
        QCOMPARE(changed, QStringLiteral("third-pass"));
        QCOMPARE(exit_text, QStringLiteral("Выйти"));
        QVERIFY(!server.login(QStringLiteral("newbie"), QStringLiteral("third-pass")).isEmpty());
    }

    void journal_never_holds_passwords()
    {
        const QList<logs::record> records = logs::journal::instance()->last_records(1000000);
        QVERIFY(!records.isEmpty());
        const QStringList secrets{op_password, admin_password, wrong_password, newbie_password, newbie_next,
                                  QString::fromLatin1(QUrl::toPercentEncoding(op_password))};
        for (const logs::record& r : records) {
            const QString text = logs::record_to_log_text(r, false);
            for (const QString& secret : secrets)
                QVERIFY2(!text.contains(secret), qPrintable(text));
        }
    }

    // A user file that cannot be read is moved aside by the loading, never
    // overwritten; the login window says so once, with the kept copy's path, and the
    // copy holds the file's bytes.
    void user_file_kept_aside_is_told_once()
    {
        const QString path = settings_manager()->user_file_path();
        const QByteArray broken = "{\"version\": 3, \"accounts\": [ written by another run, cut";
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(broken), qint64(broken.size()));
        }
        QVERIFY(settings_manager()->load({}));
        QStringList kept = QDir(QFileInfo(path).absolutePath())
                               .entryList({QFileInfo(path).fileName() + QStringLiteral(".bad-*")}, QDir::Files);
        QCOMPARE(kept.size(), 1);
        const QString kept_path = QFileInfo(path).absoluteDir().filePath(kept.first());
        QFile kept_file(kept_path);
        QVERIFY(kept_file.open(QIODevice::ReadOnly));
        QCOMPARE(kept_file.readAll(), broken);

        {
            LoginDialog dialog;
            run(dialog, false, QString(), [&dialog](int tick) { return close_when_idle(dialog, tick); });
        }
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().title, QStringLiteral("Файл настроек пользователей"));
        QCOMPARE(boxes.first().text,
                 QStringLiteral("Файл настроек пользователей \"%1\" не удалось прочитать, поэтому сохранённые "
                                "пользователи и их настройки не загружены.\n\nФайл не удалён: он сохранён как \"%2\".")
                     .arg(path, kept_path));
        {
            LoginDialog again;
            run(again, false, QString(), [&again](int tick) { return close_when_idle(again, tick); });
        }
        QVERIFY(boxes.isEmpty());
        QVERIFY(QFile::remove(kept_path));
    }
};

VELUNAR_TEST(login_dialog_test)
#include "test_login_dialog.moc"

#include "../app/startup/modal_answers.h"
#include "db/servers.h"
#include "settings/account.h"
#include "settings/manager.h"
#include "settings_ui/UserSettingsWindow.h"
#include "support/test_server.h"
#include "support/test_support.h"
#include "widgets/VAuthLineEdit.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QtTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <optional>

namespace {

const QString box_title = QStringLiteral("Данные пользователя");
const QString login_chars_text =
    QStringLiteral("Логин содержит недопустимые символы.<br>Допускаются:<br><span style='padding-left: 20px; color: "
                   "#00bb77;'>A-Z a-z 0-9 - _</span><br>Проверьте введёное значение.");
const QString password_chars_text =
    QStringLiteral("Пароль содержит недопустимые символы.<br>Не допускаются:<br><span style='padding-left: 20px; color: "
                   "#00bb77;'>Табуляция, пробел, перенос строки</span><br>Проверьте введёное значение.");

VAuthLineEdit* field(QWidget* window, const char* name)
{
    return window->findChild<VAuthLineEdit*>(QString::fromLatin1(name));
}

// The fields as a user types them.
struct typed {
    QString server;
    QString login;
    QString pwd1;
    QString pwd2;
};

// What the checks handed in saw.
struct calls {
    QList<QStringList> duplicate;
    QList<QStringList> test;
    QList<bool> enabled_during_test;
};

// One run of the window: the fields filled when it first shows and, with press_ok, Ok
// pressed from the window's own loop (boxes that Ok opens are then answered by the
// helper's timer); then the actions of modal_answers, one per window shown, the first
// for the window itself.
struct run_result {
    std::optional<settings::account> account;
    QList<startup_test::modal_record> seen;
    QList<bool> enabled_when_shown;
};

run_result run_window(UserSettingsWindow& window, const typed& fields, bool press_ok, QStringList actions,
                      const std::optional<settings::account>& edited = std::nullopt)
{
    run_result result;
    if (press_ok)
        actions.prepend(QStringLiteral("none"));
    startup_test::modal_answers answers(actions);
    bool filled = false;
    answers.set_inspector([&](QWidget* shown) {
        if (shown != &window)
            return;
        result.enabled_when_shown << window.isEnabled();
        if (filled)
            return;
        filled = true;
        if (!edited) {
            field(&window, "server")->setText(fields.server);
            field(&window, "login")->setText(fields.login);
        }
        field(&window, "pwd1")->setText(fields.pwd1);
        field(&window, "pwd2")->setText(fields.pwd2);
        if (press_ok) {
            QTimer::singleShot(0, &window, [&window] {
                window.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            });
        }
    });
    result.account = edited ? window.edit_user(*edited) : window.add_user();
    result.seen = answers.seen;
    return result;
}

} // namespace

class user_settings_window_test : public QObject
{
    Q_OBJECT

private:
    calls seen;

    // Checks that say "exists" / fail with test_error (a null text: the test passes).
    UserSettingsWindow::duplicate_check duplicate_saying(bool exists)
    {
        return [this, exists](const QString& server, const QString& login) {
            seen.duplicate << QStringList{server, login};
            return common::result{!exists, QString()};
        };
    }
    UserSettingsWindow::login_test test_failing_with(const QString& test_error, UserSettingsWindow*& window)
    {
        return [this, test_error, &window](const QString& server, const QString& login, const QString& password) {
            seen.test << QStringList{server, login, password};
            seen.enabled_during_test << (window && window->isEnabled());
            return common::result{test_error.isNull(), test_error};
        };
    }

private slots:
    void init() { seen = calls(); }

    void form()
    {
        UserSettingsWindow window({}, {});
        QCOMPARE(window.objectName(), QStringLiteral("UserSettingsWindow"));
        QCOMPARE(window.size(), QSize(480, 300));
        QCOMPARE(window.minimumSize(), QSize(480, 300));
        QCOMPARE(window.maximumSize(), QSize(480, 300));

        const QList<QPair<const char*, QString>> fields{{"server", QStringLiteral("Сервер")},
                                                        {"login", QStringLiteral("Логин")},
                                                        {"pwd1", QStringLiteral("Пароль")},
                                                        {"pwd2", QStringLiteral("Повтор пароля")}};
        for (const auto& f : fields) {
            QVERIFY(field(&window, f.first));
            QCOMPARE(field(&window, f.first)->accessibleName(), f.second);
            QCOMPARE(window.findChild<QLabel*>(QString::fromLatin1(f.first) + QStringLiteral("_l"))->text(),
                     f.second + QLatin1Char(':'));
        }
        QCOMPARE(field(&window, "server")->echoMode(), QLineEdit::Normal);
        QCOMPARE(field(&window, "pwd1")->echoMode(), QLineEdit::Password);
        QCOMPARE(field(&window, "pwd2")->echoMode(), QLineEdit::Password);
        auto* show_pwd = window.findChild<QCheckBox*>(QStringLiteral("show_pwd"));
        QCOMPARE(show_pwd->text(), QStringLiteral("Показать пароль"));
        QCOMPARE(show_pwd->accessibleName(), QStringLiteral("Показать пароль"));
        auto* buttons = window.findChild<QDialogButtonBox*>(QStringLiteral("buttons"));
        QCOMPARE(buttons->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QVERIFY(window.findChild<QLabel*>(QStringLiteral("message"))->text().isEmpty());

        // Tab order: the widgets that take the tab key, in the focus chain.
        QList<QWidget*> chain;
        QWidget* next = field(&window, "server");
        for (int i = 0; i < 5; ++i) {
            chain << next;
            do
                next = next->nextInFocusChain();
            while (!(next->focusPolicy() & Qt::TabFocus));
        }
        QCOMPARE(chain, (QList<QWidget*>{field(&window, "server"), field(&window, "login"), field(&window, "pwd1"),
                                         field(&window, "pwd2"), show_pwd}));
    }

    void ok_presses_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("pwd1");
        QTest::addColumn<QString>("pwd2");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("test_error"); // null: the login test passes
        QTest::addColumn<QString>("box");        // empty: accepted

        const QString pw = QStringLiteral("pw");
        const QString passes;
        auto row = [&](const char* name, bool edit, const QString& login, const QString& pwd1, const QString& pwd2,
                       bool exists, const QString& test_error, const QString& box) {
            QTest::newRow(name) << edit << login << pwd1 << pwd2 << exists << test_error << box;
        };
        const QString bob = QStringLiteral("bob");
        row("valid", false, bob, pw, pw, false, passes, QString());
        row("no login", false, QString(), pw, pw, false, passes, QStringLiteral("Нужно указать имя пользователя"));
        row("duplicate", false, bob, pw, pw, true, passes, QStringLiteral("Такой пользователь уже существует"));
        row("duplicate never asked when editing", true, bob, pw, pw, true, passes, QString());
        row("blank before the login", false, QStringLiteral(" bob"), pw, pw, false, passes, login_chars_text);
        row("cyrillic login", false, QStringLiteral("боб"), pw, pw, false, passes, login_chars_text);
        row("passwords differ", false, bob, QStringLiteral("p1"), QStringLiteral("p2"), false, passes,
            QStringLiteral("Пароли не совпадают"));
        row("one password empty", false, bob, pw, QString(), false, passes, QStringLiteral("Пароли не совпадают"));
        row("no password", false, bob, QString(), QString(), false, passes,
            QStringLiteral("Необходимо указать пароль"));
        row("tab in the password", false, bob, QStringLiteral("a\tb"), QStringLiteral("a\tb"), false, passes,
            password_chars_text);
        row("space in the password", false, bob, QStringLiteral("a b"), QStringLiteral("a b"), false, passes,
            password_chars_text);
        row("cyrillic password", false, bob, QStringLiteral("пароль"), QStringLiteral("пароль"), false, passes,
            QString());
        row("password that cannot be stored", false, bob, QStringLiteral("Ñ±"), QStringLiteral("Ñ±"), false, passes,
            QStringLiteral("Пароль содержит сочетание символов, которое нельзя сохранить."));
        row("login test fails silently", false, bob, pw, pw, false, QStringLiteral(""),
            QStringLiteral("Ошибка проверки учётной записи"));
        row("login test fails with a reason", false, bob, pw, pw, false, QStringLiteral("x"),
            QStringLiteral("Ошибка проверки учётной записи:\nx"));
        row("login test fails when editing", true, bob, pw, pw, true, QStringLiteral("<b>x</b>"),
            QStringLiteral("Ошибка проверки учётной записи:\n<b>x</b>"));
    }
    void ok_presses()
    {
        QFETCH(bool, edit);
        QFETCH(QString, login);
        QFETCH(QString, pwd1);
        QFETCH(QString, pwd2);
        QFETCH(bool, exists);
        QFETCH(QString, test_error);
        QFETCH(QString, box);

        UserSettingsWindow* shown = nullptr;
        UserSettingsWindow window(duplicate_saying(exists), test_failing_with(test_error, shown));
        shown = &window;
        const typed fields{QStringLiteral(" srv "), login, pwd1, pwd2};
        const settings::account edited(QStringLiteral("srv"), login, QStringLiteral("old"), 1);
        const QStringList actions =
            box.isEmpty() ? QStringList() : QStringList{QStringLiteral("ok"), QStringLiteral("reject")};
        const run_result run =
            run_window(window, fields, true, actions, edit ? std::optional<settings::account>(edited) : std::nullopt);

        if (box.isEmpty()) {
            QVERIFY(run.account.has_value());
            QCOMPARE(run.seen.size(), 1);
            QCOMPARE(run.account->server, QStringLiteral("srv"));
            QCOMPARE(run.account->login, login.trimmed());
            QCOMPARE(run.account->password(), pwd1);
            QCOMPARE(run.account->flag, edit ? 1 : 0);
        } else {
            QVERIFY(!run.account.has_value());
            QCOMPARE(run.seen.size(), 3);
            QCOMPARE(run.seen.at(1).class_name, QStringLiteral("QMessageBox"));
            QCOMPARE(run.seen.at(1).title, box_title);
            QCOMPARE(run.seen.at(1).text, box);
            QCOMPARE(run.seen.at(1).icon, int(QMessageBox::Warning));
            QCOMPARE(run.seen.at(1).buttons, int(QMessageBox::Ok));
            // Open again, usable, with the fields as typed.
            QCOMPARE(run.enabled_when_shown, (QList<bool>{true, true}));
            QCOMPARE(field(&window, "pwd1")->text(), pwd1);
            QCOMPARE(field(&window, "login")->text(), login);
        }

        // The duplicate check sees the server and login trimmed, and never runs when editing.
        if (edit || login.isEmpty())
            QVERIFY(seen.duplicate.isEmpty());
        else
            QCOMPARE(seen.duplicate, (QList<QStringList>{{QStringLiteral("srv"), login.trimmed()}}));
        // The login test runs last, with the window disabled, on the login as typed.
        const bool tested = box.isEmpty() || box.startsWith(QStringLiteral("Ошибка проверки"));
        if (tested) {
            QCOMPARE(seen.test, (QList<QStringList>{{QStringLiteral("srv"), login, pwd1}}));
            QCOMPARE(seen.enabled_during_test, QList<bool>{false});
        } else {
            QVERIFY(seen.test.isEmpty());
        }
    }

    void editing_fixes_server_and_login_and_shows_no_stored_password()
    {
        UserSettingsWindow window({}, {});
        const settings::account stored(QStringLiteral("srv:8080"), QStringLiteral("ivan"), QStringLiteral("stored-pw"), 1);
        startup_test::modal_answers answers({QStringLiteral("none")});
        QString title;
        QStringList texts;
        QList<bool> enabled;
        answers.set_inspector([&](QWidget* shown) {
            title = shown->windowTitle();
            for (const char* name : {"server", "login", "pwd1", "pwd2"}) {
                texts << field(shown, name)->text();
                enabled << field(shown, name)->isEnabled();
            }
            // The user types the new password; Ok.
            field(shown, "pwd1")->setText(QStringLiteral("new-pw"));
            field(shown, "pwd2")->setText(QStringLiteral("new-pw"));
            QMetaObject::invokeMethod(shown, "accept", Qt::QueuedConnection);
        });
        const std::optional<settings::account> changed = window.edit_user(stored);
        QCOMPARE(title, QStringLiteral("Редактирование пользователя"));
        QCOMPARE(texts, (QStringList{QStringLiteral("srv:8080"), QStringLiteral("ivan"), QString(), QString()}));
        QCOMPARE(enabled, (QList<bool>{false, false, true, true}));
        QVERIFY(changed.has_value());
        QCOMPARE(changed->server, stored.server);
        QCOMPARE(changed->login, stored.login);
        QCOMPARE(changed->password(), QStringLiteral("new-pw"));
        QCOMPARE(changed->flag, 1);
    }

    void cancel_and_close_give_nothing_and_check_nothing_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("cancel") << QStringLiteral("reject");
        QTest::newRow("escape") << QStringLiteral("escape");
        QTest::newRow("close") << QStringLiteral("close");
    }
    void cancel_and_close_give_nothing_and_check_nothing()
    {
        QFETCH(QString, action);
        UserSettingsWindow* shown = nullptr;
        UserSettingsWindow window(duplicate_saying(false), test_failing_with(QString(), shown));
        shown = &window;
        const run_result run =
            run_window(window, {QStringLiteral("srv"), QStringLiteral("bob"), QStringLiteral("pw"), QStringLiteral("pw")},
                       false, {action});
        QVERIFY(!run.account.has_value());
        QCOMPARE(run.seen.size(), 1);
        QCOMPARE(run.seen.first().title, QStringLiteral("Добавление пользователя"));
        QVERIFY(seen.duplicate.isEmpty());
        QVERIFY(seen.test.isEmpty());
    }

    void pasted_account_line_fills_every_field_data()
    {
        QTest::addColumn<QString>("into");
        for (const char* name : {"server", "login", "pwd1", "pwd2"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void pasted_account_line_fills_every_field()
    {
        QFETCH(QString, into);
        UserSettingsWindow window({}, {});
        QGuiApplication::clipboard()->setText(QStringLiteral("u:pw@h"));
        field(&window, into.toLatin1().constData())->paste_connection_string();
        QCOMPARE(field(&window, "server")->text(), QStringLiteral("h"));
        QCOMPARE(field(&window, "login")->text(), QStringLiteral("u"));
        QCOMPARE(field(&window, "pwd1")->text(), QStringLiteral("pw"));
        QCOMPARE(field(&window, "pwd2")->text(), QStringLiteral("pw"));
    }

    void show_password_shows_both_fields()
    {
        UserSettingsWindow window({}, {});
        auto* show_pwd = window.findChild<QCheckBox*>(QStringLiteral("show_pwd"));
        show_pwd->setChecked(true);
        QCOMPARE(field(&window, "pwd1")->echoMode(), QLineEdit::Normal);
        QCOMPARE(field(&window, "pwd2")->echoMode(), QLineEdit::Normal);
        show_pwd->setChecked(false);
        QCOMPARE(field(&window, "pwd1")->echoMode(), QLineEdit::Password);
        QCOMPARE(field(&window, "pwd2")->echoMode(), QLineEdit::Password);
    }

    // A user of the test server whose password is Cyrillic: the window's login test
    // passes, and the stored account signs in again after a new manager reads it.
    void cyrillic_password_signs_in_after_it_was_stored()
    {
        const QString password = QStringLiteral("пароль-Ёж");
        testsupport::temp_dir fixture;
        const QJsonObject user{{QStringLiteral("Login"), QStringLiteral("ivanov")},
                               {QStringLiteral("Password"), password},
                               {QStringLiteral("UserID"), 31},
                               {QStringLiteral("Settings"), QJsonObject()}};
        QVERIFY(fixture.write(QStringLiteral("users.json"), QJsonDocument(QJsonArray{user}).toJson()));
        testsupport::test_server server;
        QVERIFY2(server.start(fixture.path()), qPrintable(server.error_text()));

        QString test_error;
        UserSettingsWindow window({}, [&](const QString& address, const QString& login, const QString& typed) {
            const bool ok = db::servers::test_connection(address, login, typed, test_error, 10000);
            return common::result{ok, test_error};
        });
        const run_result run = run_window(window, {server.address(), QStringLiteral("ivanov"), password, password},
                                          true, {QStringLiteral("ok"), QStringLiteral("reject")});
        QVERIFY2(run.account.has_value(), qPrintable(test_error));
        QCOMPARE(run.seen.size(), 1);

        testsupport::temp_dir config;
        settings::manager::locations where;
        where.app_dir = config.path();
        where.config_dir = config.path();
        where.config_dirs = QStringList{config.path()};
        {
            settings::manager writer(where);
            QVERIFY(writer.add_account(*run.account));
        }
        settings::manager reader(where);
        const QList<settings::account> stored = reader.stored_accounts(server.address());
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().password(), password);
        QString error;
        QVERIFY2(db::servers::test_connection(stored.first().server, stored.first().login, stored.first().password(),
                                              error, 10000),
                 qPrintable(error));
    }
};

VELUNAR_TEST(user_settings_window_test)
#include "test_user_settings_window.moc"

// The servers dialog and its server editor against two test-server instances, the
// editor's runs answered by a poller as a user would, its boxes through the runners;
// the setup page in the browser dialog under Xvfb.
#include "api/auth_events.h"
#include "api/client.h"
#include "api/user_info.h"
#include "db/server.h"
#include "db/servers.h"
#include "displays/content_menu.h"
#include "settings/manager.h"
#include "settings/server.h"
#include "settings/structures/content_spec.h"
#include "settings/user_settings.h"
#include "settings_ui/LoginDialog.h"
#include "settings_ui/ServersDialog.h"
#include "settings_ui/VAccountSelectionWidget.h"
#include "settings_ui/VServerEdit.h"
#include "support/qt_output.h"
#include "support/dialog_scope.h"
#include "support/test_server.h"
#include "support/test_support.h"
#include "widgets/VFramelessWindow.h"
#include "widgets/VWebBrowserDialog.h"

#include <QtCore/QMutex>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtTest/QtTest>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <functional>
#include <memory>

namespace {

const QString op_password = QStringLiteral("p&ss w+rd%");
const QString newbie_password = QStringLiteral("first-pass");
const QString newbie_next = QStringLiteral("second-pass");
const int web_timeout_ms = 20000;

const int web_engine_prepared = testsupport::register_before_application(
    [] { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); });


QString journal_text_since(qint64 mark)
{
    QStringList lines;
    for (int category = 0; category < 64; ++category) {
        for (const logs::record& r : testsupport::journal_records_since(mark, category))
            lines << r.lines;
    }
    return lines.join(QLatin1Char('\n'));
}

template<typename T>
T* child(QObject* parent, const char* name)
{
    T* found = parent->findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

// Runs `act` (which enters a modal loop) while `step` is called every 20 ms until
// it returns true; the step acts as the user on what is shown. A step may be called
// again inside a modal loop that its own click opened (a sign-in, a further window):
// it then meets disabled buttons, whose clicks do nothing, or the new window.
template<typename R>
R while_polling(const std::function<R()>& act, const std::function<bool()>& step)
{
    QTimer poll;
    poll.setInterval(20);
    bool done = false;
    bool queued = false;
    // The step runs from a call of its own: a timer does not fire again while its
    // own handler waits in a nested loop.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done || queued)
            return;
        queued = true;
        QMetaObject::invokeMethod(
            &poll,
            [&] {
                queued = false;
                if (!done && step())
                    done = true;
            },
            Qt::QueuedConnection);
    });
    poll.start();
    const R result = act();
    poll.stop();
    return result;
}

struct message {
    QString title;
    QString text;
};

} // namespace

class servers_dialog_test : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::qt_output> qt_lines;

    testsupport::test_server first;
    testsupport::test_server second;
    VFramelessWindow* owner = nullptr;
    QList<message> messages;
    QMessageBox::StandardButton answer = QMessageBox::Ok;
    std::unique_ptr<testsupport::dialog_scope> runners;

    int logins(testsupport::test_server& server)
    {
        int count = 0;
        for (const testsupport::logged_request& r : server.requests()) {
            if (r.path.compare(QStringLiteral("/api/login"), Qt::CaseInsensitive) == 0)
                ++count;
        }
        return count;
    }

    QString host(const testsupport::test_server& server) const { return server.address(); }

    // Fills the editor's inputs that are given (null: left as shown) and presses Save.
    static void fill_and_save(VServerEdit* editor, const QString& name, const QString& address, const QString& login,
                              const QString& password)
    {
        if (!name.isNull())
            child<QLineEdit>(editor, "name")->setText(name);
        if (!address.isNull())
            child<QLineEdit>(editor, "address")->setText(address);
        if (!login.isNull())
            child<QLineEdit>(editor, "login")->setText(login);
        if (!password.isNull())
            child<QLineEdit>(editor, "password")->setText(password);
        child<QDialogButtonBox>(editor, "buttons")->button(QDialogButtonBox::Save)->click();
    }

    static void cancel(VServerEdit* editor)
    {
        child<QDialogButtonBox>(editor, "buttons")->button(QDialogButtonBox::Cancel)->click();
    }

    QString saved_guid_of_row(ServersDialog& dialog, int row)
    {
        return child<QListWidget>(&dialog, "list")->item(row)->data(Qt::UserRole).toString();
    }

    const settings::server* saved_entry(const QString& guid, settings::user_settings& copy)
    {
        copy = settings::manager::instance()->user_settings();
        for (const settings::server& entry : copy.servers) {
            if (entry.guid == guid)
                return &entry;
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QApplication::setQuitOnLastWindowClosed(false);
        qt_lines = std::make_unique<testsupport::qt_output>();
        QVERIFY2(first.start(), qPrintable(first.error_text()));
        QVERIFY2(second.start(), qPrintable(second.error_text()));
        const settings::account main_account(first.address(), QStringLiteral("op"), op_password);
        settings::manager* manager = settings::manager::instance();
        manager->add_account(main_account);
        manager->set_current_account(main_account);
        QString error;
        QVERIFY2(db::servers::instance()->add(QString(), first.address(), QStringLiteral("op"), op_password, error, {},
                                              {}, 5000),
                 qPrintable(error));
        owner = new VFramelessWindow;
        owner->resize(800, 600);
        owner->show();

        widgets::dialog_runners answers;
        answers.message = [this](QWidget*, QMessageBox::Icon, const QString& title, const QString& text,
                                 QMessageBox::StandardButtons, QMessageBox::StandardButton) {
            messages << message{title, text};
            return answer;
        };
        runners = std::make_unique<testsupport::dialog_scope>(answers);
    }

    void cleanupTestCase()
    {
        runners.reset();
        delete owner;
        qt_lines.reset();
    }

    void init()
    {
        messages.clear();
        answer = QMessageBox::Ok;
    }

    // Runs first: only the main server is registered.
    void main_server_only()
    {
        ServersDialog dialog(owner);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Дополнительные серверы"));
        QVERIFY(dialog.minimumSize() == QSize(600, 380));
        auto* list = child<QListWidget>(&dialog, "list");
        QCOMPARE(list->count(), 1);
        // The address with its scheme, and what that means, stay in sight after sign-in.
        QCOMPARE(list->item(0)->text(), QStringLiteral("op (%1)").arg(host(first)));
        QVERIFY(host(first).startsWith(QLatin1String("http://")));
        QCOMPARE(list->item(0)->toolTip(), LoginDialog::scheme_text(QStringLiteral("http")));
        QCOMPARE(list->item(0)->foreground().color(), QColor(QStringLiteral("#0795df")));
        QCOMPARE(list->currentRow(), 0);
        QVERIFY(!child<QPushButton>(&dialog, "delete_btn")->isEnabled());
        QCOMPARE(child<QToolButton>(&dialog, "add_btn")->popupMode(), QToolButton::MenuButtonPopup);
        QCOMPARE(child<QPushButton>(&dialog, "setup_btn")->accessibleName(), QStringLiteral("Настройка сервера"));

        // The main server's entry: the name only, and no sign-in whatever is typed.
        QVERIFY(first.clear_requests());
        bool name_only = false;
        VServerEdit* editor = dialog.serverEditor();
        while_polling<int>(
            [&] {
                dialog.on_edit_btn_clicked();
                return 0;
            },
            [&] {
                if (!editor->isVisible())
                    return false;
                name_only = child<QLineEdit>(editor, "name")->isVisible()
                            && !child<QLineEdit>(editor, "address")->isVisible()
                            && !child<QLineEdit>(editor, "password")->isVisible();
                fill_and_save(editor, QStringLiteral("Главный"), QString(), QString(), QString());
                return true;
            });
        QVERIFY(name_only);
        QCOMPARE(logins(first), 0);
        QCOMPARE(db::servers::instance()->find(QString())->name(), QStringLiteral("Главный"));
        QCOMPARE(list->item(0)->text(), QStringLiteral("Главный (op@%1)").arg(host(first)));
        db::servers::instance()->rename(QString(), QString());
    }

    // The second instance: registered, selected as the new last row; the same
    // address again is refused before any sign-in; a wrong password shows the
    // server's text and keeps the dialog open.
    void add_second_server()
    {
        ServersDialog dialog(owner);
        VServerEdit* editor = dialog.serverEditor();
        QString title;
        bool second_save_sent = false;
        QVERIFY(second.clear_requests());
        // The sign-in lasts long enough for a poll to find it running, however fast
        // the machine is.
        QVERIFY(second.add_rule(testsupport::rule(QStringLiteral("/api/login")).delay(3000).count(1)));
        bool saved = false;
        const bool added = while_polling<bool>(
            [&] {
                dialog.on_add_btn_clicked();
                return db::servers::instance()->list().size() == 2;
            },
            [&] {
                if (!editor->isVisible())
                    return false;
                auto* buttons = child<QDialogButtonBox>(editor, "buttons");
                if (saved) {
                    // Inside the sign-in: a second Save is not delivered.
                    if (!buttons->isEnabled() && !second_save_sent) {
                        second_save_sent = true;
                        emit buttons->accepted();
                    }
                    return false;
                }
                saved = true;
                title = editor->windowTitle();
                fill_and_save(editor, QStringLiteral("Второй"), second.address(), QStringLiteral("op"), op_password);
                return true;
            });
        QVERIFY(added);
        QVERIFY(second_save_sent);
        QCOMPARE(logins(second), 1);
        QCOMPARE(title, QStringLiteral("Добавление сервера"));
        QVERIFY(messages.isEmpty());
        auto* list = child<QListWidget>(&dialog, "list");
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->currentRow(), 1);
        QCOMPARE(list->item(1)->text(), QStringLiteral("Второй (op@%1)").arg(host(second)));
        QVERIFY(child<QPushButton>(&dialog, "delete_btn")->isEnabled());
        settings::user_settings copy;
        const settings::server* entry = saved_entry(saved_guid_of_row(dialog, 1), copy);
        QVERIFY(entry);
        QCOMPARE(entry->name, QStringLiteral("Второй"));
        QCOMPARE(entry->account.login, QStringLiteral("op"));
    }

    void duplicate_and_wrong_password()
    {
        ServersDialog dialog(owner);
        VServerEdit* editor = dialog.serverEditor();
        QVERIFY(first.clear_requests());
        QVERIFY(second.clear_requests());
        // The refusal comes late enough for a demand to arrive while it is awaited.
        QVERIFY(second.add_rule(testsupport::rule(QStringLiteral("/api/login")).count(1).delay(3000)));
        int stage = 0;
        bool stayed_after_duplicate = false;
        bool stayed_after_refusal = false;
        while_polling<int>(
            [&] {
                dialog.on_add_btn_clicked();
                return 0;
            },
            [&] {
                if (!editor->isVisible())
                    return false;
                if (stage == 0) {
                    fill_and_save(editor, QString(), QStringLiteral("http://%1/").arg(second.host_port()),
                                  QStringLiteral("op"), op_password);
                    stayed_after_duplicate = editor->isVisible();
                    stage = 1;
                    return false;
                }
                if (stage == 2) {
                    // Inside the sign-in: a demand raised by another request is ignored.
                    api::password_change_context other;
                    other.reason = 1;
                    other.server_address = second.address();
                    other.login = QStringLiteral("admin");
                    other.session_id = QStringLiteral("other-session");
                    emit api::auth_events::instance()->password_change_required(other);
                    stage = 3;
                    return false;
                }
                if (stage != 1)
                    return false;
                stage = 2;
                fill_and_save(editor, QString(), second.address(), QStringLiteral("admin"),
                              QStringLiteral("wrong"));
                stayed_after_refusal = editor->isVisible();
                cancel(editor);
                return true;
            });
        QVERIFY(stayed_after_duplicate);
        QVERIFY(stayed_after_refusal);
        QCOMPARE(stage, 3);
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages.at(0).title, QStringLiteral("Ошибка"));
        QCOMPARE(messages.at(0).text, QStringLiteral("Сервер уже добавлен"));
        QCOMPARE(messages.at(1).title, QStringLiteral("Ошибка"));
        QVERIFY(!messages.at(1).text.isEmpty());
        QCOMPARE(logins(first), 0);
        QCOMPARE(logins(second), 1);
        QCOMPARE(db::servers::instance()->list().size(), 2);
    }

    // A server that demands a new password: the change page, then the server added
    // with the new password.
    void newbie_changes_the_password()
    {
        ServersDialog dialog(owner);
        VServerEdit* editor = dialog.serverEditor();
        int stage = 0;
        QString change_title;
        const bool added = while_polling<bool>(
            [&] {
                dialog.on_add_btn_clicked();
                return db::servers::instance()->list().size() == 3;
            },
            [&] {
                if (stage == 0) {
                    if (!editor->isVisible())
                        return false;
                    stage = 1;
                    fill_and_save(editor, QString(), second.address(), QStringLiteral("newbie"), newbie_password);
                    return false;
                }
                for (QWidget* window : QApplication::topLevelWidgets()) {
                    auto* page_title = window->findChild<QLabel*>(QStringLiteral("change_title"));
                    if (!page_title || !page_title->isVisible())
                        continue;
                    change_title = page_title->text();
                    child<QLineEdit>(window, "change_password")->setText(newbie_next);
                    child<QLineEdit>(window, "change_password_repeat")->setText(newbie_next);
                    child<QPushButton>(window, "change_btn")->click();
                    return true;
                }
                return false;
            });
        QVERIFY(added);
        QCOMPARE(change_title, QStringLiteral("Смена пароля"));
        QVERIFY(messages.isEmpty());
        const db::server* newbie = db::servers::instance()->list().at(2);
        QCOMPARE(newbie->api()->getLogin(), QStringLiteral("newbie"));
        QCOMPARE(newbie->api()->getPassword(), newbie_next);
        QCOMPARE(child<QListWidget>(&dialog, "list")->currentRow(), 2);
    }

    // A name-only edit renames without a request; a password-only edit signs in
    // once to test and once to register, keeping the ident.
    void edits_of_an_entry()
    {
        ServersDialog dialog(owner);
        VServerEdit* editor = dialog.serverEditor();
        auto* list = child<QListWidget>(&dialog, "list");
        list->setCurrentRow(1);
        const QString ident = saved_guid_of_row(dialog, 1);
        QVERIFY(second.clear_requests());
        QString shown_login;
        QVERIFY(while_polling<bool>(
            [&] {
                dialog.on_edit_btn_clicked();
                return true;
            },
            [&] {
                if (!editor->isVisible())
                    return false;
                shown_login = child<QLineEdit>(editor, "login")->text();
                fill_and_save(editor, QStringLiteral("Переименован"), QString(), QString(), QString());
                return true;
            }));
        QCOMPARE(shown_login, QStringLiteral("op"));
        QCOMPARE(logins(second), 0);
        QCOMPARE(db::servers::instance()->find(ident)->name(), QStringLiteral("Переименован"));
        QCOMPARE(list->currentRow(), 1);
        QCOMPARE(list->item(1)->text(), QStringLiteral("Переименован (op@%1)").arg(host(second)));

        // The saved password differs from the server's: the edit types the right one.
        settings::user_settings copy = settings::manager::instance()->user_settings();
        for (settings::server& entry : copy.servers) {
            if (entry.guid == ident)
                entry.account.set_password(QStringLiteral("old"));
        }
        QVERIFY(settings::manager::instance()->set_user_settings(settings::manager::instance()->current_account(), copy));
        QVERIFY(second.clear_requests());
        const settings::structures::content_spec guarded(QStringLiteral("guard_monitor"), 0, ident);
        QCOMPARE(displays::describe_content(guarded), QStringLiteral("Управление зонами: Переименован"));
        QString shown_password;
        QVERIFY(while_polling<bool>(
            [&] {
                dialog.on_edit_btn_clicked();
                return true;
            },
            [&] {
                if (!editor->isVisible())
                    return false;
                if (shown_password.isNull())
                    shown_password = child<QLineEdit>(editor, "password")->text();
                fill_and_save(editor, QString(), QString(), QString(), op_password);
                return true;
            }));
        QCOMPARE(shown_password, QStringLiteral("old"));
        QCOMPARE(logins(second), 2);
        QVERIFY(messages.isEmpty());
        const db::server* replaced = db::servers::instance()->find(ident);
        QVERIFY(replaced);
        QCOMPARE(replaced->name(), QStringLiteral("Переименован"));
        QCOMPARE(db::servers::instance()->list().at(1), replaced);
        // Contents that name the server by its ident still find it.
        QCOMPARE(displays::describe_content(guarded), QStringLiteral("Управление зонами: Переименован"));
        settings::user_settings after;
        const settings::server* entry = saved_entry(ident, after);
        QVERIFY(entry);
        QCOMPARE(entry->account.password(), op_password);
    }

    // Replacing a server with a refused password changes nothing: the server stays
    // registered and its saved entry keeps guid, name and account.
    void refused_replacement_changes_nothing()
    {
        db::servers* registry = db::servers::instance();
        const QString ident = registry->list().at(1)->ident();
        const db::server* before = registry->find(ident);
        settings::user_settings copy;
        const settings::server saved = *saved_entry(ident, copy);
        QString error;
        QVERIFY(!registry->replace(ident, QStringLiteral("Другое"), second.address(), QStringLiteral("op"),
                                   QStringLiteral("wrong"), error, {}, {}, 5000));
        QVERIFY(!error.isEmpty());
        QCOMPARE(registry->find(ident), before);
        QCOMPARE(registry->list().at(1), before);
        settings::user_settings after_copy;
        const settings::server* after = saved_entry(ident, after_copy);
        QVERIFY(after);
        QCOMPARE(after->name, saved.name);
        QCOMPARE(after->account, saved.account);
    }

    // The rows pair with the saved entries by ident, not by position: an entry that
    // did not connect at start sits before the second server's.
    void edit_takes_the_entry_of_its_own_ident()
    {
        settings::manager* manager = settings::manager::instance();
        settings::user_settings copy = manager->user_settings();
        copy.servers.prepend(settings::server(QStringLiteral("{00000000-0000-0000-0000-000000000001}"),
                                              settings::account(QStringLiteral("10.0.0.1"), QStringLiteral("skipped"),
                                                                QString()),
                                              QStringLiteral("Пропущенный")));
        QVERIFY(manager->set_user_settings(manager->current_account(), copy));
        ServersDialog dialog(owner);
        VServerEdit* editor = dialog.serverEditor();
        child<QListWidget>(&dialog, "list")->setCurrentRow(1);
        QString shown_login;
        while_polling<int>(
            [&] {
                dialog.on_edit_btn_clicked();
                return 0;
            },
            [&] {
                if (!editor->isVisible())
                    return false;
                shown_login = child<QLineEdit>(editor, "login")->text();
                cancel(editor);
                return true;
            });
        QCOMPARE(shown_login, QStringLiteral("op"));
    }

    void delete_asks_first()
    {
        ServersDialog dialog(owner);
        auto* list = child<QListWidget>(&dialog, "list");
        const int count = list->count();
        list->setCurrentRow(count - 1);
        const QString ident = saved_guid_of_row(dialog, count - 1);
        answer = QMessageBox::No;
        dialog.on_delete_btn_clicked();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().title, QStringLiteral("Удаление"));
        QCOMPARE(messages.first().text, QStringLiteral("Удалить сервер %1?").arg(second.host_port()));
        QVERIFY(db::servers::instance()->find(ident));
        answer = QMessageBox::Yes;
        dialog.on_delete_btn_clicked();
        QVERIFY(!db::servers::instance()->find(ident));
        QCOMPARE(list->count(), count - 1);
        QCOMPARE(list->currentRow(), 0);
    }

    // The setup page of the main server (op): the form posted encoded, the journal
    // with the address and without the password.
    void setup_posts_the_encoded_form()
    {
        ServersDialog dialog(owner);
        child<QListWidget>(&dialog, "list")->setCurrentRow(0);
        QVERIFY(first.clear_requests());
        const qint64 mark = testsupport::journal_mark();
        const db::server* main_server = db::servers::instance()->find(QString());
        while_polling<int>(
            [&] {
                dialog.on_setup_btn_clicked();
                return 0;
            },
            [&] {
                auto* browser = dialog.findChild<VWebBrowserDialog*>();
                if (!browser || !browser->isVisible())
                    return false;
                for (const testsupport::logged_request& r : first.requests()) {
                    if (r.method == QStringLiteral("POST") && r.path == QStringLiteral("/login")) {
                        browser->reject();
                        return true;
                    }
                }
                return false;
            });
        QVERIFY(!dialog.findChild<VWebBrowserDialog*>());
        testsupport::logged_request posted;
        for (const testsupport::logged_request& r : first.requests()) {
            if (r.method == QStringLiteral("POST") && r.path == QStringLiteral("/login"))
                posted = r;
        }
        const qint64 seconds = main_server->server_time().toSecsSinceEpoch();
        QCOMPARE(posted.query.size(), 1);
        QVERIFY(qAbs(posted.query.first().second.toLongLong() - seconds) <= 2);
        const QString return_url = main_server->api()->getUserInfo().server_settings_url.isEmpty()
                                       ? main_server->api()->DefaultPortalURL()
                                       : main_server->api()->getUserInfo().server_settings_url;
        QCOMPARE(QString::fromUtf8(posted.body),
                 QStringLiteral("User[Login]=op&User[Password]=p%26ss%20w%2Brd%25&returnUrl=")
                     + QString::fromLatin1(QUrl::toPercentEncoding(return_url)));
        QCOMPARE(posted.value(QStringLiteral("User[Password]")), op_password);
        const QString logged = qt_lines->text() + journal_text_since(mark);
        QVERIFY(logged.contains(QStringLiteral("%1/login?t=").arg(main_server->api()->getServerAddress(true))));
        QVERIFY(!logged.contains(QStringLiteral("p&ss")));
        QVERIFY(!logged.contains(QStringLiteral("p%26ss")));
    }

    // The accounts menu: its search takes the focus; a complete stored account
    // fills the editor, one without a password fills nothing.
    void accounts_menu()
    {
        settings::manager* manager = settings::manager::instance();
        manager->add_account(settings::account(second.address(), QStringLiteral("viewer"), QStringLiteral("viewer-pass")));
        manager->add_account(settings::account(second.address(), QStringLiteral("nopass"), QString()));
        ServersDialog dialog(owner);
        dialog.show();
        VAccountSelectionWidget* selection = dialog.accountSelection();
        QStringList listed;
        for (const settings::account& a : selection->accounts())
            listed << a.to_string();
        QVERIFY2(listed.contains(QStringLiteral("viewer@%1").arg(second.address())), qPrintable(listed.join(',')));

        QMenu* menu = dialog.accountsMenu();
        menu->popup(QPoint(10, 10));
        auto* search = selection->findChild<QLineEdit*>();
        QTRY_VERIFY_WITH_TIMEOUT(search->hasFocus(), testsupport::event_deadline_ms);
        menu->close();

        VServerEdit* editor = dialog.serverEditor();
        QStringList filled;
        for (const QString& login : {QStringLiteral("viewer"), QStringLiteral("nopass")}) {
            settings::account chosen;
            for (const settings::account& a : selection->accounts()) {
                if (a.login == login)
                    chosen = a;
            }
            while_polling<int>(
                [&] {
                    emit selection->account_selected(chosen);
                    return 0;
                },
                [&] {
                    if (!editor->isVisible())
                        return false;
                    filled << child<QLineEdit>(editor, "login")->text() + QLatin1Char('|')
                                  + child<QLineEdit>(editor, "password")->text();
                    cancel(editor);
                    return true;
                });
        }
        QCOMPARE(filled, (QStringList{QStringLiteral("viewer|viewer-pass"), QStringLiteral("|")}));
    }
};

VELUNAR_TEST(servers_dialog_test)
#include "test_servers_dialog.moc"

// The users page over a settings manager of its own: its form, the buttons a selection
// allows, export and import of account text, and adding, changing, removing and
// switching accounts, the account window answered as a user would against the test
// server.
#include "users_page_fixture.h"
#include "../app/startup/modal_answers.h"

#include "core/utils/constants.h"
#include "core/utils/text_format.h"
#include "db/servers.h"
#include "settings/account_text.h"
#include "settings/settings_file.h"
#include "settings/user_settings.h"
#include "settings_ui/account_management.h"
#include "settings_ui/page_ident.h"
#include "support/test_server.h"
#include "widgets/paste_guard.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSortFilterProxyModel>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>
#include <QtCore/QElapsedTimer>
#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QDropEvent>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeView>

#include <memory>

using settings::pages::VSettingsPageUsers;
using namespace userspage;

namespace {

settings::account acc(const QString& login, const QString& server, const QString& password)
{
    return settings::account(server, login, password);
}

// The stored accounts of most cases, made when asked (a password is scrambled with a
// key that static initialisation may not have set up yet).
struct fixture_accounts {
    settings::account a = acc(QStringLiteral("a"), QStringLiteral("Srv"), QStringLiteral("a-pass"));
    settings::account b = acc(QStringLiteral("b"), QStringLiteral("Srv"), QStringLiteral("b-pass"));
    settings::account c = acc(QStringLiteral("c"), QStringLiteral("alpha"), QStringLiteral("c-pass"));
};

const QString op_password = QStringLiteral("op-pass");
const QString cyrillic_password = QStringLiteral("пароль-Ёж");

QString b64(const settings::account& account)
{
    return QString::fromLatin1(account.password_data().toBase64());
}

QByteArray file_bytes(const settings::manager& manager)
{
    QFile file(manager.user_file_path());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// "server(login,login)" per row of the view, in view order.
QStringList tree_of(const VSettingsPageUsers& page)
{
    const QAbstractItemModel* model = list_of(page)->model();
    QStringList rows;
    for (int i = 0; i < model->rowCount(); ++i) {
        const QModelIndex server = model->index(i, 0);
        QStringList logins;
        for (int k = 0; k < model->rowCount(server); ++k)
            logins << model->index(k, 0, server).data().toString();
        rows << QStringLiteral("%1(%2)").arg(server.data().toString(), logins.join(QLatin1Char(',')));
    }
    return rows;
}

QPushButton* button(const VSettingsPageUsers& page, const char* name)
{
    return page.findChild<QPushButton*>(QString::fromLatin1(name));
}

// The account behind a row of the view, as the model holds it.
settings::account row_account(const VSettingsPageUsers& page, const QModelIndex& row)
{
    auto* proxy = qobject_cast<QSortFilterProxyModel*>(list_of(page)->model());
    return model_of(page)->account_at(proxy->mapToSource(row));
}

QString summary_server(const QString& server)
{
    return QStringLiteral("<div style='font-weight: bold; color: #0795df;'>%1</div>:").arg(server);
}

QString summary_login(const QString& login)
{
    return QStringLiteral("<div style='margin-left: 20px;'>%1</div>").arg(login);
}

} // namespace

class users_page_test : public QObject
{
    Q_OBJECT

    testsupport::temp_dir server_data;
    testsupport::test_server server;
    std::unique_ptr<settings_folder> folder;
    std::unique_ptr<VSettingsPageUsers> page;

    // A page over a fresh folder that stores the accounts, the first of them current.
    void open_page(const QList<settings::account>& stored)
    {
        page.reset();
        folder = std::make_unique<settings_folder>();
        QVERIFY(folder->manager->add_accounts(stored));
        if (!stored.isEmpty())
            folder->manager->set_current_account(stored.first());
        page = std::make_unique<VSettingsPageUsers>(nullptr, folder->manager.get());
        page->load(settings::user_settings());
    }

    settings::manager* manager() const { return folder->manager.get(); }

private slots:
    void initTestCase()
    {
        const QJsonArray users{
            QJsonObject{{"Login", "op"}, {"Password", op_password}, {"UserID", 2}, {"Settings", QJsonObject()}},
            QJsonObject{{"Login", "ivanov"}, {"Password", cyrillic_password}, {"UserID", 3}, {"Settings", QJsonObject()}}};
        QVERIFY(server_data.write(QStringLiteral("users.json"), QJsonDocument(users).toJson()));
        QVERIFY2(server.start(server_data.path()), qPrintable(server.error_text()));
    }

    void cleanup()
    {
        page.reset();
        folder.reset();
    }

    void form_and_first_load()
    {
        const fixture_accounts fixed;
        const settings::account &a = fixed.a, &b = fixed.b, &c = fixed.c;
        open_page({a, b, c});
        QCOMPARE(page->objectName(), QStringLiteral("VSettingsPageUsers"));
        QCOMPARE(page->ident(), settings::ui::page_ident::users);
        QCOMPARE(page->log_name(), QStringLiteral("Settings/Users"));
        const QList<QStringList> buttons{
            {"add_btn", "Добавить", "Добавить пользователя"},
            {"login_btn", "Войти", "Войти под пользователем"},
            {"modify_btn", "Изменить", "Изменить пользователя"},
            {"remove_btn", "Удалить", "Удалить пользователя"},
            {"import_btn", "Импорт…", "Импортировать пользователей"},
            {"export_btn", "Экспорт…", "Экспортировать пользователей"},
        };
        auto* controls = page->findChild<QLayout*>(QStringLiteral("control_layout"));
        QCOMPARE(controls->count(), 7);
        for (int i = 0; i < buttons.size(); ++i) {
            QPushButton* shown = button(*page, buttons.at(i).at(0).toLatin1().constData());
            QCOMPARE(controls->indexOf(shown), i < 4 ? i : i + 1);
            QCOMPARE(shown->text(), buttons.at(i).at(1));
            QCOMPARE(shown->accessibleName(), buttons.at(i).at(2));
        }
        QVERIFY(controls->itemAt(4)->spacerItem());
        auto* warning = page->findChild<QLabel*>(QStringLiteral("warning_label"));
        QCOMPARE(warning->text(), QStringLiteral("Внимание: изменение пользователей применяется автоматически"));
        QCOMPARE(warning->property("warning"), QVariant(true));
        QCOMPARE(warning->alignment(), Qt::AlignCenter);

        QTreeView* list = list_of(*page);
        QVERIFY(list->isHeaderHidden());
        QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(list->iconSize(), QSize(24, 24));
        QCOMPARE(list->frameShape(), QFrame::NoFrame);

        // Servers and logins in ascending case-sensitive order; the current account
        // selected under its expanded server, marked with its server.
        QCOMPARE(tree_of(*page), (QStringList{QStringLiteral("Srv(a,b)"), QStringLiteral("alpha(c)")}));
        QCOMPARE(list->selectionModel()->selectedRows(), QModelIndexList{row_of(*page, "Srv", "a")});
        QVERIFY(list->isExpanded(row_of(*page, "Srv")));
        QVERIFY(row_of(*page, "Srv").data(models::settings::account_management::current_role).toBool());
        QVERIFY(!row_of(*page, "alpha").data(models::settings::account_management::current_role).toBool());

        // The account text buttons only with extended debug.
        page->show();
        QVERIFY(!button(*page, "import_btn")->isVisible());
        QVERIFY(!button(*page, "export_btn")->isVisible());
        manager()->set_extended_debug(true);
        QVERIFY(manager()->extended_debug());
        page->hide();
        page->show();
        QVERIFY(button(*page, "import_btn")->isVisible());
        QVERIFY(button(*page, "export_btn")->isVisible());
        manager()->set_extended_debug(false);
        page->hide();
        page->show();
        QVERIFY(!button(*page, "export_btn")->isVisible());
    }

    void buttons_follow_the_selection_data()
    {
        QTest::addColumn<QStringList>("rows"); // "server" or "server/login"
        QTest::addColumn<bool>("login");
        QTest::addColumn<bool>("modify");
        QTest::addColumn<bool>("remove");
        QTest::newRow("none") << QStringList() << false << false << false;
        QTest::newRow("one other account") << QStringList{"Srv/b"} << true << true << true;
        QTest::newRow("two accounts") << QStringList{"Srv/b", "alpha/c"} << false << false << true;
        QTest::newRow("the current account") << QStringList{"Srv/a"} << true << true << false;
        QTest::newRow("its server row") << QStringList{"Srv"} << false << false << false;
        QTest::newRow("another server row") << QStringList{"alpha"} << false << false << true;
        QTest::newRow("another account and the current") << QStringList{"Srv/b", "Srv/a"} << false << false << false;
    }
    void buttons_follow_the_selection()
    {
        const fixture_accounts fixed;
        const settings::account &a = fixed.a, &b = fixed.b, &c = fixed.c;
        QFETCH(QStringList, rows);
        QFETCH(bool, login);
        QFETCH(bool, modify);
        QFETCH(bool, remove);
        open_page({a, b, c});
        list_of(*page)->expandAll();
        QList<QModelIndex> indexes;
        for (const QString& path : rows) {
            const QStringList parts = path.split(QLatin1Char('/'));
            indexes << row_of(*page, parts.at(0), parts.value(1));
            QVERIFY(indexes.last().isValid());
        }
        select_rows(*page, indexes);
        QCOMPARE(button(*page, "login_btn")->isEnabled(), login);
        QCOMPARE(button(*page, "modify_btn")->isEnabled(), modify);
        QCOMPARE(button(*page, "remove_btn")->isEnabled(), remove);
    }

    void export_text()
    {
        const fixture_accounts fixed;
        const settings::account &a = fixed.a, &b = fixed.b, &c = fixed.c;
        open_page({a, b, c});
        list_of(*page)->expandAll();
        list_of(*page)->selectAll();
        QStringList seen;
        QCOMPARE(run_export(*page, &seen),
                 QStringLiteral("# Сервер Srv:\nb64+acc://a:%1@Srv\nb64+acc://b:%2@Srv\n\n"
                                "# Сервер alpha:\nb64+acc://c:%3@alpha")
                     .arg(b64(a), b64(b), b64(c)));
        QCOMPARE(seen, (QStringList{QStringLiteral("Экспорт пользователей"), QStringLiteral("Экспортируемые данные:"),
                                    QString::number(int(QDialogButtonBox::Close))}));

        // A server row and one of its accounts: that account once.
        select_rows(*page, {row_of(*page, "Srv"), row_of(*page, "Srv", "a")});
        QCOMPARE(run_export(*page), QStringLiteral("# Сервер Srv:\nb64+acc://a:%1@Srv\nb64+acc://b:%2@Srv")
                                        .arg(b64(a), b64(b)));
        select_rows(*page, {});
        QCOMPARE(run_export(*page), QString());
    }

    // The page's own export imported again: the stored accounts make the whole import
    // fail (their servers compare ignoring letter case); into a file without them it
    // adds them all.
    void import_of_an_export()
    {
        const fixture_accounts fixed;
        const settings::account &a = fixed.a, &b = fixed.b, &c = fixed.c;
        open_page({a, b, c});
        list_of(*page)->expandAll();
        list_of(*page)->selectAll();
        const QString text = run_export(*page);
        const QByteArray before = file_bytes(*manager());
        {
            boxes asked;
            const qint64 mark = testsupport::journal_mark();
            run_import(*page, text);
            const QString op = QStringLiteral("on_import_btn_clicked");
            QCOMPARE(page_journal_since(mark),
                     (QStringList{
                         QStringLiteral("I %1: Skipped commentary line \"# Сервер Srv:\" while importing accounts").arg(op),
                         QStringLiteral("I %1: Added account \"a@srv\" for import").arg(op),
                         QStringLiteral("I %1: Added account \"b@srv\" for import").arg(op),
                         QStringLiteral("W %1: Bad account format while importing line \"\", skipped").arg(op),
                         QStringLiteral("I %1: Skipped commentary line \"# Сервер alpha:\" while importing accounts").arg(op),
                         QStringLiteral("I %1: Added account \"c@alpha\" for import").arg(op),
                         QStringLiteral("E %1: Failed to import list of 3 users").arg(op),
                     }));
            QCOMPARE(asked.shown, QStringList{QStringLiteral("2 Импорт пользователей|При добавлении одного или "
                                                             "нескольких пользователей произошла ошибка")});
            QCOMPARE(file_bytes(*manager()), before);
            QCOMPARE(tree_of(*page), (QStringList{QStringLiteral("Srv(a,b)"), QStringLiteral("alpha(c)")}));
            QCOMPARE(list_of(*page)->selectionModel()->selectedRows(), QModelIndexList{row_of(*page, "Srv", "a")});
        }
        {
            // The server's accounts alone come back as "srv": still the stored ones.
            select_rows(*page, {row_of(*page, "Srv")});
            const QString srv_text = run_export(*page);
            boxes asked;
            const qint64 mark = testsupport::journal_mark();
            run_import(*page, srv_text);
            QCOMPARE(page_journal_since(mark).last(),
                     QStringLiteral("E on_import_btn_clicked: Failed to import list of 2 users"));
            QCOMPARE(asked.shown.size(), 1);
            QCOMPARE(file_bytes(*manager()), before);
        }

        const settings::account me = acc(QStringLiteral("me"), QStringLiteral("home"), QStringLiteral("x"));
        open_page({me});
        {
            boxes asked;
            const qint64 mark = testsupport::journal_mark();
            run_import(*page, text);
            QCOMPARE(page_journal_since(mark).last(),
                     QStringLiteral("I on_import_btn_clicked: Imported 3 users:\na@srv\nb@srv\nc@alpha"));
            const QString summary = QStringList{summary_server("alpha"), summary_login("c"), summary_server("srv"),
                                                summary_login("a"), summary_login("b")}
                                        .join(QLatin1Char('\n'));
            QCOMPARE(asked.shown,
                     QStringList{QStringLiteral("1 Импорт пользователей|<div>Успешно импортированы:</div><br>") + summary});
            const QList<settings::account> stored = manager()->stored_accounts(QString());
            QCOMPARE(stored.size(), 4);
            QCOMPARE(stored.at(1), acc("a", "srv", "a-pass"));
            QCOMPARE(stored.at(3).password(), QStringLiteral("c-pass"));
            QCOMPARE(tree_of(*page), (QStringList{QStringLiteral("alpha(c)"), QStringLiteral("home(me)"),
                                                  QStringLiteral("srv(a,b)")}));
            QCOMPARE(list_of(*page)->selectionModel()->selectedRows(), QModelIndexList{row_of(*page, "home", "me")});
        }
        // A text without an account line imports nothing, and says so with a warning,
        // not with a success over an empty list.
        for (const QString& nothing : {QString(""), QStringLiteral("# Сервер srv:\nx@y\n\n")}) {
            boxes asked;
            const qint64 mark = testsupport::journal_mark();
            run_import(*page, nothing);
            QCOMPARE(page_journal_since(mark).last(), QStringLiteral("W on_import_btn_clicked: No account to import"));
            QCOMPARE(asked.shown, QStringList{QStringLiteral("2 Импорт пользователей|Ни один пользователь не "
                                                             "импортирован: в тексте нет ни одной строки учётной записи.")});
            QCOMPARE(manager()->stored_accounts(QString()).size(), 4);
        }
        {
            // Cancelled: nothing happens.
            boxes asked;
            const qint64 mark = testsupport::journal_mark();
            run_import(*page, QString());
            QVERIFY(page_journal_since(mark).isEmpty());
            QVERIFY(asked.shown.isEmpty());
        }
    }

    // An import that the user file could not hold, or a text longer than the page
    // reads, is refused at once with a warning that names the bound; the file stays as
    // it was.
    void import_past_the_bounds_data()
    {
        const auto size = [](quint64 bytes) { return utils::size_text(bytes, utils::size_units(), true); };
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("logged");
        QStringList many;
        for (int i = 0; i < 100000; ++i)
            many << QStringLiteral("user%1:password%1@server%2.example").arg(i).arg(i % 7);
        QTest::newRow("accounts past the file's bound")
            << many.join(QLatin1Char('\n'))
            << QStringLiteral("2 Импорт пользователей|Импорт %1 пользователей не выполнен: файл настроек пользователей "
                              "занял бы около SIZEHERE, а его размер не может превышать %2.\nИмпортируйте меньше "
                              "пользователей.")
                   .arg(QLocale().toString(100000), size(quint64(settings::max_settings_file_size)))
            << "E on_import_btn_clicked: Failed to import list of 100000 users: the user settings file would take BYTESHERE "
               "bytes, more than 67108864";
        QTest::newRow("text past the page's bound")
            << QString(VSettingsPageUsers::max_import_text + 1, QLatin1Char('a'))
            << QStringLiteral("2 Импорт пользователей|Текст слишком велик для импорта: %1 символов, а читается не "
                              "больше %2 (%3).\nИмпортируйте пользователей частями.")
                   .arg(QLocale().toString(VSettingsPageUsers::max_import_text + 1),
                        QLocale().toString(VSettingsPageUsers::max_import_text),
                        size(quint64(VSettingsPageUsers::max_import_text)))
            << "E on_import_btn_clicked: The import text of 4194305 characters is refused: at most 4194304 are read";
    }

    void import_past_the_bounds()
    {
        QFETCH(QString, text);
        QFETCH(QString, box);
        QFETCH(QString, logged);
        open_page({acc("me", "home", "x")});
        const QByteArray before = file_bytes(*manager());
        boxes asked;
        const qint64 mark = testsupport::journal_mark();
        run_import(*page, text);
        QCOMPARE(asked.shown.size(), 1);
        // The projected size depends on the default settings: its place is checked by pattern.
        QRegularExpression box_pattern(QRegularExpression::escape(box).replace(QStringLiteral("SIZEHERE"),
                                                                                QStringLiteral("[0-9 ,.\u00a0]+ МБ")));
        QVERIFY2(box_pattern.match(asked.shown.first()).hasMatch(), qPrintable(asked.shown.first()));
        const QString last = page_journal_since(mark).last();
        QRegularExpression logged_pattern(QRegularExpression::escape(logged).replace(QStringLiteral("BYTESHERE"),
                                                                                      QStringLiteral("[0-9]+")));
        QVERIFY2(logged_pattern.match(last).hasMatch(), qPrintable(last));
        QCOMPARE(file_bytes(*manager()), before);
        QCOMPARE(manager()->stored_accounts(QString()).size(), 1);
    }

    // A paste or drop into the import field is measured before the field takes it:
    // past the bound the box says so at once and the field stays as it was; a text
    // within it is pasted.
    void paste_past_the_bound_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("refused");
        QTest::newRow("ctrl+v past the bound") << "ctrl+v" << VSettingsPageUsers::max_import_text + 1 << true;
        QTest::newRow("shift+insert, 20 M") << "shift+insert" << 20 * 1000 * 1000 << true;
        QTest::newRow("drop past the bound") << "drop" << VSettingsPageUsers::max_import_text + 1 << true;
        QTest::newRow("ctrl+v at the bound") << "ctrl+v" << VSettingsPageUsers::max_import_text << false;
    }

    void paste_past_the_bound()
    {
        QFETCH(QString, how);
        QFETCH(int, length);
        QFETCH(bool, refused);
        open_page({acc("me", "home", "x")});
        const QString pasted(length, QLatin1Char('a'));
        QGuiApplication::clipboard()->setText(pasted);
        boxes asked;
        const qint64 mark = testsupport::journal_mark();
        int field_length = -1;
        qint64 paste_ms = -1;
        startup_test::modal_answers answers({QStringLiteral("reject")});
        answers.set_inspector([&](QWidget* window) {
            auto* field = window->findChild<QPlainTextEdit*>();
            if (!field || field_length >= 0)
                return;
            QElapsedTimer took;
            took.start();
            if (how == QLatin1String("drop")) {
                QMimeData data;
                data.setText(pasted);
                QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                // Qt hands a drop only to the target of a drag in progress: the
                // field's guard is given it as the viewport's filter.
                QObject* guard = field->findChild<QObject*>(QStringLiteral("paste_guard"));
                QVERIFY(guard);
                QVERIFY(guard->eventFilter(field->viewport(), &drop));
            } else if (how == QLatin1String("shift+insert")) {
                QTest::keyClick(field, Qt::Key_Insert, Qt::ShiftModifier);
            } else {
                QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
            }
            paste_ms = took.elapsed();
            // A large text goes in by pieces, the dialog's input held back meanwhile.
            auto* guard =
                static_cast<widgets::paste_guard*>(field->findChild<QObject*>(QStringLiteral("paste_guard")));
            QTRY_VERIFY_WITH_TIMEOUT(guard && !guard->inserting(), testsupport::event_deadline_ms);
            field_length = field->toPlainText().size();
        });
        page->findChild<QPushButton*>(QStringLiteral("import_btn"))->click();
        QGuiApplication::clipboard()->clear();
        qInfo("%s of %d characters handled in %lld ms", qPrintable(how), length, paste_ms);
        if (!refused) {
            QCOMPARE(field_length, length);
            QCOMPARE(asked.shown, QStringList());
            return;
        }
        QCOMPARE(field_length, 0);
        QCOMPARE(asked.shown,
                 QStringList{QStringLiteral("2 Импорт пользователей|Текст слишком велик для импорта: %1 символов, а "
                                            "читается не больше %2 (%3).\nИмпортируйте пользователей частями.")
                                 .arg(QLocale().toString(length), QLocale().toString(VSettingsPageUsers::max_import_text),
                                      utils::size_text(quint64(VSettingsPageUsers::max_import_text),
                                                       utils::size_units(), true))});
        QCOMPARE(page_journal_since(mark).last(),
                 QStringLiteral("E on_import_btn_clicked: The import text of %1 characters is refused: at most %2 are "
                                "read")
                     .arg(length)
                     .arg(VSettingsPageUsers::max_import_text));
    }

    // The box after a large import gives the count and the first few names, and
    // stays within a 1280×720 screen; the journal has every name.
    void large_import_box_fits_the_screen()
    {
        open_page({acc("me", "home", "x")});
        constexpr int count = 10000;
        QStringList many;
        for (int i = 0; i < count; ++i)
            many << QStringLiteral("user%1:password%1@server.example").arg(i, 5, 10, QLatin1Char('0'));
        boxes asked;
        const qint64 mark = testsupport::journal_mark();
        run_import(*page, many.join(QLatin1Char('\n')));
        QCOMPARE(asked.shown.size(), 1);
        const QString shown = asked.shown.first();
        QVERIFY2(shown.startsWith(QStringLiteral("1 Импорт пользователей|<div>Успешно импортированы пользователи: ")
                                  + QLocale().toString(count) + QStringLiteral(". Первые из них:</div><br>")),
                 qPrintable(shown.left(300)));
        QCOMPARE(shown.count(QStringLiteral("margin-left: 20px;")), VSettingsPageUsers::import_names_shown);
        QVERIFY(shown.contains(summary_login(QStringLiteral("user00000"))));
        QVERIFY(!shown.contains(summary_login(QStringLiteral("user00010"))));
        QVERIFY(shown.endsWith(QStringLiteral("<br><div>…и ещё ")
                               + QLocale().toString(count - VSettingsPageUsers::import_names_shown)
                               + QStringLiteral(". Полный список — в журнале приложения.</div>")));
        const QStringList journal = page_journal_since(mark);
        QVERIFY(journal.last().startsWith(QStringLiteral("I on_import_btn_clicked: Imported 10000 users:\nuser00000@")));
        QCOMPARE(journal.last().count(QLatin1Char('\n')), count);
        QMessageBox box(QMessageBox::Information, QStringLiteral("Импорт пользователей"),
                        shown.section(QLatin1Char('|'), 1));
        const QSize hint = box.sizeHint();
        QVERIFY2(hint.width() <= 1280 && hint.height() <= 720,
                 qPrintable(QStringLiteral("%1x%2").arg(hint.width()).arg(hint.height())));
    }

    // A long import runs away from the GUI thread behind the page's progress, which
    // can cancel it: nothing is then added.
    void import_shows_progress_and_cancels()
    {
        open_page({acc("me", "home", "x")});
        const QByteArray before = file_bytes(*manager());
        QStringList many;
        for (int i = 0; i < 100000; ++i)
            many << QStringLiteral("user%1:password%1@server%2.example").arg(i).arg(i % 7);
        auto* progress = page->findChild<QWidget*>(QStringLiteral("import_progress"));
        QVERIFY(progress);
        QVERIFY(!progress->isVisible() || !page->isVisible());
        int ticks_while_shown = 0;
        QTimer watch;
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, progress, [&] {
            if (!progress->isVisibleTo(page.get()))
                return;
            if (++ticks_while_shown == 2) {
                auto* cancel = progress->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel);
                cancel->click();
            }
        });
        watch.start();
        boxes asked;
        const qint64 mark = testsupport::journal_mark();
        run_import(*page, many.join(QLatin1Char('\n')));
        watch.stop();
        QVERIFY(ticks_while_shown >= 2);
        QCOMPARE(page_journal_since(mark).last(), QStringLiteral("I on_import_btn_clicked: Import cancelled"));
        QVERIFY(asked.shown.isEmpty());
        QVERIFY(!progress->isVisibleTo(page.get()));
        QCOMPARE(file_bytes(*manager()), before);
    }

    // What the export writes comes back exactly: a server with a scheme and a port, a
    // password whose base64 holds "/". Plain lines: duplicates by login and server
    // (letter case aside), malformed lines skipped, passwords never in the journal.
    void import_lines()
    {
        const settings::account odd(QStringLiteral("https://cam.example:8443"), QStringLiteral("ivan"),
                                    QByteArray("\xff\xff\xfe\x10", 4));
        QVERIFY(b64(odd).contains(QLatin1Char('/')));
        const settings::account me = acc(QStringLiteral("me"), QStringLiteral("home"), QStringLiteral("x"));
        open_page({me, odd});
        select_rows(*page, {row_of(*page, "https://cam.example:8443")});
        const QString text = run_export(*page);

        open_page({me});
        boxes asked;
        run_import(*page, text);
        QCOMPARE(manager()->stored_accounts(odd.server), QList<settings::account>{odd});

        const qint64 mark = testsupport::journal_mark();
        run_import(*page, QStringLiteral("k:pw@h\nk:other@H\r\nK:pw@h\nx@y\n  v:secret@  "));
        const QString op = QStringLiteral("on_import_btn_clicked");
        QCOMPARE(page_journal_since(mark),
                 (QStringList{
                     QStringLiteral("I %1: Added account \"k@h\" for import").arg(op),
                     QStringLiteral("W %1: Skipping duplicate account \"k@H\" while importing").arg(op),
                     QStringLiteral("I %1: Added account \"K@h\" for import").arg(op),
                     QStringLiteral("W %1: Bad account format while importing line \"x@y\", skipped").arg(op),
                     QStringLiteral("W %1: Bad account format while importing line \"v:hidden@\", skipped").arg(op),
                     QStringLiteral("I %1: Imported 2 users:\nk@h\nK@h").arg(op),
                 }));
        QCOMPARE(manager()->stored_accounts(QStringLiteral("h")),
                 (QList<settings::account>{acc("k", "h", "pw"), acc("K", "h", "pw")}));
    }

    void login_asks_to_switch_to_the_account()
    {
        const fixture_accounts fixed;
        const settings::account &a = fixed.a, &b = fixed.b, &c = fixed.c;
        open_page({a, b, c});
        QSignalSpy asked(page.get(), &settings::VSettingsPage::page_action);
        select_rows(*page, {row_of(*page, "Srv", "b")});
        button(*page, "login_btn")->click();
        QCOMPARE(asked.count(), 1);
        QCOMPARE(asked.first().at(0).value<settings::ui::page_actions>(), settings::ui::page_actions::change_account);
        QCOMPARE(asked.first().at(1).value<QVariant>().value<settings::account>(), b);
    }

    void removing()
    {
        const fixture_accounts fixed;
        const settings::account &a = fixed.a, &b = fixed.b, &c = fixed.c;
        open_page({a, b, c});
        select_rows(*page, {row_of(*page, "alpha")});
        {
            boxes asked;
            asked.answer = QMessageBox::No;
            button(*page, "remove_btn")->click();
            QCOMPARE(asked.shown,
                     QStringList{QStringLiteral("4 Подтвердите удаление|<div>Следующие пользователи будут удалены:</div>"
                                                "<br>")
                                 + summary_server("alpha") + QLatin1Char('\n') + summary_login("c")});
            QCOMPARE(manager()->stored_accounts(QString()).size(), 3);
        }
        {
            boxes asked;
            button(*page, "remove_btn")->click();
            QCOMPARE(asked.shown.size(), 1);
            QCOMPARE(manager()->stored_accounts(QString()), (QList<settings::account>{a, b}));
            QCOMPARE(tree_of(*page), QStringList{QStringLiteral("Srv(a,b)")});
        }
        {
            // Gone from the file behind the page's back.
            QVERIFY(manager()->remove_account(b));
            boxes asked;
            const qint64 mark = testsupport::journal_mark();
            select_rows(*page, {row_of(*page, "Srv", "b")});
            button(*page, "remove_btn")->click();
            QCOMPARE(page_journal_since(mark),
                     QStringList{QStringLiteral("E on_remove_btn_clicked: Failed to delete account b@Srv")});
            QCOMPARE(asked.shown.size(), 2);
            QCOMPARE(asked.shown.last(), QStringLiteral("2 Удаление данных|При удалении пользователей возникла ошибка"));
        }
    }

    // Added as "HTTP://..." beside an account stored under "http://...", the account
    // shows under that row and can be changed and removed there.
    void server_typed_in_other_letters()
    {
        const QString stored_server = QStringLiteral("http://%1").arg(server.host_port());
        const QString typed_server = QStringLiteral("HTTP://%1").arg(server.host_port());
        const settings::account me = acc(QStringLiteral("me"), QStringLiteral("home"), QStringLiteral("x"));
        open_page({me, acc(QStringLiteral("b"), stored_server, QStringLiteral("b-pass"))});
        boxes asked;
        const qint64 mark = testsupport::journal_mark();

        QVERIFY(run_account_window(*page, "add_btn", {typed_server, QStringLiteral("op"), op_password}).isEmpty());
        // One server whatever the letter case of its scheme: both accounts are its.
        QCOMPARE(manager()->stored_accounts(typed_server),
                 (QList<settings::account>{acc("b", stored_server, "b-pass"), acc("op", typed_server, op_password)}));
        QCOMPARE(tree_of(*page), (QStringList{QStringLiteral("home(me)"), QStringLiteral("%1(b,op)").arg(stored_server)}));

        list_of(*page)->expandAll();
        select_rows(*page, {row_of(*page, stored_server, "op")});
        QVERIFY(run_account_window(*page, "modify_btn", {QString(), QString(), op_password}).isEmpty());
        select_rows(*page, {row_of(*page, stored_server, "op")});
        button(*page, "remove_btn")->click();
        QCOMPARE(manager()->stored_accounts(typed_server), (QList<settings::account>{acc("b", stored_server, "b-pass")}));
        QCOMPARE(tree_of(*page), (QStringList{QStringLiteral("home(me)"), QStringLiteral("%1(b)").arg(stored_server)}));
        QCOMPARE(asked.shown.size(), 1); // the question only
        QVERIFY(page_journal_since(mark).isEmpty());
    }

    // A Cyrillic password: the login test passes, and a manager that reads the file
    // again gives the password as typed.
    void cyrillic_password_is_stored_readably()
    {
        const settings::account me = acc(QStringLiteral("me"), QStringLiteral("home"), QStringLiteral("x"));
        open_page({me});
        QVERIFY(run_account_window(*page, "add_btn", {server.address(), QStringLiteral("ivanov"), cyrillic_password})
                    .isEmpty());
        const QList<settings::account> stored = folder->reopen()->stored_accounts(server.address());
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().password(), cyrillic_password);
        list_of(*page)->expandAll();
        QCOMPARE(row_account(*page, row_of(*page, server.address(), "ivanov")).password(), cyrillic_password);
    }

    void failed_login_test_stores_nothing_data()
    {
        QTest::addColumn<bool>("dead_port");
        QTest::newRow("wrong password") << false;
        QTest::newRow("dead port") << true;
    }
    void failed_login_test_stores_nothing()
    {
        QFETCH(bool, dead_port);
        const QString address =
            dead_port ? QStringLiteral("http://127.0.0.1:%1").arg(testsupport::closed_port()) : server.address();
        QString reason = QStringLiteral("Ошибка подключения");
        if (!dead_port)
            QVERIFY(!db::servers::test_connection(address, QStringLiteral("op"), QStringLiteral("wrong"), reason, 5000));
        QVERIFY(!reason.isEmpty());

        const settings::account me = acc(QStringLiteral("me"), QStringLiteral("home"), QStringLiteral("x"));
        open_page({me});
        const QByteArray before = file_bytes(*manager());
        const QStringList shown = run_account_window(*page, "add_btn", {address, QStringLiteral("op"), QStringLiteral("wrong")});
        QCOMPARE(shown, QStringList{QStringLiteral("Данные пользователя|Ошибка проверки учётной записи:\n") + reason});
        QCOMPARE(file_bytes(*manager()), before);
        QCOMPARE(tree_of(*page), QStringList{QStringLiteral("home(me)")});
    }

    // A new password for the current account: the file and the row change at once,
    // and the window's save (the current settings stored again) keeps it.
    void new_password_of_the_current_account()
    {
        const fixture_accounts fixed;
        const settings::account& b = fixed.b;
        const settings::account current = acc(QStringLiteral("op"), server.address(), QStringLiteral("stale"));
        open_page({current, b});
        QCOMPARE(list_of(*page)->selectionModel()->selectedRows(), QModelIndexList{row_of(*page, server.address(), "op")});
        QVERIFY(run_account_window(*page, "modify_btn", {QString(), QString(), op_password}).isEmpty());

        const settings::account changed = acc(QStringLiteral("op"), server.address(), op_password);
        QCOMPARE(manager()->stored_accounts(server.address()), QList<settings::account>{changed});
        QCOMPARE(row_account(*page, row_of(*page, server.address(), "op")), changed);

        QVERIFY(manager()->set_user_settings(manager()->current_account(), manager()->user_settings()));
        QCOMPARE(folder->reopen()->stored_accounts(server.address()), QList<settings::account>{changed});
    }

    void summary_and_duplicate_check()
    {
        const fixture_accounts fixed;
        const settings::account &a = fixed.a, &b = fixed.b, &c = fixed.c;
        QCOMPARE(VSettingsPageUsers::accounts_summary_html({c, b, a, acc("B", "Srv", "x")}),
                 QStringList({summary_server("Srv"), summary_login("B"), summary_login("a"), summary_login("b"),
                              summary_server("alpha"), summary_login("c")})
                     .join(QLatin1Char('\n')));
        open_page({a, b, c});
        QVERIFY(!page->is_new_account(QStringLiteral("SRV"), QStringLiteral("B")).success);
        QVERIFY(page->is_new_account(QStringLiteral("Srv"), QStringLiteral("d")).success);
        QVERIFY(page->is_new_account(QStringLiteral("Srv"), QStringLiteral("d")).message.isEmpty());
    }
};

VELUNAR_TEST(users_page_test)
#include "test_settings_page_users.moc"

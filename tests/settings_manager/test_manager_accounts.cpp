// The stored accounts of the user settings file.
#include "manager_fixture.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

using namespace manager_test;
using settings::account;

namespace {

account make(const char* login, const char* server, const char* password = "pw")
{
    return account(QString::fromLatin1(server), QString::fromLatin1(login), QString::fromLatin1(password));
}

QList<account> file_accounts(const QString& path)
{
    QList<account> result;
    for (const QJsonValue& v : read_object(path).value("accounts").toArray())
        result << account(v.toObject().value("account").toObject());
    return result;
}

} // namespace

class manager_accounts_test : public QObject
{
    Q_OBJECT

private slots:
    void listing()
    {
        folders f;
        QJsonObject file = user_file_of({make("ann", "s1"), make("ben", "s2"), make("cat", "s1"), make("ann", "s1"),
                                         make("", "s3"), make("Ann", "s1")});
        QJsonArray elements = file.value("accounts").toArray();
        elements.insert(1, QJsonValue(7));
        file["accounts"] = elements;
        QDir().mkpath(f.config_dir());
        QVERIFY(write_object(f.user_file(), file));
        auto m = f.make();

        QCOMPARE(m->stored_accounts(QString()),
                 (QList<account>{make("ann", "s1"), make("ben", "s2"), make("cat", "s1"), make("Ann", "s1")}));
        QCOMPARE(m->stored_accounts("s1"), (QList<account>{make("ann", "s1"), make("cat", "s1"), make("Ann", "s1")}));
        QVERIFY(m->stored_accounts("S1").isEmpty());
        QCOMPARE(m->stored_servers(), (QStringList{"s1", "s2"}));
    }

    // The list is kept between calls, and follows every change of the file: the
    // manager's own writes, another manager's, and a file put in its place by another
    // program.
    void listing_follows_the_file()
    {
        folders f;
        QDir().mkpath(f.config_dir());
        QVERIFY(write_object(f.user_file(), user_file_of({make("ann", "s1"), make("ben", "s2")})));
        auto m = f.loaded();
        QCOMPARE(m->stored_accounts(QString()), (QList<account>{make("ann", "s1"), make("ben", "s2")}));
        QCOMPARE(m->stored_accounts(QString()), (QList<account>{make("ann", "s1"), make("ben", "s2")}));

        QVERIFY(m->add_account(make("cat", "s1")));
        QCOMPARE(m->stored_accounts(QStringLiteral("s1")), (QList<account>{make("ann", "s1"), make("cat", "s1")}));

        auto other = f.loaded();
        QVERIFY(other->remove_account(make("ann", "s1")));
        QCOMPARE(m->stored_accounts(QString()), (QList<account>{make("ben", "s2"), make("cat", "s1")}));
        QCOMPARE(m->stored_servers(), (QStringList{"s2", "s1"}));

        QVERIFY(write_object(f.user_file(), user_file_of({make("dan", "s2"), make("eve", "s1")})));
        QCOMPARE(m->stored_accounts(QString()), (QList<account>{make("dan", "s2"), make("eve", "s1")}));

        QVERIFY(QFile::remove(f.user_file()));
        QVERIFY(m->stored_accounts(QString()).isEmpty());
    }

    void adding()
    {
        folders f;
        auto m = f.make();
        m->set_current_account(make("me", "home"));
        QVERIFY(QFile::remove(f.user_file()));

        // Two of the same account: refused before the file is looked at.
        QVERIFY(!m->add_accounts({make("ann", "s1"), make("ann", "s1", "other")}));
        QVERIFY(!QFileInfo::exists(f.user_file()));

        // A missing file: a new one with the accounts and the top level from memory.
        const account ann = make("ann", "s1", "secret");
        QVERIFY(m->add_accounts({ann, make("ben", "s1")}));
        const QJsonObject written = read_object(f.user_file());
        QCOMPARE(written.value("version").toInt(), 3);
        QCOMPARE(written.value("current").toObject(), make("me", "home").write());
        QCOMPARE(written.value("identity").toString(), QString());
        QCOMPARE(file_accounts(f.user_file()), (QList<account>{ann, make("ben", "s1")}));
        QCOMPARE(file_accounts(f.user_file()).first().password_data(), ann.password_data());
        settings::user_settings defaults;
        defaults.account = ann;
        QCOMPARE(written.value("accounts").toArray().at(0).toObject(), defaults.write());

        // All or nothing: one stored account refuses the whole list.
        const QByteArray bytes = read_bytes(f.user_file());
        QVERIFY(!m->add_accounts({make("cat", "s2"), make("ann", "s1", "new")}));
        QVERIFY(!m->add_account(make("ben", "s1")));
        QCOMPARE(read_bytes(f.user_file()), bytes);
        // The same login elsewhere, or in other letters, is another account.
        QVERIFY(m->add_account(make("ann", "s2")));
        QVERIFY(m->add_account(make("Ann", "s1")));
        QCOMPARE(file_accounts(f.user_file()).size(), 4);
    }

    void removing()
    {
        folders f;
        QDir().mkpath(f.config_dir());
        QVERIFY(write_object(f.user_file(), user_file_of({make("me", "home"), make("ann", "s1"), make("ann", "s1", "x")})));
        auto m = f.loaded();

        const QByteArray bytes = read_bytes(f.user_file());
        QVERIFY(!m->remove_account(make("ann", "s2")));
        QVERIFY(!m->remove_account(make("Ann", "s1")));
        QCOMPARE(read_bytes(f.user_file()), bytes);

        QVERIFY(m->remove_account(make("ann", "s1", "any password")));
        QCOMPARE(file_accounts(f.user_file()), (QList<account>{make("me", "home"), make("ann", "s1", "x")}));

        // The current account's element goes, the current account stays; the next
        // write gives it an element again.
        QVERIFY(m->remove_account(make("me", "home")));
        QCOMPARE(m->current_account(), make("me", "home"));
        QCOMPARE(file_accounts(f.user_file()), (QList<account>{make("ann", "s1", "x")}));
        m->set_selected_view({sidenav_tags::node_tag::common_views_element, 3});
        QCOMPARE(file_accounts(f.user_file()), (QList<account>{make("ann", "s1", "x"), make("me", "home")}));
    }

    void modifying_changes_only_the_account_of_that_server()
    {
        folders f;
        QDir().mkpath(f.config_dir());
        QVERIFY(write_object(f.user_file(),
                             user_file_of({make("me", "home"), make("bob", "A", "a-old"), make("Bob", "B", "b-old"),
                                           make("bob", "B", "b-second")})));
        auto m = f.loaded();

        QVERIFY(m->modify_account(make("BOB", "B", "b-new")));
        const QList<account> stored = file_accounts(f.user_file());
        QCOMPARE(stored.at(1), make("bob", "A", "a-old"));
        // Login and server stay as stored; the password is the new one.
        QCOMPARE(stored.at(2).login, QString("Bob"));
        QCOMPARE(stored.at(2).password(), QString("b-new"));
        QCOMPARE(stored.at(3), make("bob", "B", "b-second"));

        const QByteArray bytes = read_bytes(f.user_file());
        QVERIFY(!m->modify_account(make("bob", "C", "c")));
        QVERIFY(!m->modify_account(make("bobby", "A", "c")));
        QCOMPARE(read_bytes(f.user_file()), bytes);
    }

    // A server text names one server whatever its letter case: adding, removing and
    // changing find "a@Srv" under "a@SRV"; logins compare as before and the file keeps
    // every text as written.
    void servers_match_ignoring_letter_case()
    {
        folders f;
        QDir().mkpath(f.config_dir());
        QVERIFY(write_object(f.user_file(),
                             user_file_of({make("me", "home"), make("a", "Srv", "a-old"), make("b", "Srv")})));
        auto m = f.loaded();

        const QByteArray bytes = read_bytes(f.user_file());
        QVERIFY(!m->add_account(make("a", "srv")));
        QVERIFY(!m->add_accounts({make("c", "x"), make("c", "X")}));
        QVERIFY(!m->remove_account(make("B", "srv")));
        QCOMPARE(read_bytes(f.user_file()), bytes);

        QVERIFY(m->add_account(make("A", "srv")));
        QVERIFY(m->modify_account(make("a", "SRV", "a-new")));
        QVERIFY(m->remove_account(make("b", "sRv")));
        QCOMPARE(file_accounts(f.user_file()),
                 (QList<account>{make("me", "home"), make("a", "Srv", "a-new"), make("A", "srv")}));
        QCOMPARE(m->stored_accounts("Srv"), QList<account>{make("a", "Srv", "a-new")});
    }

    // A new password of the current account survives the later writes of the user
    // file (a save of the settings window, any other change); it changes quietly.
    void modifying_the_current_account_keeps_its_new_password()
    {
        folders f;
        QDir().mkpath(f.config_dir());
        QVERIFY(write_object(f.user_file(), user_file_of({make("me", "Home", "old"), make("ann", "s1")})));
        auto m = f.loaded();
        QSignalSpy notices(m.get(), &settings::manager::changed);

        QVERIFY(m->modify_account(make("ME", "Home", "new")));
        QCoreApplication::processEvents();
        QCOMPARE(notices.count(), 0);
        QCOMPARE(m->current_account(), make("me", "Home", "new"));
        QCOMPARE(m->user_settings().account, make("me", "Home", "new"));

        // The settings window's save stores the current settings again.
        QVERIFY(m->set_user_settings(m->current_account(), m->user_settings()));
        m->set_selected_view({sidenav_tags::node_tag::common_views_element, 3});
        QCOMPARE(file_accounts(f.user_file()), (QList<account>{make("me", "Home", "new"), make("ann", "s1")}));
        QCOMPARE(account(read_object(f.user_file()).value("current").toObject()), make("me", "Home", "new"));

        // Another account's password leaves the current one alone.
        QVERIFY(m->modify_account(make("ann", "s1", "x")));
        QCOMPARE(m->current_account().password(), QString("new"));
        // A refused change leaves the memory as it was.
        QJsonObject later = read_object(f.user_file());
        later["version"] = 4;
        QVERIFY(write_object(f.user_file(), later));
        QVERIFY(!m->modify_account(make("me", "Home", "refused")));
        QCOMPARE(m->current_account().password(), QString("new"));
        QCOMPARE(m->user_settings().account.password(), QString("new"));
    }

    void edits()
    {
        folders f;
        auto m = f.make();
        QVERIFY(!m->edit_accounts([](QJsonArray&) { return false; }));
        QVERIFY(!QFileInfo::exists(f.user_file()));
        QVERIFY(m->edit_accounts(nullptr));
        QCOMPARE(read_object(f.user_file()).value("accounts").toArray(), QJsonArray());

        // A file of a newer format is never written.
        QJsonObject later = user_file_of({make("ann", "s1")});
        later["version"] = 4;
        QVERIFY(write_object(f.user_file(), later));
        const QByteArray bytes = read_bytes(f.user_file());
        QVERIFY(!m->add_account(make("ben", "s1")));
        QVERIFY(!m->remove_account(make("ann", "s1")));
        QVERIFY(!m->modify_account(make("ann", "s1", "new")));
        QCOMPARE(read_bytes(f.user_file()), bytes);
    }
};

VELUNAR_TEST(manager_accounts_test)
#include "test_manager_accounts.moc"

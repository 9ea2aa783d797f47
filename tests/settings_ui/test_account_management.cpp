#include "settings/account.h"
#include "settings/manager.h"
#include "settings_ui/account_management.h"
#include "support/test_support.h"

#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QtTest>

#include <memory>

namespace {

using model_type = models::settings::account_management;

// Reaches indexes the model never hands out (a second column).
class exposed_model : public model_type
{
public:
    using model_type::model_type;
    QModelIndex raw_index(int row, int column, const QModelIndex& like) const
    {
        return createIndex(row, column, like.internalPointer());
    }
};

settings::account acc(const char* login, const char* server, const QString& password = QStringLiteral("pw"))
{
    return settings::account(QString::fromUtf8(server), QString::fromUtf8(login), password);
}

// "text" of each row under parent, children in brackets: "Host(a,c)".
QStringList tree_of(const model_type& model)
{
    QStringList rows;
    for (int i = 0; i < model.rowCount(); ++i) {
        const QModelIndex server = model.index(i, 0);
        QStringList logins;
        for (int k = 0; k < model.rowCount(server); ++k)
            logins << model.index(k, 0, server).data().toString();
        rows << QStringLiteral("%1(%2)").arg(server.data().toString(), logins.join(QLatin1Char(',')));
    }
    return rows;
}

// Rows whose current_role is true, as their display texts.
QStringList marked(const model_type& model)
{
    QStringList found;
    for (int i = 0; i < model.rowCount(); ++i) {
        const QModelIndex server = model.index(i, 0);
        if (server.data(model_type::current_role).toBool())
            found << server.data().toString();
        for (int k = 0; k < model.rowCount(server); ++k) {
            const QModelIndex account = model.index(k, 0, server);
            if (account.data(model_type::current_role).toBool())
                found << account.data().toString();
        }
    }
    return found;
}

} // namespace

class account_management_test : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<testsupport::temp_dir> folder;
    std::unique_ptr<settings::manager> settings_manager;
    std::unique_ptr<exposed_model> model;
    std::unique_ptr<QAbstractItemModelTester> tester;

    QModelIndex server_row(const QString& name) const
    {
        for (int i = 0; i < model->rowCount(); ++i) {
            if (model->index(i, 0).data().toString() == name)
                return model->index(i, 0);
        }
        return {};
    }

private slots:
    // Stored a@Host, b@host, c@Host, d@h2; every case starts from a fresh reload.
    void init()
    {
        folder = std::make_unique<testsupport::temp_dir>();
        settings::manager::locations where;
        where.app_dir = folder->path();
        where.config_dir = folder->path();
        where.config_dirs = QStringList{folder->path()};
        settings_manager = std::make_unique<settings::manager>(where);
        QVERIFY(settings_manager->add_accounts({acc("a", "Host"), acc("b", "host"), acc("c", "Host"), acc("d", "h2")}));
        model = std::make_unique<exposed_model>(nullptr, settings_manager.get());
        tester = std::make_unique<QAbstractItemModelTester>(model.get(),
                                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(model->reload());
    }
    void cleanup()
    {
        tester.reset();
        model.reset();
        settings_manager.reset();
        folder.reset();
    }

    void reload_groups_servers_exactly_in_order_of_their_first_account()
    {
        QCOMPARE(tree_of(*model), (QStringList{QStringLiteral("Host(a,c)"), QStringLiteral("host(b)"),
                                               QStringLiteral("h2(d)")}));
        QCOMPARE(model->columnCount(), 1);

        const QModelIndex host = model->index(0, 0);
        const QModelIndex c = model->index(1, 0, host);
        QCOMPARE(c.parent(), host);
        QVERIFY(!host.parent().isValid());
        QCOMPARE(model->rowCount(c), 0);
        QVERIFY(!model->index(0, 0, c).isValid());
        QVERIFY(!model->index(0, 1).isValid());
        QVERIFY(!model->index(3, 0).isValid());
        // Nothing lies under a second column.
        QCOMPARE(model->rowCount(host), 2);
        QCOMPARE(model->rowCount(model->raw_index(0, 1, host)), 0);
        QCOMPARE(model->rowCount(model->raw_index(0, 1, QModelIndex())), 0);

        // The new stored state is only read by the next reload, which drops the mark.
        model->set_current_account(acc("a", "Host"));
        QVERIFY(settings_manager->remove_account(acc("b", "host")));
        QVERIFY(model->reload());
        QCOMPARE(tree_of(*model), (QStringList{QStringLiteral("Host(a,c)"), QStringLiteral("h2(d)")}));
        QVERIFY(marked(*model).isEmpty());
    }

    void roles_of_both_kinds_of_rows()
    {
        const QModelIndex host = model->index(0, 0);
        const QModelIndex a = model->index(0, 0, host);
        using record_type = model_type::record_type;

        QCOMPARE(host.data(Qt::DisplayRole).toString(), QStringLiteral("Host"));
        QCOMPARE(a.data(Qt::DisplayRole).toString(), QStringLiteral("a"));
        QCOMPARE(host.data(model_type::record_type_role).value<record_type>(), record_type::server);
        QCOMPARE(a.data(model_type::record_type_role).value<record_type>(), record_type::account);
        QCOMPARE(a.data(model_type::record_type_role).userType(),
                 QMetaType::type("models::settings::account_management::record_type"));
        QVERIFY(QMetaType::typeFlags(qMetaTypeId<record_type>()) & QMetaType::IsEnumeration);
        QCOMPARE(QMetaType::sizeOf(qMetaTypeId<record_type>()), 4);
        QCOMPARE(int(record_type::account), 0);
        QCOMPARE(int(record_type::server), 1);
        QCOMPARE(a.data(model_type::login_role).toString(), QStringLiteral("a"));
        QVERIFY(!host.data(model_type::login_role).isValid());
        QCOMPARE(a.data(model_type::server_role).toString(), QStringLiteral("Host"));
        QCOMPARE(host.data(model_type::server_role).toString(), QStringLiteral("Host"));
        QCOMPARE(a.data(model_type::current_role), QVariant(false));
        QCOMPARE(host.data(model_type::current_role), QVariant(false));
        QCOMPARE(int(model_type::record_type_role), 257);
        QCOMPARE(int(model_type::current_role), 260);
        for (int role : {int(Qt::EditRole), int(Qt::ToolTipRole), int(Qt::BackgroundRole), int(Qt::UserRole),
                         int(Qt::UserRole) + 5}) {
            QVERIFY(!a.data(role).isValid());
            QVERIFY(!host.data(role).isValid());
        }
        QVERIFY(!model->data(QModelIndex(), Qt::DisplayRole).isValid());

        // White drawings at 24 x 24, for the normal and the selected state.
        for (const QModelIndex& row : {host, a}) {
            const QIcon icon = row.data(Qt::DecorationRole).value<QIcon>();
            for (QIcon::Mode mode : {QIcon::Normal, QIcon::Selected}) {
                const QImage image = icon.pixmap(QSize(24, 24), mode, QIcon::Off).toImage();
                QCOMPARE(image.size(), QSize(24, 24));
                int painted = 0;
                for (int y = 0; y < image.height(); ++y) {
                    for (int x = 0; x < image.width(); ++x) {
                        const QColor pixel = image.pixelColor(x, y);
                        if (pixel.alpha() == 0)
                            continue;
                        ++painted;
                        QCOMPARE(pixel.rgb(), QColor(Qt::white).rgb());
                    }
                }
                QVERIFY(painted > 20);
            }
        }
        const QImage person = a.data(Qt::DecorationRole).value<QIcon>().pixmap(24, 24).toImage();
        const QImage host_image = host.data(Qt::DecorationRole).value<QIcon>().pixmap(24, 24).toImage();
        QVERIFY(person != host_image);
    }

    void lookups_ignore_case_and_take_the_first_server()
    {
        for (const char* name : {"HOST", "host", "H2"}) {
            const model_type::server_record* found = model->find_server(QString::fromLatin1(name));
            QVERIFY(found);
            QCOMPARE(found->name, QString::fromLatin1(name) == QLatin1String("H2") ? QStringLiteral("h2")
                                                                                  : QStringLiteral("Host"));
        }
        QVERIFY(!model->find_server(QStringLiteral("nowhere")));

        // Both look in "Host", which holds a and c only.
        QVERIFY(!model->contains(acc("b", "host")));
        QVERIFY(model->contains(acc("A", "HOST", QStringLiteral("other"))));
        QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
        QVERIFY(!model->add_account(acc("A", "host")));
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(tree_of(*model), (QStringList{QStringLiteral("Host(a,c)"), QStringLiteral("host(b)"),
                                               QStringLiteral("h2(d)")}));

        const QModelIndex c = model->account_index(acc("C", "host"));
        QCOMPARE(c, model->index(1, 0, model->index(0, 0)));

        // A new login goes to the end of the first matching server, a new server to the end.
        QVERIFY(model->add_account(acc("e", "HOST", QStringLiteral("e-pw"))));
        QVERIFY(model->add_account(acc("f", "new")));
        QCOMPARE(inserted.count(), 3);
        QCOMPARE(tree_of(*model), (QStringList{QStringLiteral("Host(a,c,e)"), QStringLiteral("host(b)"),
                                               QStringLiteral("h2(d)"), QStringLiteral("new(f)")}));
        const settings::account e = model->account_at(model->index(2, 0, model->index(0, 0)));
        QCOMPARE(e.server, QStringLiteral("Host"));
        QCOMPARE(e.password_data(), settings::account::scramble(QStringLiteral("e-pw")));
        QCOMPARE(e.password(), QStringLiteral("e-pw"));
    }

    void current_account_marks_its_row_and_server()
    {
        QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
        const QVector<int> roles{Qt::BackgroundRole, Qt::ForegroundRole};
        const QModelIndex host = model->index(0, 0);
        const QModelIndex c = model->index(1, 0, host);

        model->set_current_account(acc("c", "Host"));
        QCOMPARE(marked(*model), (QStringList{QStringLiteral("Host"), QStringLiteral("c")}));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.at(0).at(0).toModelIndex(), c);
        QCOMPARE(changed.at(1).at(0).toModelIndex(), host);
        for (const QList<QVariant>& signal : changed)
            QCOMPARE(signal.at(2).value<QVector<int>>(), roles);

        // An account the model does not hold clears the mark: the old row and its
        // parent are announced first.
        changed.clear();
        QTest::ignoreMessage(QtWarningMsg, "account_index No server");
        QTest::ignoreMessage(QtWarningMsg, "set_current_account No index");
        model->set_current_account(acc("x", "nowhere"));
        QVERIFY(marked(*model).isEmpty());
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.at(0).at(0).toModelIndex(), c);
        QCOMPARE(changed.at(1).at(0).toModelIndex(), host);

        changed.clear();
        QTest::ignoreMessage(QtWarningMsg, "account_index Account not found");
        QTest::ignoreMessage(QtWarningMsg, "set_current_account No index");
        model->set_current_account(acc("z", "host"));
        QCOMPARE(changed.count(), 0);

        // The mark follows its row when rows before it go.
        model->set_current_account(acc("D", "H2"));
        QVERIFY(model->remove_account(acc("a", "Host")));
        QVERIFY(model->remove_account(acc("c", "Host")));
        QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("h2"));
        QCOMPARE(marked(*model), (QStringList{QStringLiteral("h2"), QStringLiteral("d")}));
    }

    void set_data_stores_a_new_password_scrambled()
    {
        const QModelIndex host = model->index(0, 0);
        const QModelIndex a = model->index(0, 0, host);
        QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);

        QVERIFY(model->setData(a, QStringLiteral("n"), Qt::EditRole));
        QCOMPARE(model->account_at(a).password_data(), settings::account::scramble(QStringLiteral("n")));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex(), a);
        QCOMPARE(changed.at(0).at(2).value<QVector<int>>(), QVector<int>{Qt::DisplayRole});

        // Text outside Latin-1 goes through the account's scrambling too.
        QVERIFY(model->setData(a, QStringLiteral("пароль"), Qt::EditRole));
        QCOMPARE(model->account_at(a).password(), QStringLiteral("пароль"));

        changed.clear();
        QVERIFY(!model->setData(a, QStringLiteral("m"), Qt::DisplayRole));
        QVERIFY(!model->setData(host, QStringLiteral("m"), Qt::EditRole));
        QVERIFY(!model->setData(QModelIndex(), QStringLiteral("m"), Qt::EditRole));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(model->account_at(a).password(), QStringLiteral("пароль"));
        QCOMPARE(a.data().toString(), QStringLiteral("a"));
    }

    void removing_the_last_account_removes_its_server_second()
    {
        QSignalSpy removing(model.get(), &QAbstractItemModel::rowsAboutToBeRemoved);
        const QModelIndex h2 = model->index(2, 0);

        QVERIFY(model->remove_account(acc("D", "h2", QStringLiteral("not compared"))));
        QCOMPARE(removing.count(), 2);
        QCOMPARE(removing.at(0).at(0).toModelIndex(), h2);
        QCOMPARE(removing.at(0).at(1).toInt(), 0);
        QCOMPARE(removing.at(0).at(2).toInt(), 0);
        QVERIFY(!removing.at(1).at(0).toModelIndex().isValid());
        QCOMPARE(removing.at(1).at(1).toInt(), 2);
        QCOMPARE(removing.at(1).at(2).toInt(), 2);

        removing.clear();
        QVERIFY(!model->remove_account(acc("d", "h2")));
        QVERIFY(!model->remove_account(acc("b", "Host"))); // "Host" holds no b
        QCOMPARE(removing.count(), 0);
        QVERIFY(model->remove_account(acc("a", "host")));  // a of "Host"
        QCOMPARE(removing.count(), 1);
        QCOMPARE(tree_of(*model), (QStringList{QStringLiteral("Host(c)"), QStringLiteral("host(b)")}));
    }

    void accounts_of_rows()
    {
        const QModelIndex host = model->index(0, 0);
        const QModelIndex c = model->index(1, 0, host);

        QVERIFY(model->account_at(host).login.isEmpty());
        QVERIFY(model->account_at(QModelIndex()).login.isEmpty());
        QVERIFY(model->server_accounts(c).isEmpty());
        QVERIFY(model->server_accounts(QModelIndex()).isEmpty());

        const settings::account at_c = model->account_at(c);
        QCOMPARE(at_c, acc("c", "Host"));
        QCOMPARE(at_c.flag, 0);
        const QList<settings::account> of_host = model->server_accounts(host);
        QCOMPARE(of_host, (QList<settings::account>{acc("a", "Host"), acc("c", "Host")}));
        QCOMPARE(model->server_accounts(server_row(QStringLiteral("host"))),
                 QList<settings::account>{acc("b", "host")});
    }
};

VELUNAR_TEST(account_management_test)
#include "test_account_management.moc"

// The search filter over the side-navigation model: hidden elements with their
// subtrees, and the search by name that keeps roots, the journal and the ancestors
// of what matches.
#include "sidenav_fixture.h"

#include "settings/manager.h"
#include "sidenav/sidenav_proxy.h"

#include <QtCore/QRegularExpression>
#include <QtTest/QtTest>

using namespace sidenavtest;

class sidenav_proxy_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        settings = make_settings(settings_dir, false, false);
        QVERIFY(settings);
    }

    void init()
    {
        model = std::make_unique<sidenav_model>(nullptr, settings.get());
        model->add_camera_server(1, QStringLiteral("Главный"));
        model->add_cameras({make(node_tag::cameras_dir, 10, QStringLiteral("Вход"), QVariant(),
                                 {camera(100, QString(), 5, QStringLiteral("Дверь 1.2")),
                                  camera(101, QString(), 6, QStringLiteral("Двор"))}),
                            camera(102, QString(), 7, QStringLiteral("Крыша"))},
                           tag(node_tag::cameras_server, 1));
        model->add_common_views({make(node_tag::common_views_dir, 1, QStringLiteral("Папка v1.0"), QVariant(),
                                      {make(node_tag::common_views_element, 1, QStringLiteral("Вид без точки"))})},
                                tag(node_tag::common_views, 0));
        proxy = std::make_unique<sidenav_proxy>();
        proxy->setSourceModel(model.get());
        proxy->setRecursiveFilteringEnabled(true);
    }

    void cleanup()
    {
        proxy.reset();
        model.reset();
    }

    void search(const QString& text)
    {
        proxy->setFilterRegularExpression(
            QRegularExpression(QRegularExpression::escape(text), QRegularExpression::CaseInsensitiveOption));
    }

    void a_hidden_root_hides_its_subtree_also_during_a_search()
    {
        const tag screens(node_tag::screens, 0);
        const QStringList all = tree_text(*proxy);
        QCOMPARE(all, tree_text(*model));

        QCOMPARE(proxy->set_hidden(screens, true), false);
        QVERIFY(!child_names(*proxy).contains(QStringLiteral("Экраны")));
        // "Мониторинг" below the hidden root matches the search: the root stays hidden.
        search(QStringLiteral("мон"));
        QVERIFY(!child_names(*proxy).contains(QStringLiteral("Экраны")));
        QVERIFY(!find_name(*proxy, QStringLiteral("Мониторинг")).isValid());
        search(QString());
        QVERIFY(!find_name(*proxy, QStringLiteral("Мониторинг")).isValid());

        // The same state again answers it and changes nothing.
        QCOMPARE(proxy->set_hidden(screens, true), true);
        QCOMPARE(proxy->set_hidden(screens, false), true);
        QCOMPARE(proxy->set_hidden(screens, false), false);
        QCOMPARE(tree_text(*proxy), all);

        // A hidden element inside a group goes with its subtree; the rest stays.
        proxy->set_hidden(tag(node_tag::cameras_dir, 10), true);
        search(QStringLiteral("двер"));
        QVERIFY(!find_name(*proxy, QStringLiteral("Дверь 1.2")).isValid());
        QVERIFY(!find_name(*proxy, QStringLiteral("Вход")).isValid());
        QVERIFY(find_name(*proxy, QStringLiteral("Камеры")).isValid());
    }

    void a_search_keeps_roots_the_journal_and_the_ancestors_of_matches()
    {
        search(QStringLiteral("двор"));
        QCOMPARE(tree_text(*proxy),
                 (QStringList{"25:0 Экраны", "2:0 Общие виды", "5:0 Частные виды", "8:0 Камеры", "  9:1 Главный",
                              "    10:10 Вход", "      11:101 Двор", "19:0 Карты и Планы", "12:0 События",
                              "  13:0 Журнал"}));
    }

    // A server's cameras land as one insertion of whole groups: a search running
    // meanwhile shows the matches among them with their ancestors.
    void a_search_sees_cameras_that_arrive_with_their_groups()
    {
        search(QStringLiteral("склад"));
        model->add_camera_server(2, QStringLiteral("Второй"));
        QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
        model->add_cameras({make(node_tag::cameras_dir, 20, QStringLiteral("Корпус"), QVariant(),
                                 {make(node_tag::cameras_dir, 21, QStringLiteral("Этаж"), QVariant(),
                                       {camera(200, QStringLiteral("srv2"), 8, QStringLiteral("Склад 1")),
                                        camera(201, QStringLiteral("srv2"), 9, QStringLiteral("Лестница"))})}),
                            camera(202, QStringLiteral("srv2"), 10, QStringLiteral("Склад 2")),
                            camera(203, QStringLiteral("srv2"), 11, QStringLiteral("Ворота"))},
                           tag(node_tag::cameras_server, 2));
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(inserted.first().at(1).toInt(), 0);
        QCOMPARE(inserted.first().at(2).toInt(), 2);
        QCOMPARE(tree_text(*proxy),
                 (QStringList{"25:0 Экраны", "2:0 Общие виды", "5:0 Частные виды", "8:0 Камеры", "  9:2 Второй",
                              "    10:20 Корпус", "      10:21 Этаж", "        11:200 Склад 1", "    11:202 Склад 2",
                              "19:0 Карты и Планы", "12:0 События", "  13:0 Журнал"}));
        search(QString());
        QCOMPARE(tree_text(*proxy), tree_text(*model));
    }

    void a_dot_matches_only_a_dot()
    {
        search(QStringLiteral("."));
        QCOMPARE(tree_text(*proxy),
                 (QStringList{"25:0 Экраны", "2:0 Общие виды", "  3:1 Папка v1.0", "5:0 Частные виды", "8:0 Камеры",
                              "  9:1 Главный", "    10:10 Вход", "      11:100 Дверь 1.2", "19:0 Карты и Планы",
                              "12:0 События", "  13:0 Журнал"}));
    }

private:
    testsupport::temp_dir settings_dir;
    std::unique_ptr<settings::manager> settings;
    std::unique_ptr<sidenav_model> model;
    std::unique_ptr<sidenav_proxy> proxy;
};

VELUNAR_TEST(sidenav_proxy_test)
#include "test_sidenav_proxy.moc"

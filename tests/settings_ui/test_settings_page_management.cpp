// The management page against the test server: when it is listed, the two web pages
// it asks for, and the restart offer when the camera list changed while the camera
// management was open (a failed request never asks).
#include "db/servers.h"
#include "settings_ui/pages/VSettingsPageManagement.h"
#include "support/dialog_scope.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QTimer>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>

using settings::pages::VSettingsPageManagement;

namespace {

const QString cameras_path = QStringLiteral("/api/getCameras");

// What the restart box showed and how it was set up.
struct box_seen {
    QString title;
    QString text;
    QString informative;
    int icon = 0;
    QStringList buttons;
    QString default_button;
};

// Answers every box with the button given, writing down what it showed.
class box_answers
{
public:
    explicit box_answers(QMessageBox::StandardButton answer)
        : scope(runners(answer, &seen))
    {
    }

    QList<box_seen> seen;

private:
    static widgets::dialog_runners runners(QMessageBox::StandardButton answer, QList<box_seen>* seen)
    {
        widgets::dialog_runners r;
        r.box = [answer, seen](QMessageBox* box) {
            box_seen s;
            s.title = box->windowTitle();
            s.text = box->text();
            s.informative = box->informativeText();
            s.icon = box->icon();
            for (QAbstractButton* b : box->buttons())
                s.buttons << b->text();
            s.default_button = box->defaultButton() ? box->defaultButton()->text() : QString();
            seen->append(s);
            return int(answer);
        };
        return r;
    }

    testsupport::dialog_scope scope;
};

} // namespace

class management_page_test : public QObject
{
    Q_OBJECT

    testsupport::temp_dir dir;
    testsupport::test_server server;

    bool sign_in(const QString& login)
    {
        db::servers::instance()->remove(QString());
        QString error;
        const bool added = db::servers::instance()->add(QString(), server.address(), login, QStringLiteral("p"),
                                                        error, {}, {}, 5000);
        if (!added)
            qWarning("%s", qPrintable(error));
        return added;
    }

    // The camera requests the server got since the last clear, as their form items.
    QList<QStringList> camera_requests()
    {
        QList<QStringList> out;
        for (const auto& r : server.requests()) {
            if (r.path.compare(cameras_path, Qt::CaseInsensitive) == 0) {
                QStringList items;
                for (const auto& pair : r.pairs) {
                    if (pair.first == QLatin1String("SkipDevices"))
                        items << pair.first + '=' + pair.second;
                }
                out << items;
            }
        }
        return out;
    }

    bool change_cameras(int count = 1)
    {
        return server.add_rule(testsupport::rule(cameras_path)
                                   .count(count)
                                   .body(R"([{"CameraID": 1, "Name": "Вход"}, {"CameraID": 9, "Name": "Новая"}])"));
    }

private slots:
    void initTestCase()
    {
        const QJsonArray users{
            QJsonObject{{"Login", "off"}, {"Password", "p"}, {"UserID", 1},
                        {"Settings", QJsonObject{{"IsOffline", 1}, {"GetCamerasDevices", 1}}}},
            QJsonObject{{"Login", "apart"}, {"Password", "p"}, {"UserID", 2},
                        {"Settings", QJsonObject{{"IsOffline", 1}}}},
            QJsonObject{{"Login", "zero"}, {"Password", "p"}, {"UserID", 3},
                        {"Settings", QJsonObject{{"IsOffline", 0}}}},
            QJsonObject{{"Login", "none"}, {"Password", "p"}, {"UserID", 4}, {"Settings", QJsonObject()}}};
        QVERIFY(dir.write("users.json", QJsonDocument(users).toJson()));
        QVERIFY(dir.write("cameras.json", R"([{"CameraID": 1, "Name": "Вход"}, {"CameraID": 2, "Name": "Склад"}])"));
        QVERIFY2(server.start(dir.path()), qPrintable(server.error_text()));
    }

    void init()
    {
        QVERIFY2(server.reset(), qPrintable(server.error_text()));
        QVERIFY(sign_in(QStringLiteral("off")));
    }

    void cleanupTestCase() { db::servers::instance()->remove(QString()); }

    void listed_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<bool>("listed");
        QTest::newRow("IsOffline 1") << "off" << true;
        QTest::newRow("IsOffline 0") << "zero" << false;
        QTest::newRow("IsOffline missing") << "none" << false;
    }

    void listed()
    {
        QFETCH(QString, login);
        QFETCH(bool, listed);
        QVERIFY(sign_in(login));
        VSettingsPageManagement page;
        QCOMPARE(page.page_available(), listed);
    }

    void form()
    {
        VSettingsPageManagement page;
        QCOMPARE(page.windowTitle(), QStringLiteral("Form"));
        auto* tabs = page.findChild<QTabWidget*>("tabs");
        QCOMPARE(tabs->count(), 1);
        QCOMPARE(tabs->tabText(0), QStringLiteral("Управление"));
        QCOMPARE(tabs->currentIndex(), 0);
        auto* users = page.findChild<QPushButton*>("manage_users_btn");
        auto* cameras = page.findChild<QPushButton*>("manage_cameras_btn");
        QCOMPARE(users->text(), QStringLiteral("Управление пользователями"));
        QCOMPARE(users->accessibleName(), users->text());
        QCOMPARE(cameras->text(), QStringLiteral("Управление камерами"));
        QCOMPARE(cameras->accessibleName(), cameras->text());
        QCOMPARE(page.log_name(), QStringLiteral("Settings/Management"));

        // One more tab to choose from: an index past the tabs changes nothing.
        tabs->addTab(new QWidget(), QStringLiteral("x"));
        tabs->setCurrentIndex(1);
        page.page_opened(0, 0);
        QCOMPARE(tabs->currentIndex(), 0);
        tabs->setCurrentIndex(1);
        page.page_opened(0, 3);
        QCOMPARE(tabs->currentIndex(), 1);
    }

    void web_pages_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QStringList>("skip_devices");
        QTest::newRow("devices apart") << "off" << QStringList{"SkipDevices=1"};
        QTest::newRow("devices with the cameras") << "apart" << QStringList();
    }

    // The camera list is asked for before the camera management is requested; the
    // user management asks for nothing.
    void web_pages()
    {
        QFETCH(QString, login);
        QFETCH(QStringList, skip_devices);
        QVERIFY(sign_in(login));
        VSettingsPageManagement page;
        QStringList order;
        QList<QVariantList> requests;
        connect(&page, &VSettingsPageManagement::server_webpage_request, this,
                [&](QString title, QString server_ident, QUrl url, QString user, QString password) {
                    order << QStringLiteral("request %1 cameras asked").arg(camera_requests().size());
                    requests << QVariantList{title, server_ident, url, user, password};
                });
        QVERIFY(server.clear_requests());
        page.findChild<QPushButton*>("manage_users_btn")->click();
        QVERIFY(page.stored_fingerprint().isEmpty());
        page.findChild<QPushButton*>("manage_cameras_btn")->click();
        QCOMPARE(order, (QStringList{"request 0 cameras asked", "request 1 cameras asked"}));
        QCOMPARE(camera_requests(), (QList<QStringList>{skip_devices}));
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.at(0),
                 (QVariantList{"Управление пользователями", QString(), QUrl("/admin/account/100/users.html"), "admin",
                               QString()}));
        QCOMPARE(requests.at(1),
                 (QVariantList{"Управление камерами", QString(), QUrl("/admin/account/100/cameras.html"), "admin",
                               QString()}));
        QCOMPARE(page.stored_fingerprint().size(), 32);
    }

    void unchanged_cameras_ask_nothing()
    {
        VSettingsPageManagement page;
        box_answers boxes(QMessageBox::Cancel);
        page.findChild<QPushButton*>("manage_cameras_btn")->click();
        const QByteArray stored = page.stored_fingerprint();
        QVERIFY(server.clear_requests());
        page.window_hidden();
        page.window_hidden();
        QCOMPARE(camera_requests().size(), 2);
        QVERIFY(boxes.seen.isEmpty());
        QCOMPARE(page.stored_fingerprint(), stored);

        // Changed at the third hide: asked once, and never again after Cancel.
        QVERIFY(change_cameras(0));
        page.window_hidden();
        QCOMPARE(boxes.seen.size(), 1);
        const box_seen& seen = boxes.seen.first();
        QCOMPARE(seen.title, QStringLiteral("Изменения камер"));
        QCOMPARE(seen.text,
                 QStringLiteral("Обнаружены изменения камер\nДля применения изменений необходимо перезапустить приложение"));
        QCOMPARE(seen.informative, QStringLiteral("Перезапустить приложение?"));
        QCOMPARE(seen.icon, int(QMessageBox::Question));
        QCOMPARE(seen.buttons.size(), 2);
        QVERIFY(seen.buttons.contains(QStringLiteral("Перезапустить")));
        QCOMPARE(seen.default_button, QStringLiteral("Перезапустить"));
        QVERIFY(page.stored_fingerprint().isEmpty());
        page.window_hidden();
        QCOMPARE(boxes.seen.size(), 1);
    }

    void users_only_or_page_switch_never_ask()
    {
        box_answers boxes(QMessageBox::Cancel);
        {
            VSettingsPageManagement page;
            QVERIFY(server.clear_requests());
            page.findChild<QPushButton*>("manage_users_btn")->click();
            page.window_hidden();
            QVERIFY(camera_requests().isEmpty());
        }
        {
            VSettingsPageManagement page;
            page.show();
            page.findChild<QPushButton*>("manage_cameras_btn")->click();
            QVERIFY(!page.stored_fingerprint().isEmpty());
            // Another page shown, then this one again.
            page.hide();
            page.show();
            QVERIFY(page.stored_fingerprint().isEmpty());
            QVERIFY(change_cameras(0));
            page.window_hidden();
        }
        QVERIFY(boxes.seen.isEmpty());
    }

    // A refused request at the click stores nothing; at hiding it keeps the stored
    // fingerprint and asks nothing.
    void failed_requests_ask_nothing()
    {
        box_answers boxes(QMessageBox::Cancel);
        VSettingsPageManagement page;
        QVERIFY(server.add_rule(testsupport::rule(cameras_path).error_code(5)));
        page.findChild<QPushButton*>("manage_cameras_btn")->click();
        QVERIFY(page.stored_fingerprint().isEmpty());

        page.findChild<QPushButton*>("manage_cameras_btn")->click();
        const QByteArray stored = page.stored_fingerprint();
        QVERIFY(!stored.isEmpty());
        QVERIFY(server.add_rule(testsupport::rule(cameras_path).error_code(5)));
        page.window_hidden();
        QVERIFY(server.add_rule(testsupport::rule(cameras_path).status(500)));
        page.window_hidden();
        QVERIFY(boxes.seen.isEmpty());
        QCOMPARE(page.stored_fingerprint(), stored);
        QVERIFY(change_cameras());
        page.window_hidden();
        QCOMPARE(boxes.seen.size(), 1);
    }

    // "Перезапустить" ends the application's loop with the restart-to-login code.
    void restart_ends_the_loop()
    {
        box_answers boxes(QMessageBox::Ok);
        VSettingsPageManagement page;
        page.findChild<QPushButton*>("manage_cameras_btn")->click();
        QVERIFY(change_cameras());
        QTimer::singleShot(0, &page, [&page] { page.window_hidden(); });
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(-1); });
        guard.start(10000);
        QCOMPARE(QCoreApplication::exec(), 175);
        QCOMPARE(boxes.seen.size(), 1);
    }
};

VELUNAR_TEST(management_page_test)
#include "test_settings_page_management.moc"

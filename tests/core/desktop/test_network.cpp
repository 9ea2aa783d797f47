#include "core/utils/network.h"
#include "journal_watch.h"
#include "support/test_support.h"

#include <QtNetwork/QNetworkProxy>
#include <QtTest/QtTest>

class TestNetworkHelpers : public QObject
{
    Q_OBJECT

private slots:
    void init() { QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy)); }
    void cleanupTestCase() { QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy)); }

    void normalize_server_address_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bare host") << "video.example.com" << "video.example.com";
        QTest::newRow("capitals") << "Video.EXAMPLE.com" << "video.example.com";
        QTest::newRow("blanks around") << "  video.example.com \t" << "video.example.com";
        QTest::newRow("trailing slash") << "video.example.com/" << "video.example.com";
        QTest::newRow("trailing slashes") << "video.example.com///" << "video.example.com";
        QTest::newRow("http stays") << "http://video.example.com" << "http://video.example.com";
        QTest::newRow("all at once") << " HTTP://Video.Example.com:8080// " << "http://video.example.com:8080";
        QTest::newRow("https stays") << "https://video.example.com/" << "https://video.example.com";
        QTest::newRow("path kept") << "http://host/api/" << "http://host/api";
        QTest::newRow("only slashes") << "///" << "";
        QTest::newRow("empty") << "" << "";
    }

    void normalize_server_address()
    {
        QFETCH(QString, address);
        QFETCH(QString, expected);
        QCOMPARE(utils::normalize_server_address(address), expected);
    }

    void set_proxy_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("type"); // QNetworkProxy::ProxyType in force afterwards
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("log");

        QTest::newRow("socks5") << "socks5://proxy.local:1080" << int(QNetworkProxy::Socks5Proxy) << "proxy.local"
                                << 1080 << "info: Proxy server set to proxy.local port 1080 (socks5): socks5://proxy.local:1080";
        QTest::newRow("http in capitals") << "HTTP://10.0.0.1:3128" << int(QNetworkProxy::HttpProxy) << "10.0.0.1"
                                          << 3128 << "info: Proxy server set to 10.0.0.1 port 3128 (http): http://10.0.0.1:3128";
        QTest::newRow("with credentials")
            << "http://alice:s3cret@proxy.local:8080" << int(QNetworkProxy::HttpProxy) << "proxy.local" << 8080
            << "info: Proxy server set to proxy.local port 8080 (http): http://proxy.local:8080";
        QTest::newRow("http without port") << "http://proxy.local" << int(QNetworkProxy::NoProxy) << "" << 0
                                           << "warning: Proxy host or port is not set (\"http://proxy.local\")";
        QTest::newRow("port 0") << "socks5://proxy.local:0" << int(QNetworkProxy::NoProxy) << "" << 0
                                << "warning: Proxy host or port is not set (\"socks5://proxy.local:0\")";
        QTest::newRow("no host, credentials") << "http://bob:pw@:3128" << int(QNetworkProxy::NoProxy) << "" << 0
                                              << "warning: Proxy host or port is not set (\"http://:3128\")";
        QTest::newRow("ftp, scheme checked first")
            << "ftp://alice:s3cret@files.local" << int(QNetworkProxy::NoProxy) << "" << 0
            << "warning: Unsupported proxy scheme \"ftp\" (\"ftp://files.local\")";
        QTest::newRow("host:port without scheme")
            << "proxy.local:3128" << int(QNetworkProxy::NoProxy) << "" << 0
            << "warning: Unsupported proxy scheme \"proxy.local\" (\"proxy.local:3128\")";
        QTest::newRow("credentials without scheme")
            << "alice:s3cret@proxy.local:3128" << int(QNetworkProxy::NoProxy) << "" << 0
            << "warning: Unsupported proxy scheme \"hidden\" (\"hidden\")";
    }

    void set_proxy()
    {
        QFETCH(QString, url);
        QFETCH(int, type);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, log);

        journal_watch watch;
        utils::set_proxy(QUrl(url, QUrl::TolerantMode));

        const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
        QCOMPARE(int(proxy.type()), type);
        if (type != QNetworkProxy::NoProxy) {
            QCOMPARE(proxy.hostName(), host);
            QCOMPARE(int(proxy.port()), port);
            QVERIFY(proxy.user().isEmpty());
            QVERIFY(proxy.password().isEmpty());
        }
        const QStringList texts = watch.texts(QStringLiteral("set_proxy"));
        QCOMPARE(texts, QStringList{log});
        for (const QString& secret : {QStringLiteral("s3cret"), QStringLiteral("alice"), QStringLiteral("bob"),
                                      QStringLiteral("pw@")})
            QVERIFY2(!texts.join(QLatin1Char('\n')).contains(secret), qPrintable(texts.join(QLatin1Char('\n'))));
    }
};

VELUNAR_TEST(TestNetworkHelpers)
#include "test_network.moc"

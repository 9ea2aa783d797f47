#include "core/utils/widgets.h"
#include "support/test_support.h"

#include <QtGui/QIcon>
#include <QtGui/QPainter>
#include <QtTest/QtTest>
#include <QtWidgets/QLabel>

namespace {

// 32 x 32: transparent, an opaque blue square in the middle and one
// half-transparent green pixel in a corner.
QIcon sample_icon()
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(8, 8, 16, 16, QColor(0, 0, 255));
    painter.end();
    image.setPixelColor(0, 0, QColor(0, 255, 0, 128));
    return QIcon(QPixmap::fromImage(image));
}

QColor pixel(const QIcon& icon, int side, QIcon::Mode mode, int x, int y)
{
    return icon.pixmap(side, side, mode).toImage().pixelColor(x, y);
}

} // namespace

class TestWidgetHelpers : public QObject
{
    Q_OBJECT

private slots:
    void load_stylesheet()
    {
        const QString probe = utils::load_stylesheet(QStringLiteral("test_probe"), false);
        QCOMPARE(probe, QStringLiteral("QWidget#probe { color: #123456; }\n/* тест */\n"));
        const QString global = utils::load_stylesheet(QStringLiteral("global"), false);
        QCOMPARE(utils::load_stylesheet(QStringLiteral("test_probe"), true), global + probe);
        QCOMPARE(utils::load_stylesheet(QStringLiteral("no_such_sheet"), true), global);
        QCOMPARE(utils::load_stylesheet(QStringLiteral("no_such_sheet"), false), QString());
    }

    void repolish_applies_property_rules()
    {
        QLabel label;
        label.setStyleSheet(QStringLiteral("QLabel { color: #000000; } QLabel[warning=\"true\"] { color: #ff0000; }"));
        label.ensurePolished();
        QCOMPARE(label.palette().color(QPalette::WindowText), QColor(0, 0, 0));
        label.setProperty("warning", true);
        utils::repolish(&label);
        QCOMPARE(label.palette().color(QPalette::WindowText), QColor(255, 0, 0));
        utils::repolish(nullptr);
    }

    void tint_icon_recolours_painted_pixels()
    {
        const QIcon tinted = utils::tint_icon(sample_icon(), QColor(255, 0, 0), QSize(32, 32));
        QCOMPARE(pixel(tinted, 32, QIcon::Normal, 16, 16), QColor(255, 0, 0));
        QCOMPARE(pixel(tinted, 32, QIcon::Normal, 4, 28).alpha(), 0);
        const QColor corner = pixel(tinted, 32, QIcon::Normal, 0, 0);
        QCOMPARE(corner.red(), 255);
        QCOMPARE(corner.green(), 0);
        QVERIFY(qAbs(corner.alpha() - 128) <= 1);
    }

    void tinted_disabled_icon_tints_only_when_disabled()
    {
        const QIcon icon = utils::tinted_disabled_icon(sample_icon(), QColor(165, 165, 166), QSize(24, 24));
        QCOMPARE(icon.actualSize(QSize(64, 64)), QSize(24, 24));
        QCOMPARE(pixel(icon, 24, QIcon::Normal, 12, 12), QColor(0, 0, 255));
        QCOMPARE(pixel(icon, 24, QIcon::Disabled, 12, 12), QColor(165, 165, 166));
        QCOMPARE(pixel(icon, 24, QIcon::Disabled, 2, 21).alpha(), 0);
    }

    void shake_moves_and_returns()
    {
        QWidget window;
        window.move(100, 50);
        QList<QPoint> positions;
        QList<int> pauses;
        utils::shake(&window, [&](int ms) {
            positions << window.pos();
            pauses << ms;
        });
        QCOMPARE(positions, (QList<QPoint>{{110, 50}, {100, 50}, {110, 50}, {100, 50}, {110, 50}, {100, 50}}));
        QCOMPARE(pauses, (QList<int>{40, 40, 40, 40, 40, 40}));
        QCOMPARE(window.pos(), QPoint(100, 50));

        int calls = 0;
        utils::shake(nullptr, [&](int) { ++calls; });
        QCOMPARE(calls, 0);
    }
};

VELUNAR_TEST(TestWidgetHelpers)
#include "test_widgets.moc"

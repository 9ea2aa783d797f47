#include "displays/VMonitorsPreview.h"
#include "recorded_paint.h"

#include <QtGui/QImage>
#include <QtGui/QPaintEngine>
#include <QtTest/QtTest>

using settings::structures::monitor;

namespace {

using testsupport::drawn_text;
using testsupport::recording_device;

monitor make_monitor(int index, const QRect& geometry, bool primary, const QString& name = QString())
{
    monitor m;
    m.screen_index = index;
    m.system_name = QStringLiteral("HDMI-%1").arg(index + 1);
    m.friendly_name = name;
    m.geometry = geometry;
    m.is_primary = primary;
    return m;
}

// Whether the preview painted any pixel of that colour.
bool painted(VMonitorsPreview& preview, const QColor& color)
{
    QImage image(preview.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    preview.render(&image);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == color)
                return true;
        }
    }
    return false;
}

// What the preview draws at its current size.
struct recording {
    QList<drawn_text> texts;
    QList<QRectF> pixmaps;

    QList<drawn_text> named(const QString& text) const
    {
        QList<drawn_text> found;
        for (const drawn_text& t : texts) {
            if (t.text == text)
                found << t;
        }
        return found;
    }
};

recording record(VMonitorsPreview& preview)
{
    recording_device device(preview.size());
    preview.render(&device);
    return recording{device.engine.texts, device.engine.pixmaps};
}

// The horizontal middle of a drawn text.
qreal middle(const drawn_text& t)
{
    return t.at.x() + t.width / 2;
}

} // namespace

class test_monitors_preview : public QObject
{
    Q_OBJECT

private slots:
    void side_by_side_tiles()
    {
        VMonitorsPreview preview;
        preview.resize(600, 180);
        preview.set_monitors({make_monitor(0, QRect(0, 0, 1920, 1080), true, QStringLiteral("Dell U2415")),
                              make_monitor(1, QRect(1920, 0, 1920, 1080), false)});
        QCOMPARE(preview.tile_rects(), (QList<QRect>{QRect(39, 18, 259, 144), QRect(302, 18, 259, 144)}));
        QCOMPARE(preview.tiles().at(1).number, QStringLiteral("2"));
        QCOMPARE(preview.tiles().at(1).name, QStringLiteral("Монитор 2"));

        // Only the primary one carries the badge.
        const VMonitorsPreview::tile_plan first = preview.plan_tile(preview.tiles().at(0), preview.tile_rects().at(0));
        const VMonitorsPreview::tile_plan second = preview.plan_tile(preview.tiles().at(1), preview.tile_rects().at(1));
        QVERIFY(first.details && first.badge);
        QVERIFY(second.details && !second.badge);
        QVERIFY(painted(preview, QColor(QStringLiteral("#0795df"))));

        // A monitor without geometry adds no tile and keeps the scale.
        preview.set_monitors({make_monitor(0, QRect(0, 0, 1920, 1080), true), make_monitor(1, QRect(1920, 0, 1920, 1080), false),
                              make_monitor(2, QRect(), false)});
        const QList<QRect> rects = preview.tile_rects();
        QCOMPARE(rects.mid(0, 2), (QList<QRect>{QRect(39, 18, 259, 144), QRect(302, 18, 259, 144)}));
        QVERIFY(preview.plan_tile(preview.tiles().at(2), rects.at(2)).rect.isEmpty());
    }

    // A tile with room for its name shows it whole: the name's measured width, not
    // a width rounded below it, is what the tile gives the name.
    void names_with_room_read_whole_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("pixel_size");
        for (int width : {520, 600, 700})
            for (int pixel_size : {12, 13, 14})
                QTest::addRow("%d wide, font %d px", width, pixel_size) << width << pixel_size;
    }

    void names_with_room_read_whole()
    {
        QFETCH(int, width);
        QFETCH(int, pixel_size);
        VMonitorsPreview preview;
        QFont font = preview.font();
        font.setPixelSize(pixel_size);
        preview.setFont(font);
        preview.resize(width, 180);
        preview.set_monitors({make_monitor(0, QRect(0, 0, 1920, 1080), true), make_monitor(1, QRect(1920, 0, 1920, 1080), false),
                              make_monitor(2, QRect(3840, 0, 1920, 1080), false, QStringLiteral("Dell U2415"))});
        const recording drawn = record(preview);
        QStringList names;
        for (const drawn_text& t : drawn.texts) {
            if (t.color == QColor(QStringLiteral("#999a9b")))
                names << t.text;
        }
        QCOMPARE(names, (QStringList{QStringLiteral("Монитор 1"), QStringLiteral("Монитор 2"), QStringLiteral("Dell U2415")}));
    }

    void descriptions_and_small_tiles()
    {
        VMonitorsPreview preview;
        preview.resize(600, 180);
        preview.set_monitors({make_monitor(0, QRect(0, 0, 1920, 1080), true)});
        const QString long_text = QStringLiteral("Вид: ") + QString(200, QLatin1Char('x'));
        preview.set_descriptions({{0, long_text}, {5, QStringLiteral("Никому")}});
        const QRect r = preview.tile_rects().first();
        const VMonitorsPreview::tile_plan plan = preview.plan_tile(preview.tiles().first(), r);
        QCOMPARE(plan.pill.width(), r.width() - 8);
        QCOMPARE(plan.pill.height(), 18);
        QCOMPARE(plan.pill.top(), r.bottom() - 22);
        QVERIFY(plan.pill_text.endsWith(QChar(0x2026)));

        // Under 44 x 34: the border only.
        const VMonitorsPreview::tile_plan small = preview.plan_tile(preview.tiles().first(), QRect(0, 0, 43, 60));
        QVERIFY(!small.rect.isEmpty());
        QVERIFY(!small.details && !small.badge && small.pill.isEmpty());
        QVERIFY(!preview.plan_tile(preview.tiles().first(), QRect(0, 0, 60, 33)).details);
    }

    void empty_state()
    {
        VMonitorsPreview preview;
        preview.resize(600, 180);
        QVERIFY(preview.tiles().isEmpty());
        QVERIFY(preview.tile_rects().isEmpty());
        QVERIFY(painted(preview, QColor(QStringLiteral("#999a9b"))));
        QVERIFY(!painted(preview, QColor(QStringLiteral("#0795df"))));
        QCOMPARE(preview.minimumHeight(), 180);

        // The only text, grey, in the middle of the widget.
        const recording drawn = record(preview);
        QCOMPARE(drawn.texts.size(), 1);
        const drawn_text& notice = drawn.texts.first();
        QCOMPARE(notice.text, QStringLiteral("Мониторы не обнаружены"));
        QCOMPARE(notice.color, QColor(QStringLiteral("#999a9b")));
        QVERIFY2(qAbs(middle(notice) - 300) <= 1, qPrintable(QString::number(middle(notice))));
        QVERIFY(notice.at.y() > 80 && notice.at.y() < 110);

        // With a monitor the notice goes.
        preview.set_monitors({make_monitor(0, QRect(0, 0, 1920, 1080), true)});
        QVERIFY(record(preview).named(QStringLiteral("Мониторы не обнаружены")).isEmpty());
    }

    void badge_data()
    {
        QTest::addColumn<int>("primary");
        QTest::newRow("the first primary") << 0;
        QTest::newRow("the second primary") << 1;
        QTest::newRow("no primary") << -1;
    }

    // "основной" in the top right corner of the primary monitor's tile, nowhere else.
    void badge()
    {
        QFETCH(int, primary);
        VMonitorsPreview preview;
        preview.resize(600, 180);
        preview.set_monitors({make_monitor(0, QRect(0, 0, 1920, 1080), primary == 0),
                              make_monitor(1, QRect(1920, 0, 1920, 1080), primary == 1)});
        const QList<drawn_text> badges = record(preview).named(QStringLiteral("основной"));
        if (primary < 0) {
            QVERIFY(badges.isEmpty());
            return;
        }
        QCOMPARE(badges.size(), 1);
        const drawn_text& badge = badges.first();
        QCOMPARE(badge.color, QColor(QStringLiteral("#e7b04a")));
        const QRect inner = preview.tile_rects().at(primary).adjusted(4, 4, -4, -4);
        QVERIFY2(qAbs(badge.at.x() + badge.width - (inner.right() + 1)) <= 1, qPrintable(QString::number(badge.at.x())));
        QVERIFY(badge.at.y() > inner.top() && badge.at.y() < inner.top() + 14);
    }

    // Room enough: the number and, right of it on the same row, the icon and the name.
    void side_by_side_layout()
    {
        VMonitorsPreview preview;
        preview.resize(600, 180);
        preview.set_monitors({make_monitor(0, QRect(0, 0, 1920, 1080), true, QStringLiteral("Dell U2415")),
                              make_monitor(1, QRect(1920, 0, 1920, 1080), false)});
        const QRect tile = preview.tile_rects().first();
        const recording drawn = record(preview);
        QCOMPARE(drawn.named(QStringLiteral("1")).size(), 1);
        QCOMPARE(drawn.named(QStringLiteral("Dell U2415")).size(), 1);
        const drawn_text number = drawn.named(QStringLiteral("1")).first();
        const drawn_text name = drawn.named(QStringLiteral("Dell U2415")).first();
        QCOMPARE(number.color, QColor(QStringLiteral("#ffffff")));
        QCOMPARE(name.color, QColor(QStringLiteral("#999a9b")));
        QVERIFY(tile.contains(number.at.toPoint()) && tile.contains(name.at.toPoint()));
        QVERIFY(name.at.x() >= number.at.x() + number.width + 10 + 18 - 1);
        QVERIFY2(qAbs(name.at.y() - number.at.y()) < 14, qPrintable(QStringLiteral("%1 %2").arg(name.at.y()).arg(number.at.y())));
        // The pair is centred in the tile.
        const qreal pair_middle = (number.at.x() + name.at.x() + name.width) / 2;
        QVERIFY2(qAbs(pair_middle - (tile.left() + tile.width() / 2.0)) <= 2, qPrintable(QString::number(pair_middle)));
        // One 14 x 14 icon per tile, just left of its name.
        QCOMPARE(drawn.pixmaps.size(), 2);
        const QRectF icon = drawn.pixmaps.first();
        QCOMPARE(icon.size(), QSizeF(14, 14));
        QCOMPARE(icon.left(), name.at.x() - 18);
    }

    // Little room: the number above, the name elided and centred below it.
    void compact_layout()
    {
        VMonitorsPreview preview;
        preview.resize(200, 180);
        preview.set_monitors(
            {make_monitor(0, QRect(0, 0, 1920, 1080), true, QStringLiteral("Очень длинное имя монитора")),
             make_monitor(1, QRect(1920, 0, 1920, 1080), false)});
        const QRect tile = preview.tile_rects().first();
        QCOMPARE(tile, QRect(18, 68, 80, 43));
        const recording drawn = record(preview);
        QCOMPARE(drawn.named(QStringLiteral("1")).size(), 1);
        const drawn_text number = drawn.named(QStringLiteral("1")).first();
        drawn_text name;
        for (const drawn_text& t : drawn.texts) {
            if (t.text.startsWith(QStringLiteral("Очень")))
                name = t;
        }
        QVERIFY2(name.text.endsWith(QChar(0x2026)), qPrintable(name.text));
        QVERIFY(name.width <= 72);
        QVERIFY(tile.contains(number.at.toPoint()) && tile.contains(name.at.toPoint()));
        // The number's line starts 15 below the tile's top, the name's line ends 4
        // above its bottom, stacked.
        QVERIFY2(number.at.y() > tile.top() + 15 && name.at.y() > number.at.y() && name.at.y() <= tile.bottom() - 4,
                 qPrintable(QStringLiteral("%1 %2").arg(number.at.y()).arg(name.at.y())));
        const qreal centre = tile.left() + tile.width() / 2.0;
        QVERIFY2(qAbs(middle(number) - centre) <= 1, qPrintable(QString::number(middle(number))));
        QVERIFY2(qAbs(middle(name) - centre) <= 1, qPrintable(QString::number(middle(name))));
        // Tiles under 96 x 64 draw no icon.
        QVERIFY(drawn.pixmaps.isEmpty());
    }
};

QTEST_MAIN(test_monitors_preview)
#include "test_monitors_preview.moc"

#include "api/client.h"
#include "db/server.h"
#include "db/servers.h"
#include "events/VEventsControlDelegate.h"
#include "events/VEventsIconDelegate.h"
#include "events/VEventsView.h"
#include "events/events_model.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtGui/QMovie>
#include <QtGui/QPainter>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QToolButton>
#include <QtTest/QtTest>

#include <algorithm>
#include <QtTest/qtestspontaneevent.h>

namespace {

const QColor row_colour(200, 160, 120);

bool near(const QColor& a, const QColor& b, int tolerance)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

QString describe(const QColor& colour)
{
    return QStringLiteral("(%1, %2, %3)").arg(colour.red()).arg(colour.green()).arg(colour.blue());
}

QPixmap solid(const QColor& colour)
{
    QPixmap pixmap(64, 64);
    pixmap.fill(colour);
    return pixmap;
}

// One cell of column 2 painted by the icon delegate onto a plain image.
QImage paint_icon_cell(QStandardItemModel& model, QSize decoration, QStyle::State state)
{
    QWidget widget;
    QImage image(100, 44, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QStyleOptionViewItem option;
    option.initFrom(&widget);
    option.rect = image.rect();
    option.decorationSize = decoration;
    option.state = state;
    option.widget = &widget;
    VEventsIconDelegate delegate;
    QPainter painter(&image);
    delegate.paint(&painter, option, model.index(0, 2));
    return image;
}

} // namespace

class events_view_test : public QObject
{
    Q_OBJECT

private slots:
    // The columns follow the table's width: the time fits its text, the icon and
    // button columns keep 32 px, camera and type take their share and the
    // description stretches; a show (also one the system makes) and every change of
    // width size them again, over widths the user dragged.
    void widths_follow_the_table_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("narrow") << 480;
        QTest::newRow("middle") << 720;
        QTest::newRow("wide") << 1400;
    }

    void widths_follow_the_table()
    {
        QFETCH(int, width);
        QStandardItemModel model(3, 6);
        VEventsView view;
        view.setModel(&model);
        QCOMPARE(view.verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
        QCOMPARE(view.horizontalHeader()->defaultAlignment(), Qt::AlignLeft | Qt::AlignVCenter);
        view.resize(width, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        for (int row = 0; row < 3; ++row)
            QCOMPARE(view.rowHeight(row), 44);
        const auto check = [&view](const char* when) {
            const QString text = QStringLiteral("%1: table %2, columns %3 %4 %5 %6 %7 %8")
                                     .arg(QString::fromLatin1(when))
                                     .arg(view.viewport()->width())
                                     .arg(view.columnWidth(0))
                                     .arg(view.columnWidth(1))
                                     .arg(view.columnWidth(2))
                                     .arg(view.columnWidth(3))
                                     .arg(view.columnWidth(4))
                                     .arg(view.columnWidth(5));
            const int time = view.fontMetrics().horizontalAdvance(QStringLiteral("2026.12.17, 14:52:27"));
            QVERIFY2(view.columnWidth(0) >= time, qPrintable(text));
            // The style's least section may be wider.
            const int narrow = std::max(VEventsView::narrow_column, view.horizontalHeader()->minimumSectionSize());
            QVERIFY2(view.columnWidth(2) == narrow, qPrintable(text));
            QVERIFY2(view.columnWidth(5) == narrow, qPrintable(text));
            QVERIFY2(view.columnWidth(4) >= VEventsView::least_description, qPrintable(text));
            // The row fills the table and nothing scrolls sideways.
            const int length = view.horizontalHeader()->length();
            QVERIFY2(length <= view.viewport()->width() && length >= view.viewport()->width() - 2, qPrintable(text));
            const int rest = view.viewport()->width() - view.columnWidth(0) - 2 * VEventsView::narrow_column;
            if (rest * VEventsView::name_share >= view.horizontalHeader()->sectionSizeHint(3)) {
                QVERIFY2(view.columnWidth(1) >= int(rest * VEventsView::name_share), qPrintable(text));
                QVERIFY2(view.columnWidth(3) >= int(rest * VEventsView::name_share), qPrintable(text));
            }
        };
        check("shown");
        if (QTest::currentTestFailed())
            return;

        const int description = view.columnWidth(4);
        view.resize(width + 300, 300);
        check("widened");
        if (QTest::currentTestFailed())
            return;
        QVERIFY(view.columnWidth(4) > description);

        for (int column = 0; column < 4; ++column)
            view.setColumnWidth(column, 60);
        view.hide();
        view.show();
        check("shown again");
        if (QTest::currentTestFailed())
            return;

        // A show the system makes (a window restored) sizes them as well.
        for (int column = 0; column < 4; ++column)
            view.setColumnWidth(column, 60);
        QShowEvent restored;
        QSpontaneKeyEvent::setSpontaneous(&restored);
        QVERIFY(restored.spontaneous());
        QApplication::sendEvent(&view, &restored);
        check("restored");
    }

    // While loading the rows are darkened by half and the spinner's frame sits in the
    // middle; afterwards the rows look as before and the animation has stopped.
    void loading_overlay()
    {
        QStandardItemModel model(3, 6);
        VEventsView view;
        view.setModel(&model);
        view.setShowGrid(false);
        QPalette palette = view.palette();
        palette.setColor(QPalette::Base, row_colour);
        view.setPalette(palette);
        view.resize(640, 360);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto* movie = view.findChild<QMovie*>();
        QVERIFY(movie);
        QVERIFY2(movie->isValid(), qPrintable(movie->lastErrorString()));
        QWidget* viewport = view.viewport();
        const QImage before = viewport->grab().toImage();
        const QPoint far_away(5, 20); // in the first row, far from the centre

        view.set_loading(true);
        QVERIFY(view.is_loading());
        QCOMPARE(movie->state(), QMovie::Running);
        const QImage frame = movie->currentImage().convertToFormat(QImage::Format_ARGB32);
        const QImage loading = viewport->grab().toImage();
        const QColor dark = loading.pixelColor(far_away);
        const QColor row = before.pixelColor(far_away);
        const QColor half(row.red() * 128 / 255, row.green() * 128 / 255, row.blue() * 128 / 255);
        QVERIFY2(near(dark, half, 2), qPrintable(describe(dark)));

        QVERIFY(!frame.isNull());
        const QPoint centre = QRect(viewport->mapFrom(&view, QPoint(0, 0)), view.size()).center();
        const QPoint origin = centre - frame.rect().center();
        int compared = 0;
        for (int y = 0; y < frame.height(); ++y) {
            for (int x = 0; x < frame.width(); ++x) {
                const QColor spinner = frame.pixelColor(x, y);
                if (spinner.alpha() < 250)
                    continue;
                const QColor shown = loading.pixelColor(origin + QPoint(x, y));
                QVERIFY2(near(shown, spinner, 3), qPrintable(describe(shown) + describe(spinner)));
                ++compared;
            }
        }
        QVERIFY(compared > 0);

        view.set_loading(false);
        QCOMPARE(movie->state(), QMovie::NotRunning);
        QCOMPARE(viewport->grab().toImage(), before);
    }

    void icon_centred_data()
    {
        QTest::addColumn<QSize>("decoration");
        QTest::addColumn<int>("half_size");
        QTest::addColumn<bool>("selected");
        QTest::newRow("decoration size") << QSize(16, 16) << 8 << false;
        QTest::newRow("no decoration size: 24 x 24") << QSize() << 12 << false;
        QTest::newRow("selected: the on state") << QSize(16, 16) << 8 << true;
    }

    void icon_centred()
    {
        QFETCH(QSize, decoration);
        QFETCH(int, half_size);
        QFETCH(bool, selected);
        QStandardItemModel model(1, 3);
        QIcon icon;
        icon.addPixmap(solid(Qt::green), QIcon::Normal, QIcon::Off);
        icon.addPixmap(solid(Qt::blue), QIcon::Normal, QIcon::On);
        model.setItem(0, 2, new QStandardItem(icon, QStringLiteral("текст")));
        const QStyle::State state = QStyle::State_Enabled | (selected ? QStyle::State_Selected : QStyle::State_None);
        const QImage image = paint_icon_cell(model, decoration, state);
        const QColor expected = selected ? QColor(Qt::blue) : QColor(Qt::green);
        const QPoint centre(50, 22);
        QCOMPARE(image.pixelColor(centre), expected);
        QCOMPARE(image.pixelColor(centre + QPoint(-half_size, -half_size)), expected);
        QCOMPARE(image.pixelColor(centre + QPoint(half_size - 1, half_size - 1)), expected);
        QVERIFY(image.pixelColor(centre + QPoint(-half_size - 1, 0)) != expected);
        QVERIFY(image.pixelColor(centre + QPoint(half_size, 0)) != expected);
    }

    // A null icon and the cell's text leave only the background brush.
    void null_icon_background_only()
    {
        QStandardItemModel model(1, 3);
        auto* item = new QStandardItem(QStringLiteral("текст"));
        item->setBackground(QBrush(Qt::red));
        model.setItem(0, 2, item);
        const QImage image = paint_icon_cell(model, QSize(16, 16), QStyle::State_Enabled);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                QCOMPARE(image.pixelColor(x, y), QColor(Qt::red));
        }
    }
};

// The edit button of bookmark rows against a signed-in test server.
class events_control_delegate_test : public QObject
{
    Q_OBJECT

private:
    testsupport::test_server server;
    QString signed_in;

    bool sign_in(const QString& login)
    {
        if (signed_in == login && db::servers::instance()->find(QString()))
            return true;
        if (db::server* main = db::servers::instance()->find(QString()))
            db::servers::instance()->remove(main->ident());
        static const QMap<QString, QString> passwords{{QStringLiteral("admin"), QStringLiteral("admin-pass")},
                                                      {QStringLiteral("op"), QStringLiteral("p&ss w+rd%")},
                                                      {QStringLiteral("viewer"), QStringLiteral("viewer-pass")}};
        QString failure;
        const bool added = db::servers::instance()->add(QStringLiteral("main"), server.address(), login,
                                                        passwords.value(login), failure, {}, {}, 5000);
        if (!added)
            qWarning() << failure;
        signed_in = added ? login : QString();
        return added;
    }

    static models::events::record bookmark(int subject, int author)
    {
        models::events::record row;
        row.ident = db::events::ident{QString(), 501};
        row.time = QDateTime(QDate(2024, 3, 5), QTime(10, 0));
        row.subject = subject;
        row.author = author;
        return row;
    }

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QVERIFY2(server.start(), qPrintable(server.error_text()));
    }

    void cleanupTestCase()
    {
        if (db::server* main = db::servers::instance()->find(QString()))
            db::servers::instance()->remove(main->ident());
    }

    void edit_button_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("subject");
        QTest::addColumn<int>("author");
        QTest::addColumn<bool>("registered");
        QTest::addColumn<bool>("button");
        QTest::newRow("other subject, administrator") << "admin" << 126 << 0 << true << false;
        QTest::newRow("bookmarks off") << "viewer" << 215 << 21 << true << false;
        QTest::newRow("administrator, no author") << "admin" << 215 << 0 << true << true;
        QTest::newRow("administrator, other author") << "admin" << 215 << 7 << true << true;
        QTest::newRow("author") << "op" << 215 << 7 << true << true;
        QTest::newRow("other author") << "op" << 215 << 8 << true << false;
        QTest::newRow("no author") << "op" << 215 << 0 << true << false;
        QTest::newRow("server gone") << "admin" << 215 << 0 << false << false;
    }

    void edit_button()
    {
        QFETCH(QString, user);
        QFETCH(int, subject);
        QFETCH(int, author);
        QFETCH(bool, registered);
        QFETCH(bool, button);
        QVERIFY(sign_in(user));
        if (!registered) {
            db::servers::instance()->remove(db::servers::instance()->find(QString())->ident());
            signed_in.clear();
        }
        models::events model;
        QVERIFY(model.add_records({bookmark(subject, author)}, true));
        VEventsView view;
        view.setModel(&model);
        auto* delegate = new VEventsControlDelegate(&view);
        view.setItemDelegateForColumn(5, delegate);
        view.resize(1600, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.viewport()->repaint();
        auto* edit = qobject_cast<QToolButton*>(view.indexWidget(model.index(0, 5)));
        QCOMPARE(edit != nullptr, button);
        if (!edit)
            return;
        QCOMPARE(edit->property("record").value<db::events::ident>(), model.record_of({QString(), 501}).ident);
        QVERIFY(!edit->icon().isNull());
        QSignalSpy clicked(delegate, &VEventsControlDelegate::button);
        edit->click();
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(clicked.at(0).at(0).value<db::events::ident>(), (db::events::ident{QString(), 501}));

        // A "record" that is no ident reports the empty one.
        edit->setProperty("record", QStringLiteral("-/501"));
        edit->click();
        QCOMPARE(clicked.size(), 2);
        QCOMPARE(clicked.at(1).at(0).value<db::events::ident>(), db::events::ident());
    }
};

VELUNAR_TEST(events_view_test)
VELUNAR_TEST(events_control_delegate_test)
#include "test_events_view.moc"

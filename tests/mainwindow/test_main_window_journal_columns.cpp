#include "content_fixture.h"
#include "mainwindow_fixture.h"
#include "events/VEvents.h"
#include "events/VEventsView.h"
#include "mainwindow/MainWindow.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtTest/QtTest>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>

using namespace contenttest;
using mainwindowtest::clear_registry;

namespace {

const QSize least_screen(1280, 720);

void settle()
{
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

QString widths_text(const VEventsView* view)
{
    QStringList columns;
    for (int column = 0; column < view->horizontalHeader()->count(); ++column)
        columns << QString::number(view->columnWidth(column));
    return QStringLiteral("table %1, columns %2").arg(view->viewport()->width()).arg(columns.join(QLatin1Char(' ')));
}

} // namespace

// The journal's columns in the main window on the smallest screen it is built for:
// a row shows its camera, its type and the start of its description, and the
// columns follow the table when it widens (the side panel folded).
class main_window_journal_columns_test : public QObject
{
    Q_OBJECT

    server_fixture server;
    account_settings account;

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QCOMPARE(QGuiApplication::primaryScreen()->size(), least_screen);
        // Rows of camera 2 ("Парковка") of the intercom call subject.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QJsonArray events;
        for (int id = 1; id <= 5; ++id)
            events.append(QJsonObject{{"ID", id}, {"CameraID", 2}, {"EventSubjectID", 310}, {"CTS", double(now - id * 60)},
                                      {"Time", double(now - id * 60)}, {"Message2", QStringLiteral("Звонок в квартиру 12")}});
        QVERIFY2(server.start({{QStringLiteral("event_subjects.json"),
                                R"([{"ID": 310, "Name": "Вызов домофона", "CameraIDs": [1, 2]}])"},
                               {QStringLiteral("events.json"), QJsonDocument(events).toJson()}}),
                 qPrintable(server.error));
        QVERIFY(account.load({}, false));
    }

    void cleanupTestCase() { clear_registry(); }

    void columns_readable_and_following_the_table()
    {
        MainWindow window(environment_of(account.manager.get()));
        window.resize(least_screen);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activate_tag(tag(node_tag::journal, 0));
        settle();
        VEventsView* view = window.journal()->table();
        // The first rows size the columns again for what they hold.
        QTRY_COMPARE_WITH_TIMEOUT(view->model()->rowCount(), 5, testsupport::event_deadline_ms);
        settle();
        QVERIFY(view->isVisible());
        QHeaderView* header = view->horizontalHeader();
        const QFontMetrics metrics(view->font());
        // Texts of the demo's rows, with the padding of a cell.
        const int camera = metrics.horizontalAdvance(QStringLiteral("Парковка")) + 12;
        const int type = metrics.horizontalAdvance(QStringLiteral("Вызов домофона")) + 12;
        // The start of a description, and the demo's description whole: the window
        // leaves the table room for it at this size.
        const int description = VEventsView::least_description;
        // A cell elides what is wider than the cell less its text margins.
        const int text_margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        const int whole_description =
            std::max(static_cast<QAbstractItemView*>(view)->sizeHintForColumn(4),
                     metrics.horizontalAdvance(QStringLiteral("Звонок в квартиру 12")) + 2 * text_margin);
        const int time = metrics.horizontalAdvance(QStringLiteral("2026.12.17, 14:52:27")) + 12;

        const QString narrow = widths_text(view);
        qInfo().noquote() << "1280x720:" << narrow;
        QVERIFY2(view->columnWidth(0) >= time, qPrintable(narrow));
        QVERIFY2(view->columnWidth(1) >= camera, qPrintable(narrow));
        QVERIFY2(view->columnWidth(3) >= type, qPrintable(narrow));
        QVERIFY2(view->columnWidth(4) >= description, qPrintable(narrow));
        QVERIFY2(view->columnWidth(4) >= whole_description,
                 qPrintable(narrow + QStringLiteral(", description needs %1").arg(whole_description)));
        // The row fits the table: nothing to scroll sideways.
        QVERIFY2(header->length() <= view->viewport()->width(), qPrintable(narrow));

        // Folding the side panel widens the table; its columns take the width.
        const int table = view->viewport()->width();
        const int camera_before = view->columnWidth(1);
        const int type_before = view->columnWidth(3);
        const int description_before = view->columnWidth(4);
        window.p_top_panel_section_clicked();
        settle();
        const QString wide = widths_text(view);
        qInfo().noquote() << "side panel folded:" << wide;
        // The table widens to its readable width; the preview takes what is left over.
        QVERIFY2(view->viewport()->width() > table + 100 && view->viewport()->width() >= VEvents::readable_table_width,
                 qPrintable(wide));
        QVERIFY2(view->columnWidth(1) >= camera_before && view->columnWidth(3) >= type_before, qPrintable(wide));
        QVERIFY2(view->columnWidth(4) > description_before, qPrintable(wide));
        QVERIFY2(header->length() >= view->viewport()->width() - 2 && header->length() <= view->viewport()->width(),
                 qPrintable(wide));

        // Unfolded again, the columns fit the narrower table.
        window.p_top_panel_section_clicked();
        settle();
        const QString back = widths_text(view);
        QVERIFY2(header->length() <= view->viewport()->width(), qPrintable(back));
        QVERIFY2(view->columnWidth(1) >= camera && view->columnWidth(3) >= type, qPrintable(back));
        window.close();
    }
};

QTEST_MAIN(main_window_journal_columns_test)
#include "test_main_window_journal_columns.moc"

#include "../app/startup/modal_answers.h"
#include "core/logs/journal.h"
#include "core/logs/log_routing.h"
#include "common/application.h"
#include "sidenav/VSideNav.h"
#include "sidenav/sidenav_button.h"
#include "sidenav/sidenav_main.h"
#include "sidenav/sidenav_model.h"
#include "sidenav/sidenav_proxy.h"
#include "support/test_support.h"

#include <QtGui/QDrag>
#include <QtGui/QPaintEngine>
#include <QtGui/QPainterPath>
#include <QtTest/QtTest>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

#include <memory>

namespace {

using tag = sidenav_model::tag_compound;
using node_tag = sidenav_model::node_tag;

// A paint device that keeps the texts drawn on it and the shapes filled in red,
// and nothing else.
class text_recorder : public QPaintDevice
{
    class engine : public QPaintEngine
    {
    public:
        text_recorder* owner = nullptr;
        QBrush brush;
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState& state) override
        {
            if (state.state() & QPaintEngine::DirtyBrush)
                brush = state.brush();
        }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPath(const QPainterPath& path) override
        {
            if (brush.style() != Qt::NoBrush && brush.color() == QColor(Qt::red))
                owner->red_shapes.append(path.boundingRect());
        }
        void drawTextItem(const QPointF&, const QTextItem& item) override { owner->texts.append(item.text()); }
        Type type() const override { return QPaintEngine::User; }
    };

public:
    text_recorder() { paint_engine.owner = this; }
    QPaintEngine* paintEngine() const override { return &paint_engine; }
    QStringList texts;
    QList<QRectF> red_shapes;

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return 400;
        case PdmHeight: return 48;
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
        case PdmDepth: return 32;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    mutable engine paint_engine;
};

sidenav_model::record view_record(node_tag type, quint32 id, const QString& name,
                                  const sidenav_model::record_list& children = {})
{
    sidenav_model::record r;
    r.tag = tag(type, id);
    r.name = name;
    r.children = children;
    return r;
}

// Debug records of Qt's category since the mark that hold the text, with repeats.
int qt_records_since(qint64 mark, const QString& text)
{
    int found = 0;
    for (const logs::record& r : testsupport::journal_records_since(mark, int(logs::category::qt))) {
        if (r.lines.join(QLatin1Char('\n')).contains(text))
            found += 1 + int(r.repeats);
    }
    return found;
}

} // namespace

// The navigation tree's delegates and the tree itself over a model with a private
// views folder "Группа" (6:10) holding the view "Вид" (7:11), and the journal.
class sidenav_tree_test : public QObject
{
    Q_OBJECT

    std::unique_ptr<sidenav_model> model;
    std::unique_ptr<sidenav_proxy> proxy;
    std::unique_ptr<VSideNav> tree;

    QModelIndex row_of(const tag& t, int column = 0) const
    {
        // Through column 0: the model gives a column's parent in that column, which
        // the proxy does not map.
        return proxy->mapFromSource(model->index_of(t, 0)).siblingAtColumn(column);
    }

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        logs::install_log_routing();
    }

    void cleanupTestCase() { qInstallMessageHandler(nullptr); }

    void init()
    {
        common::application::instance()->set_edit_mode(false);
        model = std::make_unique<sidenav_model>();
        model->add_private_views({view_record(node_tag::private_views_dir, 10, QStringLiteral("Группа"),
                                              {view_record(node_tag::private_views_element, 11, QStringLiteral("Вид"))})},
                                 tag(node_tag::private_views, 0));
        proxy = std::make_unique<sidenav_proxy>();
        proxy->setSourceModel(model.get());
        tree = std::make_unique<VSideNav>();
        tree->setModel(proxy.get());
        tree->resize(320, 700);
        tree->show();
        QVERIFY(QTest::qWaitForWindowExposed(tree.get()));
    }

    void cleanup()
    {
        tree.reset();
        proxy.reset();
        model.reset();
        common::application::instance()->set_edit_mode(false);
    }

    void counter_badge_text_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("shown");
        QTest::newRow("99") << 99 << QStringLiteral("99");
        QTest::newRow("100") << 100 << QStringLiteral("99+");
        QTest::newRow("negative") << -1 << QStringLiteral("99+");
    }

    void counter_badge_text()
    {
        QFETCH(int, count);
        QFETCH(QString, shown);
        auto counter = std::make_shared<sidenav_model::record_counter>();
        counter->count = count;
        model->add_notification(tag(node_tag::journal, 0), counter);

        text_recorder device;
        QPainter painter(&device);
        QStyleOptionViewItem option;
        option.initFrom(tree.get());
        option.widget = tree.get();
        option.rect = QRect(0, 0, 256, 48);
        delegates::sidenav_main delegate(tree.get());
        delegate.paint(&painter, option, row_of(tag(node_tag::journal, 0)));
        painter.end();
        QVERIFY2(device.texts.contains(shown), qPrintable(device.texts.join(QLatin1Char('|'))));
        QVERIFY(device.texts.contains(QStringLiteral("Журнал")));
    }

    // The journal has no row button: its badges reach 32 px into the button column.
    void badges_stand_from_the_right_edge()
    {
        for (int i = 0; i < 2; ++i) {
            auto counter = std::make_shared<sidenav_model::record_counter>();
            counter->count = i + 1;
            model->add_notification(tag(node_tag::journal, 0), counter);
        }
        text_recorder device;
        QPainter painter(&device);
        QStyleOptionViewItem option;
        option.initFrom(tree.get());
        option.widget = tree.get();
        option.rect = QRect(0, 0, 256, 48);
        delegates::sidenav_main delegate(tree.get());
        delegate.paint(&painter, option, row_of(tag(node_tag::journal, 0)));
        painter.end();
        const int right = option.rect.right() + delegates::sidenav::strip_width;
        QCOMPARE(device.red_shapes.size(), 2);
        QCOMPARE(device.red_shapes.at(0), QRectF(right - 28, 16, 24, 16));
        QCOMPARE(device.red_shapes.at(1), QRectF(right - 60, 16, 24, 16));
    }

    void name_length_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("refusal"); // empty: accepted
        QTest::newRow("64 characters") << QString(64, QChar(0x0416)) << QString();
        QTest::newRow("65 characters") << QString(65, QChar(0x0416)) << QStringLiteral("Слишком длинное имя");
        QTest::newRow("empty") << QString() << QStringLiteral("Укажите имя");
    }

    void name_length()
    {
        QFETCH(QString, name);
        QFETCH(QString, refusal);
        const QModelIndex view = row_of(tag(node_tag::private_views_element, 11));
        QVERIFY(view.isValid());
        delegates::sidenav_main delegate(tree.get());
        QLineEdit editor;
        editor.setText(name);
        startup_test::modal_answers answers({QStringLiteral("ok")});
        delegate.setModelData(&editor, proxy.get(), view);
        if (refusal.isEmpty()) {
            QVERIFY(answers.seen.isEmpty());
            QCOMPARE(view.data().toString(), name);
        } else {
            QCOMPARE(answers.seen.size(), 1);
            QCOMPARE(answers.seen.at(0).title, QStringLiteral("Редактирование"));
            QCOMPARE(answers.seen.at(0).text, refusal);
            QCOMPARE(view.data().toString(), QStringLiteral("Вид"));
        }
    }

    // Without a main server the user is no administrator.
    void button_types_data()
    {
        QTest::addColumn<tag>("element");
        QTest::addColumn<bool>("edit_mode");
        QTest::addColumn<int>("button");
        const auto row = [](const char* name, tag element, bool edit, VSideNav::btn_type button) {
            QTest::newRow(name) << element << edit << int(button);
        };
        row("alarm screen", tag(node_tag::alarm_monitor, 3), false, VSideNav::edit_alarm_monitor);
        row("common views root", tag(node_tag::common_views, 0), false, VSideNav::none);
        row("common views root, editing", tag(node_tag::common_views, 0), true, VSideNav::none);
        row("private views root", tag(node_tag::private_views, 0), false, VSideNav::views_setup);
        row("private views root, editing", tag(node_tag::private_views, 0), true, VSideNav::add_view);
        row("private folder", tag(node_tag::private_views_dir, 10), false, VSideNav::none);
        row("private folder, editing", tag(node_tag::private_views_dir, 10), true, VSideNav::add_view);
        row("private view", tag(node_tag::private_views_element, 11), false, VSideNav::none);
        row("private view, editing", tag(node_tag::private_views_element, 11), true, VSideNav::edit_view);
        row("cameras root", tag(node_tag::cameras, 0), false, VSideNav::manage_servers);
        row("maps and plans root", tag(node_tag::maps_and_plans, 0), false, VSideNav::views_setup);
        row("maps and plans root, editing", tag(node_tag::maps_and_plans, 0), true, VSideNav::add_map);
        row("journal", tag(node_tag::journal, 0), true, VSideNav::none);
    }

    void button_types()
    {
        QFETCH(tag, element);
        QFETCH(bool, edit_mode);
        QFETCH(int, button);
        model->add_alarm_monitors({view_record(node_tag::alarm_monitor, 3, QStringLiteral("Тревоги"))});
        common::application::instance()->set_edit_mode(edit_mode);
        const delegates::sidenav_button delegate(tree.get());
        QCOMPARE(int(delegate.button_type(row_of(element, 1))), button);
        QCOMPARE(delegate.has_button(row_of(element)), button != VSideNav::none);
    }

    void view_button_only_in_edit_mode()
    {
        tree->expandAll();
        const QModelIndex button_cell = row_of(tag(node_tag::private_views_element, 11), 1);
        tree->grab();
        QVERIFY(!tree->indexWidget(button_cell));
        QVERIFY(!tree->findChild<QToolButton*>(QStringLiteral("sidenav_edit_view")));

        common::application::instance()->set_edit_mode(true);
        tree->grab();
        auto* button = qobject_cast<QToolButton*>(tree->indexWidget(button_cell));
        QVERIFY(button);
        QCOMPARE(button->objectName(), QStringLiteral("sidenav_edit_view"));
        QCOMPARE(button->toolTip(), QStringLiteral("Настроить вид"));
        QCOMPARE(button->property("btn").toBool(), true);

        QSignalSpy pressed(tree.get(), &VSideNav::element_button);
        button->click();
        QCOMPARE(pressed.size(), 1);
        QCOMPARE(pressed.at(0).at(0).toModelIndex(), row_of(tag(node_tag::private_views_element, 11)));
        QCOMPARE(pressed.at(0).at(1).value<VSideNav::btn_type>(), VSideNav::edit_view);

        common::application::instance()->set_edit_mode(false);
        tree->grab();
        QVERIFY(!tree->indexWidget(button_cell));
        QTRY_VERIFY_WITH_TIMEOUT(!tree->findChild<QToolButton*>(QStringLiteral("sidenav_edit_view")),
                                 testsupport::event_deadline_ms);
    }

    void committed_name_is_reported_once()
    {
        tree->expandAll();
        QSignalSpy named(tree.get(), &VSideNav::element_named);
        const QPersistentModelIndex view = row_of(tag(node_tag::private_views_element, 11));
        tree->edit_new_element(view);
        auto* editor = qobject_cast<QLineEdit*>(tree->indexWidget(view));
        QVERIFY(editor);
        QCOMPARE(editor->text(), QStringLiteral("Вид"));
        editor->setText(QStringLiteral("Новый вид"));
        // The delegate commits a Return from the event loop.
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(named.size(), 1, testsupport::event_deadline_ms);
        QCOMPARE(named.at(0).at(0).toModelIndex(), QModelIndex(view));
        QCOMPARE(named.at(0).at(1).toBool(), true);
        QCOMPARE(view.data().toString(), QStringLiteral("Новый вид"));

        // A second naming is opened once the first has closed; Escape reports nothing.
        tree->edit_element(view);
        editor = qobject_cast<QLineEdit*>(tree->indexWidget(view));
        QVERIFY(editor);
        editor->setText(QStringLiteral("Отменённое имя"));
        QTest::keyClick(editor, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!tree->indexWidget(view), testsupport::event_deadline_ms);
        QCoreApplication::processEvents();
        QCOMPARE(named.size(), 1);
        QCOMPARE(view.data().toString(), QStringLiteral("Новый вид"));

        // Names written from elsewhere are no namings.
        QVERIFY(proxy->setData(view, QStringLiteral("Третье имя"), Qt::EditRole));
        QCOMPARE(view.data().toString(), QStringLiteral("Третье имя"));
        QCOMPARE(named.size(), 1);
    }

    void left_click_toggles_a_group_without_selecting_it()
    {
        const QModelIndex group = row_of(tag(node_tag::private_views_dir, 10));
        tree->expand(row_of(tag(node_tag::private_views, 0)));
        QVERIFY(!tree->isExpanded(group));
        QSignalSpy clicked(tree.get(), &QAbstractItemView::clicked);
        const QPoint at = tree->visualRect(group).center();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QVERIFY(tree->isExpanded(group));
        QVERIFY(!tree->selectionModel()->hasSelection());
        QVERIFY(tree->currentIndex().siblingAtColumn(0) != group);
        QCOMPARE(clicked.size(), 0);
        // Also through the branch column, and back closed.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                          tree->visualRect(row_of(tag(node_tag::private_views_dir, 10), 2)).center());
        QVERIFY(!tree->isExpanded(group));
        QVERIFY(!tree->selectionModel()->hasSelection());

        // A view is selectable: the click selects it.
        tree->expand(group);
        const QModelIndex view = row_of(tag(node_tag::private_views_element, 11));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualRect(view).center());
        QCOMPARE(tree->currentIndex(), view);
        QCOMPARE(clicked.size(), 1);
    }

    void drop_indicator_spans_the_three_columns_data()
    {
        QTest::addColumn<int>("offset");   // from the top of the group's row
        QTest::addColumn<int>("line_y");   // from the top of the row: where the blue line runs
        QTest::newRow("onto the group") << 24 << 1;
        QTest::newRow("between rows") << 2 << 0;
    }

    void drop_indicator_spans_the_three_columns()
    {
        QFETCH(int, offset);
        QFETCH(int, line_y);
        // As the main window sets the tree up for views setup.
        tree->set_setup_mode(true);
        tree->setDragDropMode(QAbstractItemView::DragDrop);
        tree->expandAll();
        const QModelIndex group = row_of(tag(node_tag::private_views_dir, 10));
        const QRect row = tree->visualRect(group).united(tree->visualRect(row_of(tag(node_tag::private_views_dir, 10), 2)));
        QCOMPARE(row.width(), tree->viewport()->width());
        const QPoint at(row.center().x(), row.top() + offset);

        QMimeData keys;
        keys.setData(QString::fromLatin1(sidenav_model::storage_keys_mime), "main/private_view/11");
        QDragEnterEvent enter(at, Qt::MoveAction | Qt::CopyAction, &keys, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &enter);
        QDragMoveEvent move(at, Qt::MoveAction | Qt::CopyAction, &keys, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &move);
        QVERIFY(move.isAccepted());
        QCursor::setPos(tree->viewport()->mapToGlobal(at));

        const QImage shown = tree->viewport()->grab().toImage();
        const QColor blue(QStringLiteral("#3498db"));
        // Across all three columns, in the name, button and branch columns alike.
        for (const int x : {row.left() + 40, tree->columnViewportPosition(1) + 16, tree->columnViewportPosition(2) + 16})
            QCOMPARE(shown.pixelColor(x, row.top() + line_y), blue);
        // A rectangle's sides only onto the group; between rows just the line.
        QCOMPARE(shown.pixelColor(row.left() + 1, row.center().y()) == blue, line_y == 1);

        QDragLeaveEvent leave;
        QApplication::sendEvent(tree->viewport(), &leave);
    }

    // The offscreen platform ends a drag at once, which leaves the drag object to look at.
    void drag_carries_the_row_keys_and_its_picture()
    {
        model->add_camera_server(1, QStringLiteral("Сервер"));
        sidenav_model::record camera = view_record(node_tag::cameras_element, 50, QStringLiteral("Камера 5"));
        camera.data = QVariant::fromValue(common::camera::ident(QString(), 5));
        model->add_cameras({camera}, tag(node_tag::cameras_server, 1));
        tree->set_setup_mode(true);
        tree->setDragDropMode(QAbstractItemView::DragDrop);
        tree->expandAll();
        const QModelIndex row = row_of(tag(node_tag::cameras_element, 50));
        const QPoint from = tree->visualRect(row).center();
        QTest::mousePress(tree->viewport(), Qt::LeftButton, Qt::NoModifier, from);
        for (const int step : {2, 4 * QApplication::startDragDistance()}) {
            const QPoint to = from + QPoint(step, 0);
            QMouseEvent move(QEvent::MouseMove, to, tree->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(tree->viewport(), &move);
        }
        auto* drag = tree->findChild<QDrag*>();
        QVERIFY(drag);
        QCOMPARE(QString::fromLatin1(drag->mimeData()->data(QString::fromLatin1(sidenav_model::storage_keys_mime))),
                 QStringLiteral("main/camera/5,main/camera/5,main/camera/5"));
        const QImage picture = drag->pixmap().toImage();
        QCOMPARE(picture.size(), QSize(tree->viewport()->width(), delegates::sidenav::row_height));
        QCOMPARE(drag->hotSpot(), QPoint(picture.width() / 2, picture.height() / 2));
        // Three quarters opaque.
        QCOMPARE(qAlpha(picture.pixel(picture.width() / 2, 2)), 191);
        QTest::mouseRelease(tree->viewport(), Qt::LeftButton, Qt::NoModifier, from);
    }

    void same_unavailable_list_writes_one_record()
    {
        const common::camera::ident_list down{common::camera::ident(QString(), 5), common::camera::ident(QString(), 9)};
        const qint64 mark = testsupport::journal_mark();
        model->mark_unavailable_cameras(down);
        model->mark_unavailable_cameras(down);
        QCOMPARE(qt_records_since(mark, QStringLiteral("mark_unavailable_cameras")), 1);
        model->mark_unavailable_cameras({});
        QCOMPARE(qt_records_since(mark, QStringLiteral("mark_unavailable_cameras")), 2);
    }
};

VELUNAR_TEST(sidenav_tree_test)
#include "test_sidenav_tree.moc"

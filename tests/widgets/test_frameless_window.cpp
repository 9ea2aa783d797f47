// The frameless window, its central widget and title bar: the hit test, the mouse on
// the caption and the edges, the caption buttons, the frame and the system menu.
#include "core/utils/manual_clock.h"
#include "support/test_support.h"
#include "widgets/VFramelessCentralWidget.h"
#include "widgets/VFramelessWindow.h"
#include "widgets/VTitleBar.h"

#include <QtTest/QtTest>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>

Q_DECLARE_METATYPE(Qt::WindowStates)

namespace {

// Records the window manager's move and resize instead of starting them.
class recording_window : public VFramelessWindow
{
public:
    using VFramelessWindow::VFramelessWindow;
    int moves = 0;
    QList<Qt::Edges> resizes;

protected:
    void startSystemMove() override { ++moves; }
    void startSystemResize(Qt::Edges edges) override { resizes << edges; }
};

// A shown 400 x 300 window with the compact title bar and a button in its right slot.
struct framed_window {
    explicit framed_window(QWidget* owner = nullptr)
        : window(owner)
    {
        central = new VFramelessCentralWidget(&window, &clock);
        central->setTitleBarMode(VTitleBar::CompactCaption);
        central->setCentralWidget(new QWidget);
        auto* right = new QWidget;
        auto* layout = new QHBoxLayout(right);
        layout->setContentsMargins(0, 0, 0, 0);
        right_button = new QPushButton(QStringLiteral("Кнопка"), right);
        right_button->setFixedSize(60, 24);
        layout->addWidget(right_button);
        central->setRightTitleBarWidget(right);
        window.setCentralWidget(central);
        window.resize(400, 300);
    }

    bool show()
    {
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        settle();
        return true;
    }

    // Runs the zero-delay decoration update and the mask update after it.
    void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        clock.advance(VFramelessCentralWidget::mask_delay_ms);
    }

    QPushButton* caption_button(const char* name) const
    {
        return central->titleBar()->findChild<QPushButton*>(QLatin1String(name));
    }

    utils::manual_clock clock;
    recording_window window;
    VFramelessCentralWidget* central = nullptr;
    QPushButton* right_button = nullptr;
};

QImage icon_image(const QIcon& icon)
{
    return icon.pixmap(QSize(16, 16)).toImage();
}

} // namespace

class FramelessWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::isolate_user_folders(); }

    void hit_test_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QPoint>("point"); // logical
        QTest::addColumn<Qt::WindowStates>("state");
        QTest::addColumn<bool>("resizable");
        QTest::addColumn<int>("code");

        const Qt::WindowStates normal = Qt::WindowNoState;
        for (const qreal ratio : {1.0, 2.0}) {
            auto row = [ratio](const char* name) {
                return &QTest::newRow(qPrintable(QStringLiteral("%1 at %2").arg(QLatin1String(name)).arg(ratio)));
            };
            *row("top left") << ratio << QPoint(2, 2) << normal << true << 13;
            *row("top right") << ratio << QPoint(397, 3) << normal << true << 14;
            *row("bottom left") << ratio << QPoint(1, 296) << normal << true << 16;
            *row("bottom right") << ratio << QPoint(399, 299) << normal << true << 17;
            *row("left") << ratio << QPoint(0, 150) << normal << true << 10;
            *row("left, last pixel of the border") << ratio << QPoint(7, 150) << normal << true << 10;
            *row("left, first pixel inside") << ratio << QPoint(8, 150) << normal << true << 1;
            *row("right") << ratio << QPoint(393, 150) << normal << true << 11;
            *row("top") << ratio << QPoint(200, 4) << normal << true << 12;
            *row("bottom") << ratio << QPoint(200, 292) << normal << true << 15;
            *row("caption") << ratio << QPoint(200, 20) << normal << true << 2;
            *row("caption, last row") << ratio << QPoint(200, 29) << normal << true << 2;
            *row("below the caption") << ratio << QPoint(200, 30) << normal << true << 1;
            *row("caption inside a mask") << ratio << QPoint(120, 20) << normal << true << 1;
            *row("maximised: corner is caption") << ratio << QPoint(2, 2) << Qt::WindowStates(Qt::WindowMaximized)
                                                 << true << 2;
            *row("maximised: side is client") << ratio << QPoint(2, 150) << Qt::WindowStates(Qt::WindowMaximized)
                                              << true << 1;
            *row("fixed size: corner is caption") << ratio << QPoint(2, 2) << normal << false << 2;
            *row("fixed size: bottom is client") << ratio << QPoint(200, 299) << normal << false << 1;
            *row("full screen: caption") << ratio << QPoint(200, 20) << Qt::WindowStates(Qt::WindowFullScreen) << true
                                         << 1;
            *row("full screen: corner") << ratio << QPoint(0, 0) << Qt::WindowStates(Qt::WindowFullScreen) << true << 1;
        }
    }

    void hit_test()
    {
        QFETCH(qreal, ratio);
        QFETCH(QPoint, point);
        QFETCH(Qt::WindowStates, state);
        QFETCH(bool, resizable);
        QFETCH(int, code);
        // A 400 x 300 window (logical) with a 30-pixel caption and a mask on x 100..149.
        const QRegion masks(QRect(100, 0, 50, 30));
        const QPoint physical(qRound(point.x() * ratio), qRound(point.y() * ratio));
        const QSize size(qRound(400 * ratio), qRound(300 * ratio));
        QCOMPARE(VFramelessWindow::hitTest(physical, size, ratio, 30, masks, state, resizable), code);
    }

    void caption_buttons_follow_the_owner()
    {
        framed_window main;
        QVERIFY(main.show());
        QVERIFY(!main.caption_button("titlebar_minimize_btn")->isHidden());
        QVERIFY(!main.caption_button("titlebar_maximize_btn")->isHidden());
        QVERIFY(!main.caption_button("titlebar_close_btn")->isHidden());

        framed_window owned(&main.window);
        QVERIFY(owned.show());
        QCOMPARE(owned.window.windowHandle()->transientParent(), main.window.windowHandle());
        QVERIFY(owned.caption_button("titlebar_minimize_btn")->isHidden());
        QVERIFY(owned.caption_button("titlebar_maximize_btn")->isHidden());
        QVERIFY(!owned.caption_button("titlebar_close_btn")->isHidden());
        // The close button's mask lies at the right end of the title bar, the others are empty.
        QPushButton* close = owned.caption_button("titlebar_close_btn");
        VTitleBar* bar = owned.central->titleBar();
        QCOMPARE(owned.window.closeMask().boundingRect(),
                 QRect(close->mapTo(&owned.window, QPoint(0, 0)), QSize(30, 30)));
        QCOMPARE(close->mapTo(bar, QPoint(close->width(), 0)).x(), bar->width());
        QVERIFY(owned.window.minimizeMask().isEmpty());
        QVERIFY(owned.window.maximizeMask().isEmpty());
    }

    void frame_and_icon_follow_maximising()
    {
        framed_window framed;
        QVERIFY(framed.show());
        QFrame* frame = framed.central->frame();
        QPushButton* maximize = framed.caption_button("titlebar_maximize_btn");
        // A border of one pixel around the title bar, none while maximised.
        const auto title_bar_at = [&] { return framed.central->titleBar()->mapTo(frame, QPoint(0, 0)); };
        QTRY_COMPARE_WITH_TIMEOUT(title_bar_at(), QPoint(1, 1), testsupport::event_deadline_ms);

        framed.window.showMaximized();
        QTRY_VERIFY_WITH_TIMEOUT(framed.window.isMaximized(), testsupport::event_deadline_ms);
        QTRY_COMPARE_WITH_TIMEOUT(title_bar_at(), QPoint(0, 0), testsupport::event_deadline_ms);
        QVERIFY(framed.central->titleBar()->isMaximized());
        QCOMPARE(icon_image(maximize->icon()), icon_image(QIcon(QStringLiteral(":/svg/restore.svg"))));

        // Full screen hides the title bar and keeps the masks.
        const QRegion close_mask = framed.window.closeMask();
        QVERIFY(!close_mask.isEmpty());
        framed.window.showFullScreen();
        QTRY_VERIFY_WITH_TIMEOUT(framed.central->titleBar()->isHidden(), testsupport::event_deadline_ms);
        framed.settle();
        QCOMPARE(framed.window.closeMask(), close_mask);
        framed.window.showNormalOrMaximized();
        QTRY_VERIFY_WITH_TIMEOUT(framed.window.isMaximized(), testsupport::event_deadline_ms);
        QTRY_VERIFY_WITH_TIMEOUT(!framed.central->titleBar()->isHidden(), testsupport::event_deadline_ms);

        maximize->click(); // restores
        QTRY_VERIFY_WITH_TIMEOUT(!framed.window.isMaximized(), testsupport::event_deadline_ms);
        QTRY_COMPARE_WITH_TIMEOUT(title_bar_at(), QPoint(1, 1), testsupport::event_deadline_ms);
        QCOMPARE(icon_image(maximize->icon()), icon_image(QIcon(QStringLiteral(":/svg/maximize.svg"))));
    }

    void fixed_size_window_stays_as_it_is()
    {
        framed_window framed;
        framed.window.setFixedSize(400, 300);
        QVERIFY(framed.show());
        framed.window.showMaximized();
        framed.window.showFullScreen();
        QCoreApplication::processEvents();
        QCOMPARE(framed.window.windowState(), Qt::WindowNoState);
    }

    void inactive_window_dims_its_icons()
    {
        framed_window framed;
        QVERIFY(framed.show());
        VTitleBar* bar = framed.central->titleBar();
        QPushButton* close = framed.caption_button("titlebar_close_btn");
        const QImage bright = icon_image(QIcon(QStringLiteral(":/svg/close.svg")));
        bar->setActive(false);
        const QImage dim = icon_image(close->icon());
        bool painted = false;
        for (int y = 0; y < bright.height(); ++y) {
            for (int x = 0; x < bright.width(); ++x) {
                const QRgb b = bright.pixel(x, y);
                const QRgb d = dim.pixel(x, y);
                QCOMPARE(qAlpha(d), qAlpha(b));
                if (qAlpha(b) >= 128) {
                    painted = true;
                    const int expected = qRound(qRed(b) * VTitleBar::inactive_shade);
                    QVERIFY2(qAbs(qRed(d) - expected) <= 2, qPrintable(QStringLiteral("%1 %2").arg(qRed(d)).arg(expected)));
                }
            }
        }
        QVERIFY(painted);
        bar->setActive(true);
        QCOMPARE(icon_image(close->icon()), bright);
    }

    void centre_slot_stays_in_the_middle()
    {
        VFramelessWindow window;
        VTitleBar bar(&window, nullptr);
        bar.resize(600, 48);
        auto* left = new QWidget;
        left->setFixedWidth(40);
        bar.setLeftTitleBarWidget(left);
        bar.setCenterTitleBarWidget(new QWidget);
        bar.show();
        QCoreApplication::processEvents(); // shows the three caption buttons
        QCOMPARE(bar.rightWidth(), 3 * 48);
        bar.updateWindow();
        bar.layout()->activate();
        const int centre = bar.centerContainer()->geometry().center().x();
        QVERIFY2(qAbs(centre - 300) <= 1, qPrintable(QString::number(centre)));

        bar.setLeftTitleBarWidget(nullptr);
        QVERIFY(bar.leftContainer()->isHidden());
        QCOMPARE(bar.leftWidth(), 0);
    }

    void caption_drag_moves_and_edges_resize()
    {
        framed_window framed;
        QVERIFY(framed.show());
        QWindow* handle = framed.window.windowHandle();
        QVERIFY(handle);
        const QPoint caption(150, 15);
        QCOMPARE(framed.window.hitTest(caption), int(VFramelessWindow::hit_caption));

        QTest::mousePress(handle, Qt::LeftButton, {}, caption);
        QTest::mouseMove(handle, caption + QPoint(QApplication::startDragDistance() + 2, 0));
        QCOMPARE(framed.window.moves, 1);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, caption + QPoint(QApplication::startDragDistance() + 2, 0));

        // Edges set the resize cursor while the mouse passes over them.
        QTest::mouseMove(handle, QPoint(2, 150));
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::SizeHorCursor);
        QTest::mouseMove(handle, QPoint(2, 2));
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::SizeFDiagCursor);
        QTest::mouseMove(handle, QPoint(200, 150));
        QVERIFY(!QGuiApplication::overrideCursor());

        QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(2, 150));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(2, 150));
        QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(398, 298));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(398, 298));
        QCOMPARE(framed.window.resizes, (QList<Qt::Edges>{Qt::LeftEdge, Qt::BottomEdge | Qt::RightEdge}));

        // A widget placed in the title bar keeps its clicks.
        QSignalSpy clicked(framed.right_button, &QPushButton::clicked);
        const QPoint on_button = framed.right_button->mapTo(&framed.window, framed.right_button->rect().center());
        QCOMPARE(framed.window.hitTest(on_button), int(VFramelessWindow::hit_client));
        // So is the strip between it and the caption buttons.
        const QPoint between(framed.caption_button("titlebar_minimize_btn")->mapTo(&framed.window, QPoint(0, 0)).x() - 2,
                             on_button.y());
        QCOMPARE(framed.window.hitTest(between), int(VFramelessWindow::hit_client));
        QTest::mouseClick(handle, Qt::LeftButton, {}, on_button);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(framed.window.moves, 1);
    }

    void transparent_title_bar_widget_stays_caption()
    {
        framed_window framed;
        auto* left = new QWidget;
        auto* layout = new QHBoxLayout(left);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* label_button = new QPushButton(QStringLiteral("Метка"), left);
        label_button->setFixedSize(60, 24);
        layout->addWidget(label_button);
        framed.central->setLeftTitleBarWidget(left, true);
        QVERIFY(framed.show());
        const QPoint on_label = label_button->mapTo(&framed.window, label_button->rect().center());
        QCOMPARE(framed.window.hitTest(on_label), int(VFramelessWindow::hit_caption));

        framed.central->setLeftTitleBarWidget(left, false);
        framed.settle();
        QCOMPARE(framed.window.hitTest(on_label), int(VFramelessWindow::hit_client));
    }

    void caption_double_click_maximises_and_restores()
    {
        framed_window framed;
        QVERIFY(framed.show());
        QWindow* handle = framed.window.windowHandle();
        QTest::mouseDClick(handle, Qt::LeftButton, {}, QPoint(150, 15));
        QTRY_VERIFY_WITH_TIMEOUT(framed.window.isMaximized(), testsupport::event_deadline_ms);
        framed.settle();
        QTest::mouseDClick(handle, Qt::LeftButton, {}, QPoint(150, 15));
        QTRY_VERIFY_WITH_TIMEOUT(!framed.window.isMaximized(), testsupport::event_deadline_ms);

        // Without the maximise hint a double-click does nothing.
        framed_window owned(&framed.window);
        QVERIFY(owned.show());
        QTest::mouseDClick(owned.window.windowHandle(), Qt::LeftButton, {}, QPoint(150, 15));
        QCoreApplication::processEvents();
        QVERIFY(!owned.window.isMaximized());
    }

    void system_menu_follows_the_state()
    {
        auto states = [](VFramelessWindow& window) {
            QScopedPointer<QMenu> menu(window.createSystemMenu());
            QStringList enabled;
            for (QAction* action : menu->actions()) {
                if (!action->isSeparator() && action->isEnabled())
                    enabled << action->text();
            }
            return enabled;
        };
        framed_window framed;
        QVERIFY(framed.show());
        QCOMPARE(states(framed.window), (QStringList{QStringLiteral("Переместить"), QStringLiteral("Размер"),
                                                     QStringLiteral("Свернуть"), QStringLiteral("Развернуть"),
                                                     QStringLiteral("Закрыть")}));
        framed.window.showMaximized();
        QTRY_VERIFY_WITH_TIMEOUT(framed.window.isMaximized(), testsupport::event_deadline_ms);
        const QStringList maximised = states(framed.window);
        QVERIFY(maximised.contains(QStringLiteral("Восстановить")));
        QVERIFY(maximised.contains(QStringLiteral("Закрыть")));
        for (const char* greyed : {"Переместить", "Размер", "Развернуть"})
            QVERIFY2(!maximised.contains(QString::fromUtf8(greyed)), greyed);

        framed_window owned(&framed.window);
        QVERIFY(owned.show());
        QCOMPARE(states(owned.window), (QStringList{QStringLiteral("Переместить"), QStringLiteral("Размер"),
                                                    QStringLiteral("Закрыть")}));

        // The chosen command runs from the event loop.
        owned.window.runSystemCommand(VFramelessWindow::command_size);
        owned.window.runSystemCommand(VFramelessWindow::command_close);
        QTRY_VERIFY_WITH_TIMEOUT(!owned.window.isVisible(), testsupport::event_deadline_ms);
        QCOMPARE(owned.window.resizes, (QList<Qt::Edges>{Qt::BottomEdge | Qt::RightEdge}));
    }

    void owner_and_main_window()
    {
        framed_window main;
        QVERIFY(VFramelessWindow::mainWindow());
        auto* inner = new QWidget(main.central->centralWidget());
        inner->setObjectName(QStringLiteral("inner"));
        QCOMPARE(VFramelessWindow::ownerWindow(inner), &main.window);
        QCOMPARE(VFramelessWindow::findParentByName(inner, QStringLiteral("FramelessFrame")), main.central->frame());
        QCOMPARE(VFramelessWindow::findParentByName(inner, QStringLiteral("inner")), nullptr);
        QWidget loose;
        QCOMPARE(VFramelessWindow::ownerWindow(&loose), VFramelessWindow::mainWindow());
    }
};

VELUNAR_TEST(FramelessWindowTest)
#include "test_frameless_window.moc"

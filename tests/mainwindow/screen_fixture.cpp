#include "screen_fixture.h"

#include "mainwindow/MainWindow.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "support/test_support.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace screentest {

bool signed_in::start(const QMap<QString, QByteArray>& files)
{
    testsupport::isolate_user_folders();
    if (!server.start(files))
        return false;
    settings::manager* settings = settings::manager::instance();
    const settings::account account(server.server.address(), QStringLiteral("admin"), QStringLiteral("admin-pass"));
    settings->set_current_account(account);
    settings::user_settings user = settings->user_settings();
    user.common.always_show_player_buttons = true;
    settings->set_user_settings(account, user);
    return true;
}

bool show_over_screen(MainWindow& window)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    window.setGeometry(available);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    // The window's first show puts it at its remembered size: over the area again.
    window.setGeometry(available);
    return QTest::qWaitFor([&] { return window.geometry() == available; }, testsupport::event_deadline_ms);
}

void settle_layouts()
{
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

QRect global_rect(const QWidget* widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

QString rect_text(const QRect& rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

QWidget* widget_at(QPoint global)
{
    QWindow* top = QGuiApplication::topLevelAt(global);
    if (!top)
        return nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowHandle() != top)
            continue;
        QWidget* child = widget->childAt(widget->mapFromGlobal(global));
        return child ? child : widget;
    }
    return nullptr;
}

bool click_at(QPoint global)
{
    QWindow* top = QGuiApplication::topLevelAt(global);
    if (!top)
        return false;
    QTest::mouseMove(top, top->mapFromGlobal(global));
    QTest::mouseClick(top, Qt::LeftButton, Qt::NoModifier, top->mapFromGlobal(global));
    return true;
}

} // namespace screentest

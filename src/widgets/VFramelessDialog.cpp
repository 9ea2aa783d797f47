#include "widgets/VFramelessDialog.h"

#include "core/utils/widgets.h"
#include "settings/screen_fit.h"
#include "widgets/VFramelessCentralWidget.h"
#include "widgets/VFramelessWindow.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QDialog>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QShortcut>

#include <algorithm>
#include <cmath>

namespace {

constexpr int no_limit = 16777215; // QWIDGETSIZE_MAX

// A window larger than its screen's available area is made to fit it.
void fit_screen(QWidget* window, QDialog* dialog, const QWidget* owner)
{
    const QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QSize area = screen->availableGeometry().size();
    const QSize excess(qMax(0, window->width() - area.width()), qMax(0, window->height() - area.height()));
    if (excess.isNull())
        return;
    // A dialog of a fixed size larger than the screen (its title bar included)
    // gives up the difference; its layout takes the rest in.
    if (dialog->minimumSize() == dialog->maximumSize()) {
        dialog->setFixedSize((dialog->size() - excess).expandedTo(QSize(1, 1)));
        window->setFixedSize(window->size() - excess);
    } else {
        window->setMinimumSize(window->minimumSize().boundedTo(area));
        window->resize(window->size().boundedTo(area));
    }
}

// A stored rectangle to restore: none when there is none or it has no size.
// A stored rectangle that meets a screen: the dialog reopens there, pushed wholly onto
// it; one that meets none is dropped (the dialog centres on its owner).
bool stored_geometry(const QRect* geometry)
{
    if (!geometry || !geometry->isValid())
        return false;
    const QList<QScreen*> screens = QGuiApplication::screens();
    return std::any_of(screens.begin(), screens.end(),
                       [geometry](const QScreen* screen) { return screen->availableGeometry().intersects(*geometry); });
}

QString inherited_style(QWidget* widget)
{
    for (QWidget* up = widget; up; up = up->parentWidget()) {
        if (!up->styleSheet().isEmpty())
            return up->styleSheet();
    }
    return utils::load_stylesheet(QStringLiteral("global"), false);
}

VFramelessCentralWidget* make_central(VFramelessWindow* window, QWidget* content,
                                      VFramelessCentralWidget* alignment_source, QWidget* left_widget,
                                      QWidget* right_widget, bool title_visible)
{
    auto* central = new VFramelessCentralWidget(window);
    central->setTitleBarMode(VTitleBar::CompactCaption);
    central->setCentralWidget(content);
    central->setLeftTitleBarWidget(left_widget);
    central->setRightTitleBarWidget(right_widget);
    if (alignment_source)
        central->setTitleAlignment(alignment_source->titleAlignment());
    central->setTitleVisible(title_visible);
    window->setCentralWidget(central);
    return central;
}

} // namespace

int VFramelessDialog::exec(QDialog* dialog, QWidget* owner, VFramelessCentralWidget* alignment_source,
                           QWidget* left_widget, QWidget* right_widget, bool title_visible, bool resizable,
                           QRect* geometry, bool* maximised)
{
    if (!dialog)
        return 0;
    if (VFramelessWindow::systemTitleBar()) {
        if (stored_geometry(geometry))
            dialog->setGeometry(settings::on_screen(*geometry));
        if (maximised && *maximised)
            dialog->setWindowState(dialog->windowState() | Qt::WindowMaximized);
        const int result = dialog->exec();
        if (maximised)
            *maximised = dialog->isMaximized();
        if (geometry)
            *geometry = dialog->isMaximized() ? dialog->normalGeometry() : dialog->geometry();
        return result;
    }

    QWidget* old_parent = dialog->parentWidget();
    const Qt::WindowFlags old_flags = dialog->windowFlags();
    QWidget* run_owner = owner ? owner : VFramelessWindow::ownerWindow(dialog);
    const QString style = inherited_style(old_parent);
    dialog->setWindowFlags(Qt::Widget);

    auto* window = new VFramelessWindow(run_owner);
    window->setObjectName(QStringLiteral("FramelessDialog"));
    window->setStyleSheet(style);
    if (resizable)
        window->addMinMaxButtons();
    window->resize(dialog->size());
    make_central(window, dialog, alignment_source, left_widget, right_widget, title_visible);

    VFramelessDialog runner;
    const int result = runner.run(dialog, window, run_owner, resizable, geometry, maximised);
    if (dialog) {
        dialog->setParent(old_parent, old_flags);
    }
    window->deleteLater();
    return result;
}

int VFramelessDialog::execDefault(QDialog* dialog, QWidget* owner, QRect* geometry, bool* maximised)
{
    return exec(dialog, owner, nullptr, nullptr, nullptr, true, true, geometry, maximised);
}

int VFramelessDialog::run(QDialog* run_dialog, VFramelessWindow* run_window, QWidget* run_owner, bool run_resizable,
                          QRect* run_geometry, bool* run_maximised)
{
    if (!run_dialog || !run_window || !run_owner)
        return 0;
    dialog = run_dialog;
    window = run_window;
    owner = run_owner;
    resizable = run_resizable;
    geometry = run_geometry;
    maximised = run_maximised;

    window->installEventFilter(this);
    dialog->installEventFilter(this);
    window->setWindowModality(Qt::ApplicationModal);
    message_box = qobject_cast<QMessageBox*>(dialog) || qobject_cast<QInputDialog*>(dialog);
    window->setWindowTitle(dialog->windowTitle().isNull() ? QCoreApplication::applicationName()
                                                          : dialog->windowTitle());
    if (!dialog->windowIcon().isNull())
        window->setWindowIcon(dialog->windowIcon());
    if (window->isMinimized())
        window->showNormal();
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window, nullptr, nullptr, Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, dialog, &QDialog::reject);

    QTimer::singleShot(0, this, &VFramelessDialog::place);
    dialog->setVisible(true);
    loop.exec();

    window->removeEventFilter(this);
    if (dialog)
        dialog->removeEventFilter(this);
    if (maximised)
        *maximised = window->isMaximized();
    if (geometry)
        *geometry = window->isMaximized() ? window->normalGeometry() : window->geometry();
    delete escape;
    if (!dialog)
        return 0;
    const int result = dialog->result();
    dialog->hide();
    dialog->setParent(nullptr);
    window->setParent(nullptr);
    return result;
}

void VFramelessDialog::place()
{
    if (!window || !dialog)
        return;
    if (resizable) {
        window->setMinimumSize(window->minimumSizeHint());
        window->setMaximumSize(no_limit, no_limit);
        window->resize(window->size().expandedTo(window->sizeHint()));
    } else if (message_box) {
        window->setFixedSize(window->sizeHint());
    } else if (dialog->maximumSize() != dialog->minimumSize()) {
        window->setMinimumSize(dialog->minimumSize());
        window->setMaximumSize(dialog->maximumSize());
    } else {
        window->setFixedSize(window->sizeHint());
    }
    fit_screen(window, dialog, owner);
    if (stored_geometry(geometry))
        window->setGeometry(settings::on_screen(*geometry));
    else
        centerOnOwner(window, owner);
    window->show();
    if (maximised && *maximised)
        window->showMaximized();
}

void VFramelessDialog::centerOnOwner(QWidget* target, QWidget* owner_widget)
{
    if (!target || !owner_widget)
        return;
    QScreen* screen = owner_widget->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect area = screen->availableGeometry();
    const qreal ratio = screen->devicePixelRatio() > 0 ? screen->devicePixelRatio() : 1.0;
    area.moveTopLeft(QPoint(static_cast<int>(std::floor(area.left() / ratio)),
                            static_cast<int>(std::floor(area.top() / ratio))));
    QRect rect(QPoint(0, 0), target->size());
    rect.moveCenter(owner_widget->geometry().center());
    if (rect.left() < area.left())
        rect.moveLeft(area.left());
    else if (rect.right() > area.right())
        rect.moveRight(area.right());
    if (rect.top() < area.top())
        rect.moveTop(area.top());
    else if (rect.bottom() > area.bottom())
        rect.moveBottom(area.bottom());
    target->setGeometry(rect);
}

bool VFramelessDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window) {
        if (event->type() == QEvent::Close) {
            QPointer<QWidget> to_activate = owner;
            QTimer::singleShot(0, [to_activate] {
                if (auto* frameless = qobject_cast<VFramelessWindow*>(to_activate.data()))
                    frameless->activateWindow();
                else if (to_activate)
                    to_activate->activateWindow();
            });
            loop.quit();
        } else if (event->type() == QEvent::LayoutRequest && !resizable) {
            if (window->sizeHint() != window->size()) {
                window->setFixedSize(window->sizeHint());
                // What arrives after the show (the frame's border) may take it past
                // the screen again.
                fit_screen(window, dialog, owner);
            }
        }
    } else if (watched == dialog) {
        if (event->type() == QEvent::Show && window)
            window->activateWindow();
        else if (event->type() == QEvent::Hide && window)
            window->close();
    }
    return QObject::eventFilter(watched, event);
}

void VFramelessDialog::show(QWidget* widget, QWidget* owner, VFramelessCentralWidget* alignment_source,
                            QWidget* left_widget, QWidget* right_widget, bool title_visible)
{
    if (!widget)
        return;
    if (VFramelessWindow::systemTitleBar()) {
        widget->show();
        widget->setGeometry(QRect(widget->pos(), QSize(widget->minimumWidth(), widget->minimumHeight())));
        return;
    }
    auto* window = new VFramelessWindow(owner);
    window->setObjectName(QStringLiteral("FloatingWindow"));
    window->resize(widget->size());
    window->setAttribute(Qt::WA_DeleteOnClose);
    widget->setAttribute(Qt::WA_DeleteOnClose);
    make_central(window, widget, alignment_source, left_widget, right_widget, title_visible);
    if (!widget->windowTitle().isEmpty())
        window->setWindowTitle(widget->windowTitle());
    window->show();
}

// LoginDialog: the window's widgets and layout, its frame drawn and dragged by
// the mouse, and its height fitted to the page shown, centred on the primary screen.
#include "settings_ui/LoginDialog.h"

#include "widgets/VAuthLineEdit.h"
#include "widgets/VServerLoadingProgress.h"
#include "widgets/small_widgets.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

QPushButton* link_button(const QString& name, const QString& text, const QString& accessible, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAccessibleName(accessible);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(false);
    return button;
}

VAuthLineEdit* password_edit(const QString& name, const QString& text, QWidget* parent)
{
    auto* edit = new VAuthLineEdit(parent);
    edit->setObjectName(name);
    edit->setAccessibleName(text);
    edit->setPlaceholderText(text);
    edit->setEchoMode(QLineEdit::Password);
    edit->setAlignment(Qt::AlignCenter);
    return edit;
}

QLabel* centred_label(const QString& name, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    // Server texts land here: markup in them shows as it stands.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

// Calls back after the watched widget was shown or hidden.
class visibility_watch : public QObject
{
public:
    visibility_watch(QObject* parent, std::function<void()> changed)
        : QObject(parent)
        , changed(std::move(changed))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
            changed();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> changed;
};

} // namespace

void LoginDialog::build_form()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("Dialog"));
    resize(300, 520);
    setMinimumSize(300, 520);
    setMaximumSize(300, 520);

    ui.main_layout = new QVBoxLayout(this);
    ui.main_layout->setObjectName(QStringLiteral("main_layout"));
    ui.main_layout->setSpacing(16);
    ui.main_layout->setContentsMargins(36, 36, 36, 36);
    ui.logo = new VLogoLabel(this);
    ui.logo->setObjectName(QStringLiteral("logo"));
    // Full width (the picture is scaled to it), centred inside.
    ui.logo->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    ui.main_layout->addWidget(ui.logo, 0, Qt::AlignTop);

    ui.pages = new QStackedWidget(this);
    ui.pages->setObjectName(QStringLiteral("pages"));
    ui.main_layout->addWidget(ui.pages);

    ui.login_page = new QWidget(ui.pages);
    ui.login_page->setObjectName(QStringLiteral("login_page"));
    auto* login_layout = new QVBoxLayout(ui.login_page);
    login_layout->setObjectName(QStringLiteral("login_page_layout"));
    login_layout->setSpacing(16);
    login_layout->setContentsMargins(0, 0, 0, 0);
    auto* server_layout = new QHBoxLayout;
    server_layout->setObjectName(QStringLiteral("server_layout"));
    server_layout->setSpacing(0);
    ui.server = new VComboBox(ui.login_page);
    ui.server->setObjectName(QStringLiteral("server"));
    ui.server->setEditable(true);
    ui.server->setAccessibleName(QStringLiteral("Сервер"));
    server_layout->addWidget(ui.server);
    login_layout->addLayout(server_layout);
    ui.login = new VComboBox(ui.login_page);
    ui.login->setObjectName(QStringLiteral("login"));
    ui.login->setEditable(true);
    ui.login->setAccessibleName(QStringLiteral("Логин"));
    login_layout->addWidget(ui.login);
    ui.password = password_edit(QStringLiteral("password"), QStringLiteral("Пароль"), ui.login_page);
    login_layout->addWidget(ui.password);
    ui.save_password = new QCheckBox(QStringLiteral("Запомнить пароль"), ui.login_page);
    ui.save_password->setObjectName(QStringLiteral("save_password"));
    ui.save_password->setAccessibleName(QStringLiteral("Сохранить пароль"));
    login_layout->addWidget(ui.save_password);
    ui.login_btn = new QPushButton(QStringLiteral("ВОЙТИ"), ui.login_page);
    ui.login_btn->setObjectName(QStringLiteral("login_btn"));
    ui.login_btn->setAccessibleName(QStringLiteral("Войти"));
    ui.login_btn->setDefault(true);
    login_layout->addWidget(ui.login_btn);
    ui.progress = new VServerLoadingProgress(ui.login_page);
    ui.progress->setObjectName(QStringLiteral("progress"));
    ui.progress->setMinimumSize(0, 0);
    login_layout->addWidget(ui.progress);
    // Which scheme the sign-in uses, once it is known: whether the password goes
    // encrypted or in clear.
    ui.scheme = new QLabel(ui.login_page);
    ui.scheme->setObjectName(QStringLiteral("scheme"));
    ui.scheme->setAlignment(Qt::AlignHCenter);
    ui.scheme->setWordWrap(true);
    ui.scheme->setTextFormat(Qt::PlainText);
    ui.scheme->hide();
    login_layout->addWidget(ui.scheme);
    ui.password_reset_btn = link_button(QStringLiteral("password_reset_btn"), QStringLiteral("Забыли пароль?"),
                                        QStringLiteral("Сбросить пароль"), ui.login_page);
    login_layout->addWidget(ui.password_reset_btn);
    ui.close_btn = link_button(QStringLiteral("close_btn"), QStringLiteral("Закрыть"), QStringLiteral("Закрыть"),
                               ui.login_page);
    login_layout->addWidget(ui.close_btn);
    auto* sync_layout = new QHBoxLayout;
    sync_layout->setObjectName(QStringLiteral("horizontalLayout"));
    ui.sync_btn = new QPushButton(QStringLiteral("Синхронизация"), ui.login_page);
    ui.sync_btn->setObjectName(QStringLiteral("sync_btn"));
    ui.sync_btn->setAccessibleName(QStringLiteral("Синхронизация"));
    ui.sync_btn->setCursor(Qt::PointingHandCursor);
    sync_layout->addWidget(ui.sync_btn);
    login_layout->addLayout(sync_layout);
    login_layout->addItem(new QSpacerItem(20, 59, QSizePolicy::Minimum, QSizePolicy::Expanding));
    ui.pages->addWidget(ui.login_page);
    // A row shown or hidden (the scheme's line, the progress) fits the window again:
    // it takes the line's height when it shows and gives it back when it goes.
    for (QWidget* row : ui.login_page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        row->installEventFilter(new visibility_watch(row, [this] {
            if (isVisible())
                adjust_size();
        }));
    }

    ui.password_page = new QWidget(ui.pages);
    ui.password_page->setObjectName(QStringLiteral("password_page"));
    auto* password_layout = new QVBoxLayout(ui.password_page);
    password_layout->setObjectName(QStringLiteral("password_page_layout"));
    password_layout->setSpacing(16);
    password_layout->setContentsMargins(0, 0, 0, 0);
    ui.change_title = centred_label(QStringLiteral("change_title"), QStringLiteral("Смена пароля"), ui.password_page);
    ui.change_title->setWordWrap(false);
    password_layout->addWidget(ui.change_title);
    auto* account_layout = new QVBoxLayout;
    account_layout->setObjectName(QStringLiteral("change_account_layout"));
    account_layout->setSpacing(4);
    ui.change_server = centred_label(QStringLiteral("change_server"), QString(), ui.password_page);
    ui.change_login = centred_label(QStringLiteral("change_login"), QString(), ui.password_page);
    account_layout->addWidget(ui.change_server);
    account_layout->addWidget(ui.change_login);
    password_layout->addLayout(account_layout);
    ui.change_description = centred_label(QStringLiteral("change_description"),
                                          QStringLiteral("Для продолжения работы необходимо сменить пароль"),
                                          ui.password_page);
    password_layout->addWidget(ui.change_description);
    ui.change_password = password_edit(QStringLiteral("change_password"), QStringLiteral("Новый пароль"), ui.password_page);
    password_layout->addWidget(ui.change_password);
    ui.change_password_repeat = password_edit(QStringLiteral("change_password_repeat"), QStringLiteral("Повторите пароль"),
                                              ui.password_page);
    password_layout->addWidget(ui.change_password_repeat);
    ui.change_show_password = new QCheckBox(QStringLiteral("Показать пароль"), ui.password_page);
    ui.change_show_password->setObjectName(QStringLiteral("change_show_password"));
    ui.change_show_password->setAccessibleName(QStringLiteral("Показать пароль"));
    password_layout->addWidget(ui.change_show_password);
    ui.change_error = centred_label(QStringLiteral("change_error"), QString(), ui.password_page);
    password_layout->addWidget(ui.change_error);
    ui.change_btn = new QPushButton(QStringLiteral("СМЕНИТЬ"), ui.password_page);
    ui.change_btn->setObjectName(QStringLiteral("change_btn"));
    ui.change_btn->setAccessibleName(QStringLiteral("Сменить пароль"));
    password_layout->addWidget(ui.change_btn);
    ui.change_exit_btn = link_button(QStringLiteral("change_exit_btn"), QStringLiteral("Выйти"), QStringLiteral("Выйти"),
                                     ui.password_page);
    password_layout->addWidget(ui.change_exit_btn);
    password_layout->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    ui.pages->addWidget(ui.password_page);
    ui.pages->setCurrentIndex(0);

    setTabOrder(ui.server, ui.login);
    setTabOrder(ui.login, ui.password);
    setTabOrder(ui.password, ui.save_password);
    setTabOrder(ui.save_password, ui.login_btn);
    setTabOrder(ui.login_btn, ui.password_reset_btn);
    setTabOrder(ui.password_reset_btn, ui.close_btn);
    setTabOrder(ui.close_btn, ui.sync_btn);
    setTabOrder(ui.sync_btn, ui.change_password);
    setTabOrder(ui.change_password, ui.change_password_repeat);
    setTabOrder(ui.change_password_repeat, ui.change_show_password);
    setTabOrder(ui.change_show_password, ui.change_btn);
    setTabOrder(ui.change_btn, ui.change_exit_btn);

    connect(ui.close_btn, &QPushButton::clicked, this, &QDialog::reject);
    QMetaObject::connectSlotsByName(this);
}

void LoginDialog::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void LoginDialog::mousePressEvent(QMouseEvent* event)
{
    QDialog::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
        dragging = true;
        drag_origin = event->pos();
    }
}

void LoginDialog::mouseMoveEvent(QMouseEvent* event)
{
    QDialog::mouseMoveEvent(event);
    if (dragging)
        move(pos() + event->pos() - drag_origin);
}

void LoginDialog::mouseReleaseEvent(QMouseEvent* event)
{
    QDialog::mouseReleaseEvent(event);
    dragging = false;
    drag_origin = QPoint();
}

void LoginDialog::adjust_size()
{
    const int logo_height = ui.logo ? ui.logo->minimumHeight() : 0;
    int target = 0;
    if (ui.pages->currentWidget() == ui.password_page) {
        ui.password_page->layout()->activate();
        const QMargins margins = ui.main_layout->contentsMargins();
        target = ui.password_page->sizeHint().height() + logo_height + ui.main_layout->spacing() + margins.top()
                 + margins.bottom();
    } else {
        target = int(shown_height + height_correction + float(logo_height) - 64.0f);
        // Lines shown since (the scheme of the sign-in) grow the window: never less
        // than what the page's rows need at its width, the stretch at the bottom
        // left out.
        QLayout* page = ui.login_page->layout();
        page->activate();
        ui.main_layout->activate();
        int needs = ui.main_layout->totalHeightForWidth(width());
        for (int i = 0; i < page->count(); ++i) {
            if (QSpacerItem* stretch = page->itemAt(i)->spacerItem())
                needs -= stretch->sizeHint().height();
        }
        target = std::max(target, needs);
    }
    if (target <= 0)
        return;
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    setFixedHeight(target);
    if (ui.pages->currentWidget() == ui.login_page) {
        // Wrapped lines squeezed below what they need at their width take what
        // they lack.
        for (int round = 0; round < 3; ++round) {
            ui.main_layout->activate();
            ui.login_page->layout()->activate();
            int lacking = 0;
            for (QWidget* row : ui.login_page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
                if (!row->isHidden() && row->hasHeightForWidth())
                    lacking += std::max(0, row->heightForWidth(row->width()) - row->height());
            }
            if (lacking == 0)
                break;
            setFixedHeight(height() + lacking);
        }
    }
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move((area.width() - width()) / 2, (area.height() - height()) / 2);
    }
}

#include "settings_ui/pages/VSettingsPageUsers.h"

#include "db/servers.h"
#include "settings/account_text.h"
#include "settings/manager.h"
#include "settings_ui/UserSettingsWindow.h"
#include "settings_ui/account_management.h"
#include "widgets/paste_guard.h"
#include "widgets/account_management_delegate.h"
#include "core/utils/constants.h"
#include "core/utils/text_format.h"
#include "settings/settings_file.h"
#include "widgets/VCancelableProgress.h"
#include "widgets/dialog_runners.h"

#include <QtCore/QEventLoop>
#include <QtCore/QJsonArray>
#include <QtCore/QLocale>
#include <QtCore/QMap>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtCore/QSortFilterProxyModel>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QShowEvent>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <memory>
#include <optional>

namespace settings::pages {

namespace {

using model_type = models::settings::account_management;

const QString import_function = QStringLiteral("on_import_btn_clicked");
const QString import_title = QStringLiteral("Импорт пользователей");
const QString edit_title = QStringLiteral("Редактирование пользователя");
const QString edit_failure =
    QStringLiteral("Произошла ошибка при вызове редактирования.\nОбратитесь в техническую поддержку.");

bool same_server(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// An import line as the journal may show it: the password of a line of the account
// forms (the part between its first ":" and the last "@" behind it, or all behind
// that ":") reads "hidden". A line without such a part stays as it is.
QString loggable_line(const QString& line)
{
    static const QString export_prefix = QStringLiteral("b64+acc://");
    const int from = line.startsWith(export_prefix) ? export_prefix.size() : 0;
    const int colon = line.indexOf(QLatin1Char(':'), from);
    const int at = line.lastIndexOf(QLatin1Char('@'));
    if (colon < 0 || at < 0)
        return line;
    if (at < colon)
        return line.left(colon + 1) + QStringLiteral("hidden");
    return line.left(colon + 1) + QStringLiteral("hidden") + line.mid(at);
}

// The page's sheet fixes its input dialogs at a size that many screens do not have:
// they keep it only within the available area of their screen.
void fit_to_screen(QDialog* dialog)
{
    dialog->ensurePolished();
    const QWidget* anchor = dialog->parentWidget() ? dialog->parentWidget()->window() : dialog;
    const QScreen* screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QSize room = screen->availableGeometry().size();
    dialog->setMinimumSize(dialog->minimumSize().boundedTo(room));
    dialog->setMaximumSize(dialog->maximumSize().boundedTo(room));
    dialog->resize(dialog->size().boundedTo(room));
}

// A plain-text input dialog of the page, fitted to its screen.
QInputDialog* make_text_dialog(QWidget* parent, const QString& title, const QString& label, const QString& text)
{
    auto* dialog = new QInputDialog(parent);
    dialog->setInputMode(QInputDialog::TextInput);
    dialog->setOption(QInputDialog::UsePlainTextEditForTextInput);
    dialog->setWindowTitle(title);
    dialog->setLabelText(label);
    dialog->setTextValue(text);
    fit_to_screen(dialog);
    return dialog;
}

} // namespace

VSettingsPageUsers::VSettingsPageUsers(QWidget* parent, ::settings::manager* accounts_store)
    : settings::VSettingsPage(settings::ui::page_ident::users, parent)
    , stored(accounts_store ? accounts_store : ::settings::manager::instance())
{
    setup_ui();
    set_log_name(QStringLiteral("Settings/Users"));
    setup_styling(QStringLiteral("Пользователи"), QString::fromLatin1(metaObject()->className()));

    model = new model_type(this, stored);
    proxy = new QSortFilterProxyModel(this);
    proxy->setRecursiveFilteringEnabled(true);
    proxy->setSourceModel(model);
    ui.list->setModel(proxy);
    ui.list->setItemDelegate(new ::delegates::settings::account_management(ui.list));
    // Once: the proxy keeps the order as rows come and go.
    ui.list->sortByColumn(0, Qt::AscendingOrder);
}

void VSettingsPageUsers::setup_ui()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("VSettingsPageUsers"));
    resize(800, 600);

    ui.main = new QVBoxLayout(this);
    ui.main->setObjectName(QStringLiteral("main"));
    ui.main->setSpacing(8);
    ui.main->setContentsMargins(0, 0, 0, 0);

    ui.list_layout = new QHBoxLayout();
    ui.list_layout->setObjectName(QStringLiteral("list_layout"));
    ui.list_layout->setSpacing(8);

    ui.list = new QTreeView(this);
    ui.list->setObjectName(QStringLiteral("list"));
    ui.list->setFrameShape(QFrame::NoFrame);
    ui.list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui.list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ui.list->setIconSize(QSize(24, 24));
    ui.list->header()->setVisible(false);
    ui.list_layout->addWidget(ui.list);

    ui.control_layout = new QVBoxLayout();
    ui.control_layout->setObjectName(QStringLiteral("control_layout"));
    ui.control_layout->setSpacing(8);
    auto button = [this](const char* name) {
        auto* made = new QPushButton(this);
        made->setObjectName(QString::fromLatin1(name));
        ui.control_layout->addWidget(made);
        return made;
    };
    ui.add_btn = button("add_btn");
    ui.login_btn = button("login_btn");
    ui.modify_btn = button("modify_btn");
    ui.remove_btn = button("remove_btn");
    ui.control_layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    ui.import_btn = button("import_btn");
    ui.export_btn = button("export_btn");
    ui.list_layout->addLayout(ui.control_layout);
    ui.main->addLayout(ui.list_layout);

    import_progress = new VCancelableProgress(this);
    import_progress->setObjectName(QStringLiteral("import_progress"));
    import_progress->setVisible(false);
    connect(import_progress, &VCancelableProgress::cancel, this, [this] { import_cancelled = true; });
    ui.main->addWidget(import_progress);

    ui.warning_label = new QLabel(this);
    ui.warning_label->setObjectName(QStringLiteral("warning_label"));
    ui.warning_label->setAlignment(Qt::AlignCenter);
    // Wrapped: the line never widens the page past the window.
    ui.warning_label->setWordWrap(true);
    ui.warning_label->setProperty("warning", true);
    ui.main->addWidget(ui.warning_label);

    retranslate_ui();
    QMetaObject::connectSlotsByName(this);
}

void VSettingsPageUsers::retranslate_ui()
{
    const auto texts = [](QPushButton* target, const char* text, const char* accessible) {
        target->setText(tr(text));
        target->setAccessibleName(tr(accessible));
    };
    texts(ui.add_btn, "Добавить", "Добавить пользователя");
    texts(ui.login_btn, "Войти", "Войти под пользователем");
    texts(ui.modify_btn, "Изменить", "Изменить пользователя");
    texts(ui.remove_btn, "Удалить", "Удалить пользователя");
    texts(ui.import_btn, "Импорт…", "Импортировать пользователей");
    texts(ui.export_btn, "Экспорт…", "Экспортировать пользователей");
    ui.warning_label->setText(tr("Внимание: изменение пользователей применяется автоматически"));
}

void VSettingsPageUsers::load(const settings::user_settings&)
{
    const ::settings::account current = stored->current_account();
    model->reload();
    model->set_current_account(current);
    connect(ui.list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &VSettingsPageUsers::s_list_selection_changed, Qt::UniqueConnection);
    s_list_selection_changed();
    select_account(current.server, current.login);
}

void VSettingsPageUsers::save(settings::user_settings&) {}

void VSettingsPageUsers::showEvent(QShowEvent* event)
{
    if (!event->spontaneous()) {
        const bool extended = stored->extended_debug();
        ui.import_btn->setVisible(extended);
        ui.export_btn->setVisible(extended);
    }
    settings::VSettingsPage::showEvent(event);
}

bool VSettingsPageUsers::is_current(const ::settings::account& account, const ::settings::account& current) const
{
    return account.login == current.login && same_server(account.server, current.server);
}

QModelIndex VSettingsPageUsers::first_selected() const
{
    const QModelIndexList rows = ui.list->selectionModel()->selectedRows(0);
    return rows.isEmpty() ? QModelIndex() : proxy->mapToSource(rows.first());
}

void VSettingsPageUsers::s_list_selection_changed()
{
    const QModelIndexList rows = ui.list->selectionModel()->selectedRows(0);
    if (rows.isEmpty()) {
        ui.login_btn->setEnabled(false);
        ui.modify_btn->setEnabled(false);
        ui.remove_btn->setEnabled(false);
        return;
    }
    const ::settings::account current = stored->current_account();
    bool login = rows.size() == 1;
    bool modify = rows.size() == 1;
    bool remove = true;
    for (const QModelIndex& row : rows) {
        const int type = static_cast<int>(row.data(model_type::record_type_role).value<model_type::record_type>());
        const QString server = row.data(model_type::server_role).toString();
        if (type == static_cast<int>(model_type::record_type::server)) {
            login = false;
            modify = false;
            if (same_server(server, current.server))
                remove = false;
        } else if (type == static_cast<int>(model_type::record_type::account)) {
            if (row.data(model_type::login_role).toString() == current.login && same_server(server, current.server))
                remove = false;
        } else {
            warning(QStringLiteral("s_list_selection_changed"), QStringLiteral("Unhandled type %1").arg(type));
        }
    }
    ui.login_btn->setEnabled(login);
    ui.modify_btn->setEnabled(modify);
    ui.remove_btn->setEnabled(remove);
}

void VSettingsPageUsers::select_account(const QString& server, const QString& login)
{
    // The row of that very server text first, then one that differs in letter case.
    for (const Qt::CaseSensitivity sensitivity : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
        for (int i = 0; i < model->rowCount(); ++i) {
            const QModelIndex server_row = model->index(i, 0);
            if (server_row.data(model_type::server_role).toString().compare(server, sensitivity) != 0)
                continue;
            for (int k = 0; k < model->rowCount(server_row); ++k) {
                const QModelIndex account_row = model->index(k, 0, server_row);
                if (account_row.data(model_type::login_role).toString() != login)
                    continue;
                const QModelIndex shown_server = proxy->mapFromSource(server_row);
                const QModelIndex shown_account = proxy->mapFromSource(account_row);
                ui.list->expand(shown_server);
                ui.list->scrollTo(shown_account, QAbstractItemView::EnsureVisible);
                ui.list->selectionModel()->setCurrentIndex(
                    shown_account, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                return;
            }
        }
    }
}

QList<::settings::account> VSettingsPageUsers::selected_accounts(bool allow_current, bool empty_on_current)
{
    QList<::settings::account> result;
    const QModelIndexList rows = ui.list->selectionModel()->selectedRows(0);
    if (rows.isEmpty())
        return result;
    const ::settings::account current = stored->current_account();
    for (const QModelIndex& row : rows) {
        const QModelIndex source = proxy->mapToSource(row);
        if (!source.isValid()) {
            warning(QStringLiteral("selected_accounts"), QStringLiteral("Invalid index after demapping"));
            continue;
        }
        QList<::settings::account> found;
        const ::settings::account at = model->account_at(source);
        if (!at.is_empty())
            found << at;
        else
            found = model->server_accounts(source);
        for (const ::settings::account& account : found) {
            if (!allow_current && is_current(account, current))
                return empty_on_current ? QList<::settings::account>() : result;
            if (!result.contains(account))
                result << account;
        }
    }
    return result;
}

QString VSettingsPageUsers::accounts_summary_html(const QList<::settings::account>& accounts)
{
    QMap<QString, QStringList> logins;
    for (const ::settings::account& account : accounts)
        logins[account.server] << account.login;
    QStringList pieces;
    for (auto it = logins.begin(); it != logins.end(); ++it) {
        // Servers and logins come from the user's lists and imported files: escaped.
        pieces << QStringLiteral("<div style='font-weight: bold; color: #0795df;'>%1</div>:").arg(it.key().toHtmlEscaped());
        std::sort(it.value().begin(), it.value().end());
        for (const QString& login : it.value())
            pieces << QStringLiteral("<div style='margin-left: 20px;'>%1</div>").arg(login.toHtmlEscaped());
    }
    return pieces.join(QLatin1Char('\n'));
}

common::result VSettingsPageUsers::is_new_account(const QString& server, const QString& login) const
{
    return {!model->contains(::settings::account(server, login, QByteArray())), QString()};
}

common::result test_account_login(const QString& server, const QString& login, const QString& password)
{
    QString error;
    if (db::servers::test_connection(server, login, password, error, 2000))
        return {true, QString()};
    return {false, error};
}

void VSettingsPageUsers::on_add_btn_clicked()
{
    UserSettingsWindow window([this](const QString& server, const QString& login) { return is_new_account(server, login); },
                              test_account_login, this);
    const std::optional<::settings::account> added = window.add_user();
    if (!added)
        return;
    if (stored->add_account(*added)) {
        model->add_account(*added);
        return;
    }
    error(QStringLiteral("on_add_btn_clicked"), QStringLiteral("Error adding user %1").arg(added->to_string()));
    widgets::dialog_runners::run_message(
        this, QMessageBox::Warning, tr("Добавление пользователя"),
        tr("Произошла ошибка при добавлении в файл конфигурации.\nОбратитесь в техническую поддержку."));
}

void VSettingsPageUsers::on_login_btn_clicked()
{
    const QModelIndex row = first_selected();
    if (!row.isValid())
        return;
    const ::settings::account account = model->account_at(row);
    // A server row names no account to switch to.
    if (account.is_empty())
        return;
    emit page_action(settings::ui::page_actions::change_account, QVariant::fromValue(account));
}

void VSettingsPageUsers::on_modify_btn_clicked()
{
    const QPersistentModelIndex row = first_selected();
    if (!row.isValid())
        return;
    const QString function = QStringLiteral("on_modify_btn_clicked");
    UserSettingsWindow window([this](const QString& server, const QString& login) { return is_new_account(server, login); },
                              test_account_login, this);
    const ::settings::account account = model->account_at(row);
    if (account.is_empty()) {
        error(function, QStringLiteral("Error requesting user edit: model provided no account for the index"));
        widgets::dialog_runners::run_message(this, QMessageBox::Warning, edit_title, edit_failure);
        return;
    }
    const std::optional<::settings::account> edited = window.edit_user(account);
    if (!edited)
        return;
    if (!stored->modify_account(*edited)) {
        error(function, QStringLiteral("Error updating user %1").arg(edited->to_string()));
        widgets::dialog_runners::run_message(this, QMessageBox::Warning, edit_title, edit_failure);
        return;
    }
    if (!row.isValid() || !model->setData(row, edited->password(), Qt::EditRole))
        error(function, QStringLiteral("Error setting password for the account index"));
}

void VSettingsPageUsers::on_remove_btn_clicked()
{
    const QList<::settings::account> accounts = selected_accounts(false, true);
    if (accounts.isEmpty())
        return;
    const QString text =
        QStringLiteral("<div>Следующие пользователи будут удалены:</div><br>") + accounts_summary_html(accounts);
    if (widgets::dialog_runners::run_rich_message(this, QMessageBox::Question, tr("Подтвердите удаление"), text,
                                             QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton)
        != QMessageBox::Yes)
        return;

    const QString function = QStringLiteral("on_remove_btn_clicked");
    bool failed = false;
    for (const ::settings::account& account : accounts) {
        if (!stored->remove_account(account)) {
            error(function, QStringLiteral("Failed to delete account %1").arg(account.to_string()));
            failed = true;
        } else if (!model->remove_account(account)) {
            error(function, QStringLiteral("Failed to remove account %1 from model").arg(account.to_string()));
            failed = true;
        }
    }
    if (failed) {
        widgets::dialog_runners::run_message(this, QMessageBox::Warning, tr("Удаление данных"),
                                             tr("При удалении пользователей возникла ошибка"));
    }
}

void VSettingsPageUsers::on_export_btn_clicked()
{
    const QString text = utils::export_accounts(selected_accounts(true, true));
    const std::unique_ptr<QInputDialog> dialog(
        make_text_dialog(this, tr("Экспорт пользователей"), tr("Экспортируемые данные:"), text));
    if (auto* buttons = dialog->findChild<QDialogButtonBox*>())
        buttons->setStandardButtons(QDialogButtonBox::Close);
    dialog->exec();
}

void VSettingsPageUsers::run_import_step(const QString& format, int total, const std::function<void()>& work)
{
    import_done = 0;
    import_progress->setFormat(format);
    import_progress->setValue(0);
    import_progress->setVisible(true);
    const bool buttons_enabled = ui.import_btn->isEnabled();
    ui.import_btn->setEnabled(false);

    QEventLoop loop;
    QTimer tick;
    tick.setInterval(100);
    connect(&tick, &QTimer::timeout, this, [this, total] {
        const int done = import_done;
        import_progress->setValue(total > 0 ? static_cast<int>(qint64(done) * 100 / total) : 0);
    });
    std::unique_ptr<QThread> thread(QThread::create(work));
    connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    tick.start();
    thread->start();
    loop.exec();
    thread->wait();
    tick.stop();

    ui.import_btn->setEnabled(buttons_enabled);
    import_progress->setVisible(false);
}

QList<::settings::account> VSettingsPageUsers::parse_import(const QString& text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    // The journal takes records from any thread; the callbacks run on the parsing one.
    const auto counted = [this] {
        ++import_done;
        return !import_cancelled;
    };
    QList<::settings::account> accounts;
    run_import_step(tr("Чтение строк: %p%"), lines.size(), [&] {
        accounts = utils::parse_accounts(
            lines,
            [this, counted](const QString& line) {
                warning(import_function, QStringLiteral("Bad account format while importing line \"%1\", skipped")
                                             .arg(loggable_line(line)));
                return counted();
            },
            [this, counted](const ::settings::account& account) {
                warning(import_function,
                        QStringLiteral("Skipping duplicate account \"%1\" while importing").arg(account.to_string()));
                return counted();
            },
            [this, counted](const QString& line) {
                info(import_function,
                     QStringLiteral("Skipped commentary line \"%1\" while importing accounts").arg(loggable_line(line)));
                counted();
            },
            [this, counted](const ::settings::account& account) {
                info(import_function, QStringLiteral("Added account \"%1\" for import").arg(account.to_string()));
                counted();
            });
    });
    return import_cancelled ? QList<::settings::account>() : accounts;
}

void VSettingsPageUsers::refuse_import_text(QWidget* parent, qint64 characters)
{
    if (characters == widgets::paste_guard::not_received) {
        error(import_function, QStringLiteral("The pasted import text did not come from the clipboard: the program "
                                              "it was copied from did not hand it over, as a text too large does not"));
        widgets::dialog_runners::run_message(
            parent, QMessageBox::Warning, import_title,
            tr("Текст слишком велик для импорта: буфер обмена не передал его, а читается не больше %1 символов (%2).\n"
               "Импортируйте пользователей частями.")
                .arg(QLocale().toString(max_import_text),
                     utils::size_text(quint64(max_import_text), utils::size_units(), true)));
        return;
    }
    error(import_function, QStringLiteral("The import text of %1 characters is refused: at most %2 are read")
                               .arg(characters)
                               .arg(max_import_text));
    widgets::dialog_runners::run_message(
        parent, QMessageBox::Warning, import_title,
        tr("Текст слишком велик для импорта: %1 символов, а читается не больше %2 (%3).\n"
           "Импортируйте пользователей частями.")
            .arg(QLocale().toString(characters), QLocale().toString(max_import_text),
                 utils::size_text(quint64(max_import_text), utils::size_units(), true)));
}

void VSettingsPageUsers::on_import_btn_clicked()
{
    QString text;
    {
        const std::unique_ptr<QInputDialog> dialog(
            make_text_dialog(this, import_title, tr("Импортируемые данные:"), QString()));
        // A paste past the bound is refused before the field lays it out.
        QInputDialog* shown = dialog.get();
        if (auto* field = dialog->findChild<QPlainTextEdit*>()) {
            new widgets::paste_guard(field, max_import_text,
                                   [this, shown](qint64 characters) { refuse_import_text(shown, characters); });
        }
        if (dialog->exec() != QDialog::Accepted)
            return;
        text = dialog->textValue();
    }
    if (text.size() > max_import_text) {
        refuse_import_text(this, text.size());
        return;
    }
    const QStringList& units = utils::size_units();

    import_cancelled = false;
    const QPointer<VSettingsPageUsers> alive(this);
    const QList<::settings::account> accounts = parse_import(text);
    text.clear();
    if (!alive)
        return;
    const ::settings::account current = stored->current_account();
    const auto refresh = [this, &current] {
        model->reload();
        model->set_current_account(current);
        select_account(current.server, current.login);
    };
    if (import_cancelled) {
        info(import_function, QStringLiteral("Import cancelled"));
        return;
    }
    if (accounts.isEmpty()) {
        warning(import_function, QStringLiteral("No account to import"));
        widgets::dialog_runners::run_message(
            this, QMessageBox::Warning, import_title,
            tr("Ни один пользователь не импортирован: в тексте нет ни одной строки учётной записи."));
        return;
    }

    // Each account takes an element of default settings in the user file: an import
    // that would pass the file's bound is refused before anything is prepared.
    const qint64 projected = stored->size_with_accounts(accounts);
    if (projected > ::settings::max_settings_file_size) {
        error(import_function, QStringLiteral("Failed to import list of %1 users: the user settings file would take "
                                              "%2 bytes, more than %3")
                                   .arg(accounts.size())
                                   .arg(projected)
                                   .arg(::settings::max_settings_file_size));
        widgets::dialog_runners::run_message(
            this, QMessageBox::Warning, import_title,
            tr("Импорт %1 пользователей не выполнен: файл настроек пользователей занял бы около %2, "
               "а его размер не может превышать %3.\nИмпортируйте меньше пользователей.")
                .arg(QLocale().toString(accounts.size()),
                     utils::size_text(quint64(projected), units, true),
                     utils::size_text(quint64(::settings::max_settings_file_size), units, true)));
        return;
    }

    QJsonArray elements;
    run_import_step(tr("Подготовка пользователей: %p%"), accounts.size(), [&] {
        elements = ::settings::manager::account_elements(accounts, [this](int done) {
            import_done = done;
            return !import_cancelled;
        });
    });
    if (!alive)
        return;
    if (import_cancelled) {
        info(import_function, QStringLiteral("Import cancelled"));
        return;
    }

    if (stored->add_accounts(accounts, elements)) {
        QStringList names;
        for (const ::settings::account& account : accounts)
            names << account.to_string();
        std::stable_sort(names.begin(), names.end(),
                  [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        info_lines(import_function, QStringList{QStringLiteral("Imported %1 users:").arg(accounts.size())} + names);
        QString text;
        if (accounts.size() <= import_names_shown) {
            text = QStringLiteral("<div>Успешно импортированы:</div><br>") + accounts_summary_html(accounts);
        } else {
            // The first few in the summary's order (by server, then login): the box
            // stays within the screen whatever the count.
            QList<::settings::account> first = accounts;
            std::sort(first.begin(), first.end(), [](const ::settings::account& a, const ::settings::account& b) {
                return a.server != b.server ? a.server < b.server : a.login < b.login;
            });
            first = first.mid(0, import_names_shown);
            text = tr("<div>Успешно импортированы пользователи: %1. Первые из них:</div><br>")
                       .arg(QLocale().toString(accounts.size()))
                   + accounts_summary_html(first)
                   + tr("<br><div>…и ещё %1. Полный список — в журнале приложения.</div>")
                         .arg(QLocale().toString(accounts.size() - import_names_shown));
        }
        widgets::dialog_runners::run_rich_message(this, QMessageBox::Information, import_title, text);
    } else {
        error(import_function, QStringLiteral("Failed to import list of %1 users").arg(accounts.size()));
        widgets::dialog_runners::run_message(
            this, QMessageBox::Warning, import_title,
            tr("При добавлении одного или нескольких пользователей произошла ошибка"));
    }
    refresh();
}

} // namespace settings::pages

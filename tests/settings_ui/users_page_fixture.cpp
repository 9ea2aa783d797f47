#include "users_page_fixture.h"

#include "../app/startup/modal_answers.h"
#include "core/logs/journal.h"
#include "core/logs/record.h"
#include "settings_ui/account_management.h"

#include <QtCore/QSortFilterProxyModel>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeView>

namespace userspage {

settings_folder::settings_folder()
    : manager(std::make_unique<settings::manager>(where()))
{
}

settings::manager::locations settings_folder::where() const
{
    settings::manager::locations locations;
    locations.app_dir = folder.path();
    locations.config_dir = folder.path();
    locations.config_dirs = QStringList{folder.path()};
    return locations;
}

std::unique_ptr<settings::manager> settings_folder::reopen() const
{
    return std::make_unique<settings::manager>(where());
}

namespace {

widgets::dialog_runners answering(boxes* owner)
{
    widgets::dialog_runners runners;
    runners.message = [owner](QWidget*, QMessageBox::Icon icon, const QString& title, const QString& text,
                              QMessageBox::StandardButtons buttons, QMessageBox::StandardButton) {
        owner->shown << QStringLiteral("%1 %2|%3").arg(int(icon)).arg(title, text);
        return buttons.testFlag(QMessageBox::Yes) ? owner->answer : QMessageBox::Ok;
    };
    return runners;
}

} // namespace

boxes::boxes()
    : scope(answering(this))
{
}

QTreeView* list_of(const settings::pages::VSettingsPageUsers& page)
{
    return page.findChild<QTreeView*>(QStringLiteral("list"));
}

models::settings::account_management* model_of(const settings::pages::VSettingsPageUsers& page)
{
    auto* proxy = qobject_cast<QSortFilterProxyModel*>(list_of(page)->model());
    return qobject_cast<models::settings::account_management*>(proxy->sourceModel());
}

QModelIndex row_of(const settings::pages::VSettingsPageUsers& page, const QString& server, const QString& login)
{
    const QAbstractItemModel* model = list_of(page)->model();
    for (int i = 0; i < model->rowCount(); ++i) {
        const QModelIndex server_row = model->index(i, 0);
        if (server_row.data().toString() != server)
            continue;
        if (login.isNull())
            return server_row;
        for (int k = 0; k < model->rowCount(server_row); ++k) {
            if (model->index(k, 0, server_row).data().toString() == login)
                return model->index(k, 0, server_row);
        }
    }
    return {};
}

void select_rows(const settings::pages::VSettingsPageUsers& page, const QList<QModelIndex>& rows)
{
    QItemSelectionModel* selection = list_of(page)->selectionModel();
    selection->clearSelection();
    for (const QModelIndex& row : rows)
        selection->select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

QString run_export(settings::pages::VSettingsPageUsers& page, QStringList* seen)
{
    QString text;
    startup_test::modal_answers answers({QStringLiteral("reject")});
    answers.set_inspector([&](QWidget* window) {
        auto* dialog = qobject_cast<QInputDialog*>(window);
        if (!dialog)
            return;
        text = dialog->textValue();
        if (seen) {
            *seen << dialog->windowTitle() << dialog->labelText()
                  << QString::number(int(dialog->findChild<QDialogButtonBox*>()->standardButtons()));
        }
    });
    page.findChild<QPushButton*>(QStringLiteral("export_btn"))->click();
    return text;
}

void run_import(settings::pages::VSettingsPageUsers& page, const QString& text)
{
    startup_test::modal_answers answers({text.isNull() ? QStringLiteral("reject") : QStringLiteral("accept")});
    answers.set_inspector([&](QWidget* window) {
        auto* dialog = qobject_cast<QInputDialog*>(window);
        if (dialog && !text.isNull())
            dialog->setTextValue(text);
    });
    page.findChild<QPushButton*>(QStringLiteral("import_btn"))->click();
}

QStringList run_account_window(settings::pages::VSettingsPageUsers& page, const char* button,
                               const typed_account& fields)
{
    startup_test::modal_answers answers({QStringLiteral("none"), QStringLiteral("ok"), QStringLiteral("reject")});
    bool filled = false;
    answers.set_inspector([&](QWidget* window) {
        if (filled || window->objectName() != QLatin1String("UserSettingsWindow"))
            return;
        filled = true;
        const auto field = [window](const char* name) {
            return window->findChild<QLineEdit*>(QString::fromLatin1(name));
        };
        if (field("server")->isEnabled())
            field("server")->setText(fields.server);
        if (field("login")->isEnabled())
            field("login")->setText(fields.login);
        field("pwd1")->setText(fields.password);
        field("pwd2")->setText(fields.password);
        QTimer::singleShot(0, window, [window] {
            window->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
    });
    page.findChild<QPushButton*>(QString::fromLatin1(button))->click();
    QStringList shown;
    for (const startup_test::modal_record& record : answers.seen) {
        if (record.class_name == QLatin1String("QMessageBox"))
            shown << record.title + QLatin1Char('|') + record.text;
    }
    return shown;
}

QStringList page_journal_since(qint64 mark)
{
    QStringList lines;
    for (const logs::record& r : testsupport::journal_records_since(mark, static_cast<int>(logs::category::core))) {
        if (r.source != QLatin1String("Settings/Users"))
            continue;
        const char* level = r.level == logs::message_level::info      ? "I"
                            : r.level == logs::message_level::warning ? "W"
                            : r.level == logs::message_level::error   ? "E"
                                                                       : "?";
        lines << QStringLiteral("%1 %2: %3").arg(QLatin1String(level), r.function, r.lines.join(QLatin1Char('\n')));
    }
    return lines;
}

} // namespace userspage

#include "app/startup/VSettingsUpgrade.h"

#include "ui_VSettingsUpgrade.h"

#include "styling/facility.h"
#include "core/utils/desktop.h"
#include "settings/manager.h"
#include "settings/settings_file.h"
#include "widgets/web_engine.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>

// The change notes and the pages' style sheet are compiled into the static library;
// this pulls them into the program.
static void init_html_resources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(html);
        return true;
    }();
    Q_UNUSED(done)
}

namespace {

// Every page of the window's web views.
QString page(const QString& body)
{
    return QStringLiteral("<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"qrc:css/html/common.css\" />"
                          "</head><body>%1</body></html>")
        .arg(body);
}

QString read_notes(int version)
{
    init_html_resources();
    QFile file(QStringLiteral(":docs/changes/config_%1.html").arg(version));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

VSettingsUpgrade::result VSettingsUpgrade::ask(int to, int from)
{
    return ask(to, from, settings::manager::instance()->user_file_path());
}

VSettingsUpgrade::result VSettingsUpgrade::ask(int to, int from, const QString& user_file)
{
    VSettingsUpgrade window(to, from, user_file);
    return window.run();
}

VSettingsUpgrade::VSettingsUpgrade(int to, int from, QWidget* parent)
    : VSettingsUpgrade(to, from, settings::manager::instance()->user_file_path(), parent)
{
}

VSettingsUpgrade::VSettingsUpgrade(int to, int from, const QString& file, QWidget* parent)
    : QDialog(parent)
    , to_version(to)
    , from_version(from)
    , upgrade_mode(from != 0)
    , user_file(file)
    , ui(std::make_unique<Ui::VSettingsUpgrade>())
{
    ui->setupUi(this);
    styling::facility::instance()->add(QStringLiteral("Окно обновления конфигурации"), this,
                                       {QStringLiteral("global"), QStringLiteral("VSettingsUpgrade")});

    ui->data_btn->setVisible(upgrade_mode);
    ui->range_l->setVisible(upgrade_mode);
    ui->stack->setCurrentWidget(upgrade_mode ? ui->page_upgrade : ui->page_import);

    QPushButton* ok = ui->buttons->button(QDialogButtonBox::Ok);
    QPushButton* cancel = ui->buttons->button(QDialogButtonBox::Cancel);
    ok->setText(upgrade_mode ? tr("Применить") : tr("Импорт"));
    cancel->setText(upgrade_mode ? tr("Отмена") : tr("Пропустить"));
    cancel->setDefault(true);
    cancel->setFocus();

    message_template = ui->page_upgrade_message_l->text();

    summary = widgets::web::make_view({}, ui->page_upgrade_tab_summary);
    if (summary) {
        summary->widget()->setObjectName(QStringLiteral("page_upgrade_tab_summary_text"));
        ui->tab_summary_layout->addWidget(summary->widget());
    }
}

VSettingsUpgrade::~VSettingsUpgrade() = default;

VSettingsUpgrade::result VSettingsUpgrade::run()
{
    ui->page_upgrade_changes->tabBar()->setVisible(from_version + 1 < to_version);
    ui->range_l->setText(tr("Обновление с версии %1 до %2").arg(from_version).arg(to_version));
    const QString backup = settings::numbered_file_name(user_file, from_version);
    ui->page_upgrade_message_l->setText(message_template.arg(QFileInfo(backup).fileName()));

    // Tabs in descending version order, the summary in ascending order.
    QStringList notes;
    for (int v = to_version; v > from_version; --v) {
        const QString text = version_notes(v);
        if (!text.isEmpty())
            notes.prepend(text);
    }
    if (summary)
        summary->set_html(page(notes.join(QStringLiteral("<hr noshade>"))));

    result r;
    r.accepted = exec() == QDialog::Accepted;
    r.upgrade_mode = upgrade_mode;
    r.delete_legacy_data = !upgrade_mode && ui->page_import_delete->isChecked();
    return r;
}

QString VSettingsUpgrade::version_notes(int v)
{
    if (v <= 1)
        return {};
    // Without the web module the tab stays empty.
    widgets::web::view* view = widgets::web::make_view({}, this);
    ui->page_upgrade_changes->addTab(view ? view->widget() : new QWidget(this), tr("%1 до %2").arg(v - 1).arg(v));

    QString notes = read_notes(v);
    if (notes.isEmpty())
        notes = QStringLiteral("<div class='error'>%1</div>").arg(tr("Отсутствует страница документации для версии %1").arg(v));
    const QString text = QStringLiteral("<h1>%1</h1>").arg(tr("Версия %1").arg(v)) + notes;
    if (view)
        view->set_html(page(text));
    return text;
}

void VSettingsUpgrade::on_data_btn_clicked()
{
    utils::open_path(user_file, true, false);
}

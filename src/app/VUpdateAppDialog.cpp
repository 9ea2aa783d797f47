#include "app/VUpdateAppDialog.h"

#include "styling/facility.h"
#include "core/utils/app_version.h"
#include "core/utils/markup.h"
#include "core/utils/text_format.h"
#include "downloads/manager.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "widgets/small_widgets.h"

#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QTextBrowser>
#include <QtWidgets/QVBoxLayout>

namespace {

const QString message_title = QStringLiteral("Проверка обновлений");
// True while offerUpdate shows a dialog.
bool offer_showing = false;

VUpdateAppDialog::link_opener& opener()
{
    static VUpdateAppDialog::link_opener open;
    return open;
}

// The change with at most max_breaks of its line breaks (the rest become spaces), and
// how many it keeps.
QString bounded_breaks(const QString& html, int max_breaks, int& kept)
{
    const QString br = QStringLiteral("<br>");
    kept = 0;
    int from = 0;
    QString out;
    out.reserve(html.size());
    for (int at = html.indexOf(br); at >= 0; at = html.indexOf(br, from)) {
        out += html.midRef(from, at - from);
        if (kept < max_breaks) {
            out += br;
            ++kept;
        } else {
            out += QLatin1Char(' ');
        }
        from = at + br.size();
    }
    out += html.midRef(from);
    return out;
}

// A box whose text is shown as written: an error's description may hold a server's words.
void show_plain_box(QWidget* parent, QMessageBox::Icon icon, const QString& text)
{
    QMessageBox box(icon, message_title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

const char* const page_template = "\n"
                                  "            <html>\n"
                                  "            <head>\n"
                                  "                <style>\n"
                                  "                    .hl { color: white; font-weight: bold; }\n"
                                  "                    .version { color: lightgray; }\n"
                                  "                    ul { margin-left: -26px; }\n"
                                  "                </style>\n"
                                  "            </head>\n"
                                  "            <body>%1</body>\n"
                                  "            </html>\n"
                                  "            ";

} // namespace

VUpdateAppDialog::VUpdateAppDialog(const utils::updater::update_info& info, QWidget* parent)
    : QDialog(parent)
    , info(info)
    , current(new QLabel(this))
    , updated(new QLabel(this))
    , changelog(new QTextBrowser(this))
    , buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Ignore,
                                   Qt::Horizontal, this))
{
    widgets::init_icons();
    setObjectName(QStringLiteral("VUpdateAppDialog"));
    resize(611, 550);
    setWindowTitle(QStringLiteral("Обновление приложения"));
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("main_layout"));
    layout->setSpacing(8);
    layout->setContentsMargins(8, 8, 8, 8);
    auto* title = new QLabel(QStringLiteral("Доступна новая версия приложения"), this);
    title->setObjectName(QStringLiteral("title"));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    layout->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Fixed));
    auto* stats = new QFormLayout;
    stats->setObjectName(QStringLiteral("stat_layout"));
    stats->setHorizontalSpacing(8);
    stats->setVerticalSpacing(8);
    auto* current_l = new QLabel(QStringLiteral("Текущая версия:"), this);
    current_l->setObjectName(QStringLiteral("current_l"));
    current->setObjectName(QStringLiteral("current"));
    auto* updated_l = new QLabel(QStringLiteral("Доступная версия:"), this);
    updated_l->setObjectName(QStringLiteral("updated_l"));
    updated->setObjectName(QStringLiteral("updated"));
    // The offered version is the update service's text: as written, cut and wrapped.
    updated->setTextFormat(Qt::PlainText);
    updated->setWordWrap(true);
    updated->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    stats->addRow(current_l, current);
    stats->addRow(updated_l, updated);
    layout->addLayout(stats);
    layout->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Fixed));
    auto* changelog_l = new QLabel(QStringLiteral("Список изменений:"), this);
    changelog_l->setObjectName(QStringLiteral("changelog_l"));
    layout->addWidget(changelog_l);
    changelog->setObjectName(QStringLiteral("changelog"));
    changelog->setTextInteractionFlags(Qt::TextInteractionFlags(15));
    changelog->setReadOnly(true);
    // Links go to the desktop's browser; followed inside the list, they emptied it.
    changelog->setOpenLinks(false);
    connect(changelog, &QTextBrowser::anchorClicked, this, &VUpdateAppDialog::on_link_clicked);
    layout->addWidget(changelog);
    buttons->setObjectName(QStringLiteral("buttons"));
    layout->addWidget(buttons);

    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setText(QStringLiteral("Скачать"));
    ok->setIcon(QIcon(QStringLiteral(":svg/browser_updated.svg")));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Пропустить версию"));
    buttons->button(QDialogButtonBox::Ignore)->setText(QStringLiteral("Позже"));
    connect(buttons, &QDialogButtonBox::clicked, this, &VUpdateAppDialog::on_button_clicked);
    styling::facility::instance()->add(QStringLiteral("Проверка обновлений"), this,
                                       {QStringLiteral("global"), QStringLiteral("VUpdateAppDialog")});
}

void VUpdateAppDialog::on_button_clicked(QAbstractButton* button)
{
    switch (buttons->standardButton(button)) {
    case QDialogButtonBox::Ok:
        done(download);
        break;
    case QDialogButtonBox::Ignore:
        done(later);
        break;
    case QDialogButtonBox::Cancel:
        done(skip);
        break;
    default:
        break;
    }
}

void VUpdateAppDialog::set_link_opener(link_opener open)
{
    opener() = std::move(open);
}

void VUpdateAppDialog::on_link_clicked(const QUrl& url)
{
    // Only addresses kept by the markup reach here: http and https.
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return;
    if (opener())
        opener()(url);
    else
        QDesktopServices::openUrl(url);
}

void VUpdateAppDialog::reject()
{
    done(later);
}

QString VUpdateAppDialog::changelogHtml() const
{
    // The list is the update service's text: each change keeps its inline markup only
    // and at most max_shown_text characters, and the list at most max_shown_lines
    // headings and changes, so that no reply holds the window longer than a moment.
    int lines_left = max_shown_lines;
    QStringList blocks;
    for (const utils::updater::update_info::changelog_entry& entry : info.changelog) {
        if (lines_left-- <= 0) {
            blocks << QStringLiteral("<div>…</div>");
            break;
        }
        QStringList items;
        for (const QString& change : entry.changes) {
            if (lines_left-- <= 0) {
                items << QStringLiteral("<li>…</li>");
                break;
            }
            int breaks = 0;
            const QString shown = bounded_breaks(utils::inline_markup(utils::shown_text(change)),
                                                 qMin(max_change_breaks, qMax(lines_left, 0)), breaks);
            lines_left -= breaks;
            items << QStringLiteral("<li>%1</li>").arg(shown);
        }
        utils::updater::version_info_base heading = entry;
        blocks << QStringLiteral("<div><div class='version'>%1</div><div><ul>%2</ul></div></div>")
                      .arg(versionText(heading, true, true), items.join(QLatin1Char('\n')));
    }
    return QString::fromUtf8(page_template).arg(blocks.join(QLatin1Char('\n')));
}

int VUpdateAppDialog::exec()
{
    current->setText(QStringLiteral("%1, сборка %2").arg(utils::app_version()).arg(utils::app_build()));
    updated->setText(QStringLiteral("%1, сборка %2").arg(utils::updates::shown_version(info.version)).arg(info.build));
    changelog->setHtml(changelogHtml());
    return QDialog::exec();
}

QString VUpdateAppDialog::versionText(const utils::updater::version_info_base& v, bool with_date, bool html)
{
    return utils::updates::version_text(v, with_date, html);
}

bool VUpdateAppDialog::offerUpdate(const utils::updater::update_info& info, bool forced, QWidget* parent)
{
    const quint32 offered = quint32(info.build);
    if (offer_showing || !info.valid() || offered <= utils::app_build())
        return false;
    settings::manager* settings = settings::manager::instance();
    if (!forced && quint32(settings->user_settings().common.skip_updates_for_build) >= offered)
        return false;

    offer_showing = true;
    struct clear_flag {
        ~clear_flag() { offer_showing = false; }
    } clear;
    QPointer<QWidget> owner(parent);
    int chosen = later;
    {
        VUpdateAppDialog dialog(info, parent);
        chosen = dialog.exec();
    }

    if (chosen == download) {
        downloads::manager* downloads = downloads::manager::instance();
        const QUrl address(info.download_url);
        const QUuid id = downloads->start_download_installer(address);
        if (id.isNull()) {
            // Refused (not an http or https address) or not started: said so, never
            // the reminder that follows a start.
            const QString scheme = address.scheme().toLower();
            const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
            show_plain_box(owner.data(), QMessageBox::Warning,
                           QStringLiteral("Не удалось начать загрузку обновления: %1.")
                               .arg(web ? QStringLiteral("загрузка не запущена")
                                        : QStringLiteral("адрес «%1» не адрес HTTP или HTTPS")
                                              .arg(utils::shown_text(info.download_url, 200))));
            return false;
        }
        const settings::user_settings user = settings->user_settings();
        const downloads::manager::meta_record record = downloads->get_record(id);
        downloads->move_after(id, user.download.file_path(record.target), true);
        QMessageBox::information(owner.data(), message_title,
                                 QStringLiteral("Не забудьте закрыть приложение перед установкой обновления."),
                                 QMessageBox::Ok);
        return true;
    }
    if (chosen == skip) {
        settings::user_settings user = settings->user_settings();
        if (quint32(user.common.skip_updates_for_build) < offered) {
            user.common.skip_updates_for_build = int(offered);
            settings->set_user_settings(settings->current_account(), user);
        }
    }
    return false;
}

void VUpdateAppDialog::showCheckError(QWidget* parent, utils::updater::error_type error, const QString& description)
{
    const QString support = QStringLiteral("Свяжитесь с технической поддержкой.");
    const QString with_description = QStringLiteral("Ошибка %1 при проверке обновлений приложения: \"%2\".\n%3");
    QString text;
    switch (error) {
    case utils::updater::error_type::data:
        text = QStringLiteral("Ошибка %1 при проверке обновлений приложения.\n%2").arg(QStringLiteral("данных"), support);
        break;
    case utils::updater::error_type::network:
        text = with_description.arg(QStringLiteral("сети"), description,
                                    QStringLiteral("Проверьте подключение к интернету."));
        break;
    case utils::updater::error_type::server:
        text = with_description.arg(QStringLiteral("сервера"), description, support);
        break;
    default:
        return;
    }
    show_plain_box(parent, QMessageBox::Warning, text);
}

void VUpdateAppDialog::showUpToDate(QWidget* parent)
{
    QMessageBox::information(parent, message_title, QStringLiteral("У вас установлена последняя версия."),
                             QMessageBox::Ok);
}

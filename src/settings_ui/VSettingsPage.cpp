#include "settings_ui/VSettingsPage.h"

#include "core/logs/record.h"
#include "styling/facility.h"

namespace settings {

VSettingsPage::VSettingsPage(settings::ui::page_ident ident, QWidget* parent)
    : QWidget(parent)
    , mixins::logging::writer(logs::category::core, QString())
    , page(ident)
{
    settings::ui::register_page_meta_types();
}

VSettingsPage::~VSettingsPage() = default;

void VSettingsPage::page_opened(int, const QVariant&) {}

void VSettingsPage::window_hidden() {}

bool VSettingsPage::page_enabled() const
{
    return true;
}

QString VSettingsPage::page_hint() const
{
    return {};
}

bool VSettingsPage::page_available() const
{
    return true;
}

void VSettingsPage::apply(const settings::user_settings&) {}

void VSettingsPage::tick() {}

void VSettingsPage::setup_styling(const QString& title, const QString& class_name)
{
    styling::facility::instance()->add(page_styling_identifier(title), this, page_stylesheets(class_name));
}

QString page_styling_identifier(const QString& title)
{
    return QStringLiteral("Окно настроек/%1").arg(title);
}

QStringList page_stylesheets(const QString& class_name)
{
    QStringList sheets{QStringLiteral("global"), QStringLiteral("settings/common")};
    if (!class_name.isEmpty()) {
        const int cut = class_name.lastIndexOf(QStringLiteral("::"));
        sheets << QStringLiteral("settings/") + (cut < 0 ? class_name : class_name.mid(cut + 2));
    }
    return sheets;
}

} // namespace settings

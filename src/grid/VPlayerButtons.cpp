#include "grid/VPlayerButtons.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QToolButton>

namespace {

const char* const button_names[VPlayerButtons::button_count] = {
    "analytics", "bookmark", "calendar", "close",   "devices",  "download", "events",   "fullscreen", "message",
    "mic",       "ptz",      "quality",  "ratio",   "rotate",   "snapshot", "timeline", "volume",     "zoom",
};

} // namespace

VPlayerButtons::VPlayerButtons(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("VPlayerButtons"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch(1);
    QMap<int, bool>& defaults = contexts[current];
    for (int type = 1; type <= button_count; ++type) {
        auto* button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setObjectName(QStringLiteral("%1_btn").arg(QLatin1String(button_names[type - 1])));
        row->addWidget(button);
        buttons.insert(type, button);
        defaults.insert(type, true);
    }
}

QToolButton* VPlayerButtons::button(btn_type type) const
{
    return buttons.value(type, nullptr);
}

void VPlayerButtons::set_button_available(btn_type type, bool available, const QString& context_name)
{
    QMap<int, bool>& context = contexts[context_name.isEmpty() ? QString::fromLatin1(default_context) : context_name];
    if (type == all) {
        for (int t = 1; t <= button_count; ++t)
            context.insert(t, available);
    } else if (buttons.contains(type)) {
        context.insert(type, available);
    }
    apply();
}

bool VPlayerButtons::is_button_available(btn_type type, const QString& context_name) const
{
    return contexts.value(context_name.isEmpty() ? QString::fromLatin1(default_context) : context_name)
        .value(type, false);
}

void VPlayerButtons::set_context(const QString& context_name)
{
    current = context_name.isEmpty() ? QString::fromLatin1(default_context) : context_name;
    apply();
}

void VPlayerButtons::apply()
{
    const QMap<int, bool> context = contexts.value(current);
    for (auto it = buttons.cbegin(); it != buttons.cend(); ++it)
        it.value()->setVisible(context.value(it.key(), false));
}

#include "events/popup_title_row.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QToolButton>

namespace events {

QHBoxLayout* popup_title_row(QLabel* timestamp, QToolButton* close_btn)
{
    auto* top_layout = new QHBoxLayout();
    top_layout->setObjectName(QStringLiteral("top_layout"));
    top_layout->setSpacing(0);
    // The spacer balances the close button while the time fits beside both; a longer
    // time takes its room rather than being cut at both ends.
    top_layout->addItem(new QSpacerItem(24, 24, QSizePolicy::Maximum, QSizePolicy::Fixed));
    timestamp->setObjectName(QStringLiteral("timestamp"));
    timestamp->setFixedHeight(24);
    timestamp->setAlignment(Qt::AlignCenter);
    top_layout->addWidget(timestamp, 1);
    close_btn->setObjectName(QStringLiteral("close_btn"));
    close_btn->setFixedSize(24, 24);
    close_btn->setText(QStringLiteral("✕"));
    top_layout->addWidget(close_btn);
    return top_layout;
}

} // namespace events

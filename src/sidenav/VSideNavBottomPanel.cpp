#include "sidenav/VSideNavBottomPanel.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>

VSideNavBottomPanel::VSideNavBottomPanel(QWidget* parent)
    : QWidget(parent)
{
    setup_form();
    // A plain widget draws its sheet's border only with a styled background.
    setAttribute(Qt::WA_StyledBackground, true);
    QMetaObject::connectSlotsByName(this);
}

void VSideNavBottomPanel::setup_form()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("VSideNavBottomPanel"));
    resize(300, 80);
    main = new QHBoxLayout(this);
    main->setObjectName(QStringLiteral("main"));
    main->setSpacing(16);
    main->setContentsMargins(16, 16, 16, 16);
    save_btn = new QPushButton(this);
    save_btn->setObjectName(QStringLiteral("save_btn"));
    main->addWidget(save_btn);
    cancel_btn = new QPushButton(this);
    cancel_btn->setObjectName(QStringLiteral("cancel_btn"));
    main->addWidget(cancel_btn);

    save_btn->setText(QCoreApplication::translate("VSideNavBottomPanel", "Сохранить"));
    save_btn->setAccessibleName(QCoreApplication::translate("VSideNavBottomPanel", "Сохранить изменения видов"));
    cancel_btn->setText(QCoreApplication::translate("VSideNavBottomPanel", "Отменить"));
    cancel_btn->setAccessibleName(QCoreApplication::translate("VSideNavBottomPanel", "Отменить изменения видов"));
}

void VSideNavBottomPanel::on_save_btn_clicked()
{
    emit setup_finished(true);
}

void VSideNavBottomPanel::on_cancel_btn_clicked()
{
    emit setup_finished(false);
}

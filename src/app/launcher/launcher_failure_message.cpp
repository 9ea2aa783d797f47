#include "app/launcher/launcher_failure_message.h"

#include "core/utils/constants.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QMessageBox>

namespace utils {

void launcher_failure_message()
{
    launcher_failure_message([](QMessageBox& box) { box.exec(); });
}

void launcher_failure_message(const message_box_runner& run)
{
    QMessageBox box(QMessageBox::Critical, product_name(),
                    QCoreApplication::translate("utils", "Приложение «Велунар» завершило работу с ошибкой.\n"
                                                         "Запустите его самостоятельно и обратитесь в службу "
                                                         "технической поддержки."),
                    QMessageBox::Ok);
    run(box);
    QCoreApplication::exit(1);
}

} // namespace utils

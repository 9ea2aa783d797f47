// main() of every test executable: the user folders pointed at a fresh folder (no
// test touches the real ones), the steps registered to come first, a QApplication,
// then every registered class.
#include "support/test_support.h"

#include <QtWidgets/QApplication>

int main(int argc, char** argv)
{
    testsupport::isolate_user_folders();
    testsupport::run_before_application();
    QApplication app(argc, argv);
    return testsupport::run_registered_tests(argc, argv);
}

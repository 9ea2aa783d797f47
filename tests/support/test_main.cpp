// main() of every test executable: a QApplication, then every registered class.
#include "support/test_support.h"

#include <QtWidgets/QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return testsupport::run_registered_tests(argc, argv);
}

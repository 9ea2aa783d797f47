// Dialogs of a journal import answered without a window, for the benches that
// import a file into a stand-alone journal window.
#pragma once

#include "widgets/dialog_runners.h"

#include <QtWidgets/QMessageBox>

#include <cstdio>

// The file chooser gives `path`; messages and message boxes are printed to stderr
// and answered with OK.
inline void install_import_runners(const QString& path)
{
    widgets::dialog_runners runners;
    runners.open_path = [path](QWidget*, const QString&, const QString&, const QString&) { return path; };
    runners.message = [](QWidget*, QMessageBox::Icon, const QString&, const QString& text,
                         QMessageBox::StandardButtons, QMessageBox::StandardButton) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        return QMessageBox::Ok;
    };
    runners.box = [](QMessageBox* box) {
        std::fprintf(stderr, "%s\n", qPrintable(box->text()));
        return int(QMessageBox::Ok);
    };
    widgets::dialog_runners::install(runners);
}

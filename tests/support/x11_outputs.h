// Arranges the outputs of the test's X server (Xorg with the dummy driver, see
// tools/xorg-dummy-run): xrandr commands and the RandR property "EDID" of an output.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QStringList>

namespace testsupport {

// Runs xrandr with the arguments on $DISPLAY; true when it ended with 0. Its error
// output goes to the test's log.
bool xrandr(const QStringList& arguments);
// Sets the output's "EDID" (INTEGER, format 8), or deletes it for an empty block;
// the server keeps it while the output is off. True when the server took it.
bool set_output_edid(const QString& output, const QByteArray& edid);

} // namespace testsupport

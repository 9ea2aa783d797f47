// What the web views need before the application object exists.
#pragma once

namespace startup {

// Lets the web views share OpenGL contexts with the widgets (Qt WebEngine asks for
// it before QApplication is created). Call it first in main, in every mode.
void prepare_web_engine();

} // namespace startup

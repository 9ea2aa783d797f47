#include "player/plate_recognizer_slow.h"

#include "player/face_recognizer_with_demographics.h"

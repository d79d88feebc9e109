#include "face/face.h"

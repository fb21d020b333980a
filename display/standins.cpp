#include "display/standins.h"

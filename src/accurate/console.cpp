// Placeholder until the console's bus and scheduler land.
#include "accurate/console.h"

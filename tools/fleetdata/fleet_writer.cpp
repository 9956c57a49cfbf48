// Placeholder body until this module is written.
#include "fleetdata/fleet_writer.h"

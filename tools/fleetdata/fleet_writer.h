// Writes fleet folders: the vehicle list and one deadline file per vehicle.
#pragma once

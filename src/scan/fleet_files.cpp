// Placeholder body until this module is written.
#include "scan/fleet_files.h"
namespace scan {
FleetFilesState fleetFilesState{};
VehicleName DecodeVehicleName(const std::uint8_t*) { return {}; }
DeadlineRecord DecodeDeadlineRecord(const std::uint8_t*) { return {}; }
std::array<std::uint8_t, kVehicleRecordSize> EncodeVehicleName(const VehicleName&) { return {}; }
std::array<std::uint8_t, kDeadlineRecordSize> EncodeDeadlineRecord(const DeadlineRecord&) { return {}; }
std::string DeadlineFileName(const VehicleName&) { return {}; }
void OpenVehicleList(const std::string&) {}
bool VehicleListAtEnd() { return true; }
void ReadNextVehicle() {}
void MoveVehicleListToEnd() {}
void CloseVehicleList() {}
void LoadDeadlines() {}
}  // namespace scan

/*
 * Checks which deadline items of a vehicle record are reported as malformed dates. Each case
 * alters a vehicle row, turns it into the record's bytes, decodes them as a DeadlineRecord and
 * compares the details from DateProblems with the expected texts. A detail is the item's label
 * followed by the stored date in quotes.
 */
#include "scan/vehicle_problems.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fleet_fixture.h"

namespace {

// Only the items the overdue test takes are judged: the four fixed ones
// whatever they hold, the others when not blank.
TEST(VehicleProblemsTest, DateProblemsNameTheTestedItemsWithoutACalendarDate) {
  struct Case {
    const char* what;
    void (*change)(fleetdata::VehicleRow&);
    std::vector<std::string> details;
  };
  const Case cases[] = {
      {"all real dates", [](fleetdata::VehicleRow&) {}, {}},
      {"an empty fixed item", [](fleetdata::VehicleRow& r) { r.LiabilityDue = ""; }, {"Haftplicht \"\""}},
      {"the invalid date", [](fleetdata::VehicleRow& r) { r.TaxDue = "00.00.0000"; }, {"KFZ-Steuer \"00.00.0000\""}},
      {"a day the month lacks", [](fleetdata::VehicleRow& r) { r.RoadworthinessDue = "29.02.2023"; },
       {"T\xC3\xBCv \"29.02.2023\""}},
      {"a leap day", [](fleetdata::VehicleRow& r) { r.RoadworthinessDue = "29.02.2024"; }, {}},
      {"blank service, not tested", [](fleetdata::VehicleRow& r) { r.ServiceDue = "   "; }, {}},
      {"a short user date", [](fleetdata::VehicleRow& r) {
         r.UserLabel[2] = "Kran";
         r.UserDue[2] = "1.3.2024";
       }, {"Kran \"1.3.2024\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fleetdata::VehicleRow row = fixture::QuietVehicle("AB1");
    c.change(row);
    const std::string bytes = fixture::DeadlineBytes(row);
    // The decoder receives a pointer without a length, so bytes has to hold a whole record.
    const scan::DeadlineRecord record =
        scan::DecodeDeadlineRecord(reinterpret_cast<const std::uint8_t*>(bytes.data()));
    std::vector<std::string> details;
    for (const scan::VehicleProblem& problem : scan::DateProblems(record)) {
      EXPECT_EQ(problem.Kind, scan::ProblemKind::MalformedDate);
      details.push_back(problem.Detail);
    }
    // Compares the whole list, so an extra problem or another order fails as well as a missing
    // one.
    EXPECT_EQ(details, c.details);
  }
}

}  // namespace

// fleetdata due, and what it shares with show and check: its outcomes and
// exit codes for a cron job, the README's cron script run as written, the
// agreement with what fleetwatch shows, JSON and CSV for scripts, days per
// item, a clock the dates cannot express, and one read of each deadline file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fleetdata/fleet_due.h"
#include "fleetdata/fleet_writer.h"
#include "scan/driver.h"
#include "scan/fleet_files.h"
#include "scan/overdue.h"
#include "support/fake_terminal.h"
#include "support/fleet_fixture.h"

namespace {

namespace fs = std::filesystem;
using fixture::QuietVehicle;
using fleetdata::VehicleRow;

// The fields are day, month and year: 05.03.2024. It serves the tests that call the library
// directly and can hand it a date; those that start a program depend on the real clock and use
// `In` instead.
constexpr console::Date kToday{5, 3, 2024};

// The system's date, as the programs run by the tests see it.
console::Date SystemToday() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // `tm_mon` counts from 0 and `tm_year` from 1900, hence the two corrections. Local time is used,
  // so the day changes at local midnight.
  return {local.tm_mday, local.tm_mon + 1, local.tm_year + 1900};
}
// Test dates are given as a distance from today, with negative days in the past, so the expected
// "in 10 days" holds on whatever day the tests run.
std::string In(int days) { return fleetdata::DateAfter(SystemToday(), days); }

// A file that doesn't exist reads as an empty text. The cron test relies on this, because no
// mailbox file is made when no mail is sent.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// One run of due: `Setup` fills an empty folder, `Options` follow the folder on the command line,
// and the rest says what must come out. The expected texts are fragments, except that an empty
// `OutHas` or `ErrHas` demands complete silence.
struct DueCase {
  const char* Name;
  std::function<void(fixture::FleetFolder&)> Setup;
  std::vector<std::string> Options;
  int Exit;
  std::vector<std::string> OutHas;  // empty: no output at all
  std::vector<std::string> OutLacks;
  std::string ErrHas;  // empty: nothing on standard error
};

// Starts from a vehicle with nothing near its date and changes just what the case is about, so
// whatever due reports comes from that change.
VehicleRow With(std::string name, const std::function<void(VehicleRow&)>& change) {
  VehicleRow row = QuietVehicle(std::move(name));
  change(row);
  return row;
}

TEST(FleetdataDueTest, OutcomesAndExitCodesForCron) {
  // The statuses covered are 0 for nothing to report, 3 for items due within the window, 1 for
  // overdue items, dates that cannot be checked and files that cannot be read, and 2 for a refused
  // command line. A cron script can thus tell an advance warning from something urgent.
  const DueCase cases[] = {
      {"nothing in the window",
       [](auto& f) { f.Write({QuietVehicle("A1")}); }, {}, 0, {}, {}, ""},
      {"due within the window",
       [](auto& f) { f.Write({With("A1", [](auto& r) { r.TaxDue = In(10); })}); },
       {"--within", "14"}, 3,
       {"in 10 days      A1        2 KFZ-Steuer\n",
        "1 item overdue or due within 14 days: 0 overdue\n"}, {}, ""},
      {"due beyond the window",
       [](auto& f) { f.Write({With("A1", [](auto& r) { r.TaxDue = In(20); })}); },
       {"--within", "14"}, 0, {}, {}, ""},
      {"overdue",
       [](auto& f) {
         // One item is overdue and another merely due; status 1 wins over 3, while both are still
         // listed.
         f.Write({With("A1", [](auto& r) { r.LiabilityDue = In(-1); r.TaxDue = In(3); })});
       },
       {}, 1, {"1 day past      A1        1 Haftplicht", "in 3 days", ": 1 overdue\n"}, {}, ""},
      {"due today is overdue",
       [](auto& f) { f.Write({With("A1", [](auto& r) { r.LiabilityDue = In(0); })}); },
       {"--within", "0"}, 1, {"today           A1        1 Haftplicht"}, {}, ""},
      {"no real date that fleetwatch shows",
       [](auto& f) { f.Write({With("A1", [](auto& r) { r.EmissionTestDue = "1.1.2019"; })}); },
       {"--within", "0"}, 1,
       {"1.1.2019    not a real date A1        3 Asu; fleetwatch shows it today"}, {}, ""},
      {"no real date that fleetwatch does not show",
       [](auto& f) {
         // Index 0 is item 6. This date isn't counted as overdue, yet the status is 1: an item
         // that nobody can check must not pass as being in order.
         f.Write({With("A1", [](auto& r) {
           r.UserLabel[0] = "Reifen";
           r.UserDue[0] = "1.1.2999";
         })});
       },
       {}, 1,
       {"not a real date A1        6 Reifen; fleetwatch does not show it today",
        ": 0 overdue, 1 not checkable\n"}, {}, ""},
      {"an empty date of items 1 to 4",
       [](auto& f) { f.Write({With("A1", [](auto& r) { r.LiabilityDue = ""; })}); },
       {}, 1, {"(empty)     not a real date A1        1 Haftplicht; fleetwatch shows it"}, {}, ""},
      {"a deadline file too short to read",
       [](auto& f) {
         // `Write` comes first because it makes a complete fleet; the raw list then replaces its
         // list with one that also names CUT. The 5 bytes of "short" are the 5 that the message
         // reports.
         f.Write({QuietVehicle("A1")});
         f.WriteRaw("Fahrzeug.Dat", fleetdata::EncodeVehicleList({"A1", "CUT"}));
         f.WriteRaw("CUT.Trm", "short");
       },
       {}, 1, {}, {}, "vehicle \"CUT\": deadline file has 5 bytes"},
      {"a name several files match",
       [](auto& f) {
         // The list says "Two", and the files differ from it and from each other in case alone. No
         // file has the exact spelling, so choosing one would be a guess, and the vehicle is
         // reported instead.
         f.WriteList({"Two"});
         f.WriteRaw("TWO.TRM", fixture::DeadlineBytes(QuietVehicle("TWO")));
         f.WriteRaw("two.trm", fixture::DeadlineBytes(QuietVehicle("two")));
       },
       {}, 1, {}, {}, "vehicle \"Two\": several files match"},
      {"no vehicle list", [](auto&) {}, {}, 1, {}, {}, "no Fahrzeug.Dat in"},
      {"days per item",
       [](auto& f) {
         // With "0,4=90,5=70" item 2 has the default of 0 days and is left out at 5, item 4 is
         // listed because 60 is within 90, and item 5 is left out because 80 is beyond 70.
         f.Write({With("A1", [](auto& r) {
           r.TaxDue = In(5);
           r.RoadworthinessDue = In(60);
           r.ServiceDue = In(80);
         })});
       },
       {"--within", "0,4=90,5=70"}, 3,
       {"in 60 days      A1        4 T\xC3\xBCv\n",
        "within 0 days (item 4: 90, item 5: 70): 0 overdue\n"},
       {"KFZ-Steuer", "Inspektion"}, ""},
      {"days that are no days", [](auto& f) { f.Write({QuietVehicle("A1")}); },
       {"--within", "4=x"}, 2, {}, {}, "--within takes DAYS or DAYS,ITEM=DAYS"},
      {"an item that is no item", [](auto& f) { f.Write({QuietVehicle("A1")}); },
       {"--within", "14,10=3"}, 2, {}, {}, "not \"10=3\""},
  };
  for (const DueCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new folder for each case, since the setups replace lists and files and would otherwise
    // disturb one another.
    fixture::FleetFolder folder;
    c.Setup(folder);
    std::vector<std::string> args = {"due", folder.Path()};
    args.insert(args.end(), c.Options.begin(), c.Options.end());
    const fixture::Ran ran = fixture::RunFleetdata(args);
    EXPECT_EQ(ran.Status, c.Exit) << ran.Out << ran.Err;
    // The loops below have nothing to check when their lists are empty, so silence needs a test of
    // its own.
    if (c.OutHas.empty()) {
      EXPECT_EQ(ran.Out, "");
    }
    for (const std::string& part : c.OutHas) EXPECT_TRUE(Has(ran.Out, part)) << part << "\n" << ran.Out;
    for (const std::string& part : c.OutLacks) EXPECT_FALSE(Has(ran.Out, part)) << part << "\n" << ran.Out;
    if (c.ErrHas.empty()) {
      EXPECT_EQ(ran.Err, "");
    } else {
      EXPECT_TRUE(Has(ran.Err, c.ErrHas)) << ran.Err;
    }
  }
}

TEST(FleetdataDueTest, ListSortedByDateThoseWithoutARealDateFirst) {
  fixture::FleetFolder folder;
  VehicleRow a = QuietVehicle("A1");
  a.LiabilityDue = "05.03.2024";       // today: shown
  a.TaxDue = "04.03.2024";             // yesterday
  a.EmissionTestDue = "06.03.2024";    // tomorrow
  a.RoadworthinessDue = "04.04.2024";  // in 30 days
  a.ServiceDue = "05.04.2024";         // in 31 days: not yet
  // Labels are stored in CP437, where \x84 is ä; the expected output has the same letter as the
  // two UTF-8 bytes \xC3\xA4.
  a.UserLabel = {"Reifen", "Sp\x84t", "", ""};
  a.UserDue = {"1.1.2019", "1.1.2025", "", ""};  // shown by its text; never shown
  // B2 has nothing near its date and must add neither a line nor a count.
  folder.Write({a, QuietVehicle("B2")});
  std::ostringstream out, err;
  // The window is 1 day for all items, with no exceptions for single ones. 06.03.2024 is therefore
  // just inside, while 04.04.2024 and 05.04.2024 are left out.
  EXPECT_EQ(fleetdata::ShowDue(folder.Path(), kToday, {1, {}}, fleetdata::OutputFormat::Text, out,
                               err),
            1);
  // The closing counts add up as follows: items 6, 2 and 1 are overdue, item 7 cannot be checked
  // and item 3 is due tomorrow, which makes 5. Item 6 has no real date but counts as overdue
  // because fleetwatch shows it today.
  EXPECT_EQ(out.str(),
            "1.1.2019    not a real date A1        6 Reifen; fleetwatch shows it today\n"
            "1.1.2025    not a real date A1        7 Sp\xC3\xA4t; fleetwatch does not show it today\n"
            "04.03.2024  1 day past      A1        2 KFZ-Steuer\n"
            "05.03.2024  today           A1        1 Haftplicht\n"
            "06.03.2024  in 1 day        A1        3 Asu\n"
            "5 items overdue or due within 1 day: 3 overdue, 1 not checkable\n");
  EXPECT_EQ(err.str(), "");
}

// Every notice a run of fleetwatch shows is an overdue item of due, and due
// lists nothing else as overdue; a date fleetwatch cannot judge is listed
// either way.
TEST(FleetdataDueTest, HoldsEveryNoticeFleetwatchShowsToday) {
  fixture::FleetFolder folder;
  // The twelve texts fill three items in each of four vehicles, so their number must stay a
  // multiple of three. They mix real dates on both sides of today with blank, short, impossible
  // and padded ones.
  const std::vector<std::string> texts = {"05.03.2024", "06.03.2024", "",           "1.3.2024",
                                          "1.1.2019",   "00.00.0000", "32.13.2025", "hello",
                                          "5.3.2024",   "31.12.2023", " 1.01.2024", "01.04.2024"};
  std::vector<VehicleRow> rows;
  // Texts i, i + 1 and i + 2 go to items 1, 7 and 5 of the vehicle named "V" plus i, giving V0,
  // V3, V6 and V9.
  for (std::size_t i = 0; i < texts.size(); i += 3) {
    VehicleRow row = QuietVehicle("V" + std::to_string(i));
    row.LiabilityDue = texts[i];
    row.UserLabel[1] = "U";
    row.UserDue[1] = texts[i + 1];
    row.ServiceDue = texts[i + 2];
    rows.push_back(row);
  }
  folder.Write(rows);

  fleetdata::Fleet fleet;
  std::string error;
  ASSERT_TRUE(fleetdata::ReadFleetList(folder.Path(), fleet, error)) << error;
  // A multiset keeps repeated entries, so a notice shown twice but listed once would make the
  // comparison fail.
  std::multiset<std::string> overdue;
  std::set<std::string> unjudged;
  // A window of 0 days leaves no room for advance warnings, which fleetwatch doesn't give either.
  for (const fleetdata::DueItem& item : fleetdata::DueItems(fleet, kToday, {0, {}})) {
    // Both sides build the same key from the vehicle and the date's text as stored, for example
    // "V3/1.1.2019".
    const std::string key = item.Vehicle.Str() + "/" + std::string(item.Date.View());
    if (item.Judged.State == fleetdata::ItemState::Overdue) overdue.insert(key);
    if (!item.Judged.RealDate) unjudged.insert(key);
  }

  fake::FakeConsole fake;  // 05.03.2024
  std::multiset<std::string> shown;
  // fleetwatch waits for a key at each notice. At that moment its globals hold the vehicle and the
  // date on the screen, so they are collected here.
  fake.on_key_read = [&] {
    shown.insert(scan::CurrentVehicle.Str() + "/" + std::string(scan::ItemDueDate.View()));
  };
  // One key for each text is enough even if all of them were shown; any other date of these
  // vehicles lies far in the future.
  fake.Type(std::string(texts.size(), 'x'));
  {
    // `scan::Main` takes no folder and works in the current one. The object's scope limits the
    // change of directory to this run.
    fixture::InFolder here(folder.Path());
    EXPECT_EQ(fake::RunUntilStop([] { scan::Main(); }), 0);
  }

  EXPECT_EQ(overdue, shown);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // Real dates can be judged, and a blank date in item 5, the third of each group, isn't
    // required to be listed. All the others must appear as impossible to judge.
    if (support::IsCalendarDate(texts[i]) || (i % 3 == 2 && scan::IsBlankDate(texts[i]))) continue;
    // Integer division rounds down to the group's first index: for i = 7, 7 / 3 * 3 is 6, so the
    // key is "V6/hello".
    const std::string key = "V" + std::to_string(i / 3 * 3) + "/" + texts[i];
    EXPECT_EQ(unjudged.count(key), 1u) << key;
  }
}

std::string RunPython(const std::string& script, const std::vector<std::string>& files,
                      const fixture::FleetFolder& folder) {
  // The temporary stream is destroyed at the end of this statement, which writes out and closes
  // the script before python3 opens it.
  std::ofstream(folder.File("read.py")) << script;
  // Paths are wrapped in single quotes for the shell, so they must not contain one themselves.
  std::string command = "/usr/bin/python3 '" + folder.File("read.py") + "'";
  for (const std::string& file : files) command += " '" + file + "'";
  command += " > '" + folder.File("py.out") + "' 2>&1";
  const int status = std::system(command.c_str());
  const std::string out = ReadAll(folder.File("py.out"));
  // Errors are redirected into the same output file, so a failed assertion in the script reaches
  // the test's message with its traceback.
  return status == 0 ? out : "failed: " + out;
}

TEST(FleetdataDueTest, JsonOfShowDueAndCheckIsOneValidDocumentEach) {
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "python3 is not installed";
  fixture::FleetFolder folder;
  // The literal is split because "d" is a hexadecimal digit and would otherwise be read as part of
  // \x81.
  VehicleRow a = QuietVehicle("S\x81" "d");
  a.LiabilityDue = "1.1.2019";
  // A quote, a backslash and a control character are what JSON has to escape or replace. The byte
  // 1 is a smiling face in CP437, and it arrives as that character's UTF-8 bytes.
  a.UserLabel[0] = "a\"b\\c\x01";
  a.UserDue[0] = In(2);
  folder.Write({a});
  // This replaces the list that `Write` made, so it has to come after it and name the first
  // vehicle again.
  folder.WriteRaw("Fahrzeug.Dat", fleetdata::EncodeVehicleList({"S\x81" "d", "CUT"}));
  folder.WriteRaw("CUT.Trm", "short");
  std::vector<std::string> files;
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"due", folder.Path(), "--json"},
                                              {"show", folder.Path(), "--json"},
                                              {"check", folder.Path(), "--json"}}) {
    const fixture::Ran ran = fixture::RunFleetdata(args);
    // show merely displays and exits 0 even with an overdue item and a damaged file; due and check
    // report the same state as 1.
    EXPECT_EQ(ran.Status, args[0] == "show" ? 0 : 1) << args[0];
    files.push_back(folder.File(args[0] + ".json"));
    std::ofstream(files.back(), std::ios::binary) << ran.Out;
  }
  // Python's own parser decides whether the text is valid JSON. Before that, the script insists on
  // a single line break at the very end, so each document can be handled as one line.
  const std::string parsed = RunPython(R"(
import json, sys
for path in sys.argv[1:]:
    text = open(path, encoding='utf-8').read()
    assert text.endswith('}\n') and text.count('\n') == 1, 'one document on one line'
    d = json.loads(text)
    if d['command'] == 'due':
        print('due', d['exit'], d['today_judged'], d['within'])
        for i in d['items']:
            print(' ', i['vehicle'], i['item'], i['label'], i['due'], i['days'], i['real_date'], i['state'])
        for p in d['problems']:
            print('  problem', p['vehicle'], p['text'][:19])
    elif d['command'] == 'show':
        for v in d['vehicles']:
            states = sorted(set(i['state'] for i in v['items']))
            print('show', v['vehicle'], v['file'], len(v['items']), states, (v['problem'] or '')[:19])
    else:
        print('check', d['vehicles'], d['exit'], [(p['vehicle'], p['item']) for p in d['problems']])
)",
                                       files, folder);
  // A date that isn't real has no day count, hence None, but can still be overdue. The damaged
  // file appears as a vehicle with no items in show, and as a problem without an item number in
  // check.
  EXPECT_EQ(parsed,
            "due 1 True {'default': 30}\n"
            "  S\xC3\xBC" "d 1 Haftplicht 1.1.2019 None False overdue\n"
            "  S\xC3\xBC" "d 6 a\"b\\c\xE2\x98\xBA " + In(2) + " 2 True due\n"
            "  problem CUT deadline file has 5\n"
            "show S\xC3\xBC" "d read 9 ['due', 'not due', 'not tested', 'overdue'] \n"
            "show CUT short 0 [] deadline file has 5\n"
            "check 2 1 [('S\xC3\xBC" "d', 1), ('CUT', None)]\n");
}

TEST(FleetdataDueTest, ShowAndDueCsvShareTheirColumnsAndDaysPerItem) {
  fixture::FleetFolder folder;
  folder.Write({With("A1", [](auto& r) {
    r.LiabilityDue = In(-3);
    r.TaxDue = In(5);
    r.RoadworthinessDue = In(60);
  })});
  // 36500 days is about a century, so the far date of item 3 falls inside the window as well and
  // due lists each item that has a date.
  const fixture::Ran due = fixture::RunFleetdata({"due", folder.Path(), "--within", "36500", "--csv"});
  const fixture::Ran show =
      fixture::RunFleetdata({"show", folder.Path(), "--csv", "--within", "0,4=90"});
  ASSERT_EQ(show.Status, 0) << show.Err;
  const auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  };
  const std::vector<std::string> due_lines = lines(due.Out), show_lines = lines(show.Out);
  // The header and four items, sorted by date: 1, 2, 4 and then 3. The test must stop if the count
  // differs, because the lines are picked by index below.
  ASSERT_EQ(due_lines.size(), 5u) << due.Out << due.Err;
  EXPECT_EQ(due_lines[0], "vehicle,item,label,due,days,real date,state");
  EXPECT_EQ(show_lines[0], due_lines[0]);
  EXPECT_EQ(due_lines[1], "A1,1,Haftplicht," + In(-3) + ",-3,yes,overdue");
  // An item's row is the same in both, but for show's own days.
  for (const std::string& row : {due_lines[1], due_lines[3]}) {
    EXPECT_NE(std::find(show_lines.begin(), show_lines.end(), row), show_lines.end()) << row;
  }
  // 5 days lie beyond show's default of 0, while item 4 with 60 days is within its own 90.
  // Together the two rows prove that the days are applied to each item separately.
  EXPECT_NE(std::find(show_lines.begin(), show_lines.end(),
                      "A1,2,KFZ-Steuer," + In(5) + ",5,yes,not due"),
            show_lines.end())
      << show.Out;
  EXPECT_NE(std::find(show_lines.begin(), show_lines.end(),
                      "A1,4,T\xC3\xBCv," + In(60) + ",60,yes,due"),
            show_lines.end())
      << show.Out;
}

// The README's cron script, as written there, with the fleet's folder for
// /srv/fleet and a stand-in for mail that keeps what it is given.
TEST(FleetdataDueTest, TheReadmeCronScriptMailsTheAdvanceWarning) {
  const std::string readme = ReadAll(FLEETWATCH_SOURCE_DIR "/README.md");
  const std::string start = "#!/bin/sh\n# /etc/cron.daily/fleet-deadlines";
  const std::size_t from = readme.find(start);
  ASSERT_NE(from, std::string::npos) << "the README has no cron script";
  // The script ends where its code block in the README closes.
  std::string script = readme.substr(from, readme.find("```", from) - from);
  // Without this path there would be nothing to replace below, and the script would run on some
  // folder other than the test's.
  ASSERT_TRUE(Has(script, "/srv/fleet"));

  struct Day {
    const char* Name;
    std::function<void(VehicleRow&)> Change;
    const char* Subject;  // nullptr: no mail
    const char* Listed;
  };
  // The days trace the limits set in the script: item 2 is mailed at 10 days but not at 20, while
  // item 4 is already mailed at 60.
  const Day days[] = {
      {"nothing due", [](VehicleRow&) {}, nullptr, ""},
      {"tax in 10 days", [](VehicleRow& r) { r.TaxDue = In(10); }, "Fristen: bald f\xC3\xA4llig",
       "in 10 days      AB1       2 KFZ-Steuer"},
      {"inspection in 60 days", [](VehicleRow& r) { r.RoadworthinessDue = In(60); },
       "Fristen: bald f\xC3\xA4llig", "in 60 days      AB1       4 T\xC3\xBCv"},
      {"tax in 20 days", [](VehicleRow& r) { r.TaxDue = In(20); }, nullptr, ""},
      {"liability overdue", [](VehicleRow& r) { r.LiabilityDue = In(-2); },
       "Fristen: \xC3\xBC" "berf\xC3\xA4llig oder nicht pr\xC3\xBC" "fbar",
       "2 days past     AB1       1 Haftplicht"},
      {"a date fleetwatch cannot judge", [](VehicleRow& r) { r.TaxDue = "1.1.2999"; },
       "Fristen: \xC3\xBC" "berf\xC3\xA4llig oder nicht pr\xC3\xBC" "fbar", "not a real date"},
  };
  for (const Day& day : days) {
    SCOPED_TRACE(day.Name);
    fixture::FleetFolder fleet, tools;
    fleet.Write({With("AB1", day.Change)});
    std::string here = script;
    // 10 is the length of "/srv/fleet". The search starts over after each replacement, so the
    // folder's own path must not contain that text or the loop would not end.
    for (std::size_t at; (at = here.find("/srv/fleet")) != std::string::npos;) {
      here.replace(at, 10, fleet.Path());
    }
    tools.WriteRaw("fleet-deadlines", here);
    tools.WriteRaw("mail", "#!/bin/sh\n{ echo \"mail $*\"; cat; } >> \"$MAILBOX\"\n");
    fs::permissions(tools.File("mail"), fs::perms::owner_all);
    // The script calls `fleetdata` by its bare name; the link lets PATH lead to the program under
    // test.
    fs::create_symlink(FLEETDATA_BINARY, tools.File("fleetdata"));
    // The tools folder comes first in PATH, so its `mail` is found before an installed one and no
    // real mail leaves the machine.
    const std::string command = "PATH='" + tools.Path() + ":/usr/bin:/bin' MAILBOX='" +
                                tools.File("mailbox") + "' sh '" + tools.File("fleet-deadlines") +
                                "' </dev/null >'" + tools.File("out") + "' 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadAll(tools.File("out"));
    // cron mails whatever a job prints, so the script must be silent; its messages go through
    // `mail` alone.
    EXPECT_EQ(ReadAll(tools.File("out")), "");
    const std::string mailbox = ReadAll(tools.File("mailbox"));
    if (!day.Subject) {
      EXPECT_EQ(mailbox, "");
      continue;
    }
    // `$*` joins the arguments with spaces, so the quotes around the subject are gone in the
    // recorded line.
    EXPECT_EQ(mailbox.substr(0, mailbox.find('\n')),
              std::string("mail -s ") + day.Subject + " office@example.org");
    EXPECT_TRUE(Has(mailbox, day.Listed)) << mailbox;
  }
}

// libfaketime's place differs between systems; the first path that exists is taken, and an empty
// result makes the caller skip its test.
std::string FakeTimeLibrary() {
  for (const char* path : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
                           "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
                           "/usr/lib/faketime/libfaketime.so.1"}) {
    if (fs::exists(path)) return path;
  }
  return "";
}

// The programs run on a clock set to a given time, as faketime sets it.
std::vector<std::string> AtTime(const std::string& library, const std::string& when) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  // The preloaded library comes before the sanitizer's runtime.
  return {"env", "FAKETIME=@" + when, "LD_PRELOAD=" + library,
          std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
              "verify_asan_link_order=0"};
}

TEST(FleetdataDueTest, AClockTheDatesCannotExpressIsSaidByEveryProgram) {
  const std::string library = FakeTimeLibrary();
  if (library.empty()) GTEST_SKIP() << "faketime is not installed (scripts/deps.sh)";
  const std::string said = "outside the years 1900 to 2099 that the dates can express";
  fixture::FleetFolder folder;
  // 31.12.2099 lies a few days past on 05.01.2100, but fleetwatch shows nothing.
  folder.Write({QuietVehicle("AB1")});
  struct Command {
    std::vector<std::string> Args;
    int Exit;
  };
  // due, show, check and demo need to know today's date and exit 1, while ics and export can do
  // their work without it and exit 0. All of them mention the clock on standard error.
  const Command commands[] = {
      {{"due", folder.Path()}, 1},          {{"show", folder.Path()}, 1},
      {{"check", folder.Path()}, 1},        {{"ics", folder.Path()}, 0},
      {{"export", folder.Path()}, 0},       {{"demo", folder.File("demo")}, 1},
      {{"due", folder.Path(), "--json"}, 1},
  };
  // One time lies just after the last year that can be expressed and one just before the first, so
  // both ends of the range are tried.
  for (const char* when : {"2100-01-05 10:00:00", "1899-12-30 10:00:00"}) {
    for (const Command& command : commands) {
      SCOPED_TRACE(std::string(when) + " " + command.Args[0]);
      const fixture::Ran ran = fixture::RunFleetdata(command.Args, "", AtTime(library, when));
      EXPECT_EQ(ran.Status, command.Exit) << ran.Err;
      EXPECT_TRUE(Has(ran.Err, said)) << ran.Err;
    }
    // demo has to refuse before it creates anything; a folder left by the first clock would also
    // disturb the run with the second.
    EXPECT_FALSE(fs::exists(folder.File("demo")));
  }
  const fixture::Ran due =
      fixture::RunFleetdata({"due", folder.Path()}, "", AtTime(library, "2100-01-05 10:00:00"));
  // From 31.12.2099 to 05.01.2100 it is 5 days. due can still count them, but adds that fleetwatch
  // cannot judge the date.
  EXPECT_TRUE(Has(due.Out, "31.12.2099  5 days past     AB1       1 Haftplicht; fleetwatch cannot "
                           "judge it today"))
      << due.Out;
  const fixture::Ran check =
      fixture::RunFleetdata({"check", folder.Path()}, "", AtTime(library, "2100-01-05 10:00:00"));
  EXPECT_TRUE(Has(check.Out, "today's date 2100-01-05 lies " + said)) << check.Out;

  // fleetwatch, without a screen: its closing note, and its usual exit code.
  std::string command;
  // Each word is quoted because the time contains a space; the words form the `env` prefix of the
  // command.
  for (const std::string& word : AtTime(library, "2100-01-05 10:00:00")) command += "'" + word + "' ";
  // "-" fills `$0`, so the folder is `$1` and the program `$2`. `exec` puts fleetwatch in the
  // shell's place, so the exit status is its own.
  command += "sh -c 'cd \"$1\" && exec \"$2\"' - '" + folder.Path() + "' '" FLEETWATCH_BINARY
             "' </dev/null >'" + folder.File("out") + "' 2>'" + folder.File("err") + "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(Has(ReadAll(folder.File("err")),
                  "fleetwatch: today's date (year 2100) lies " + said +
                      ": no item could be judged, none was shown as overdue\n"))
      << ReadAll(folder.File("err"));
}

// show, due, check, ics and export open each deadline file once and read
// its record alone, however long the file: seen by strace. Export reads one
// byte more, to learn whether the file goes on after the record, in the same
// read on a local disk.
TEST(FleetdataDueTest, ReadingCommandsReadEachDeadlineFileOnceAndOnlyItsRecord) {
  if (!fs::exists("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed (scripts/deps.sh)";
  fixture::FleetFolder folder;
  // Three files are used so that the counts are kept for each file, with the long one between two
  // of ordinary length.
  folder.Write({QuietVehicle("A1"), QuietVehicle("B2"), QuietVehicle("C3")});
  // A long tail after the record, mostly a hole: 1 GiB that costs nothing on disk.
  fs::resize_file(folder.File("B2.Trm"), std::uintmax_t{1} << 30);
  for (const char* command : {"show", "due", "check", "ics", "export"}) {
    SCOPED_TRACE(command);
    const std::string log = folder.File(std::string(command) + ".strace");
    // `-f` follows child processes and `-y` prints the path behind each descriptor, which is how a
    // read can be matched to its file. `mmap` is traced so that a mapped file cannot escape the
    // count.
    const fixture::Ran ran = fixture::RunFleetdata(
        {command, folder.Path()}, "",
        {"strace", "-f", "-qq", "-y", "-e", "trace=openat,open,read,pread64,readv,preadv,mmap",
         "-o", log});
    EXPECT_NE(ran.Status, -1);
    std::map<std::string, int> opens, reads;
    std::map<std::string, long> bytes;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
      for (const char* name : {"A1.Trm", "B2.Trm", "C3.Trm"}) {
        // strace writes a descriptor as number and path, such as 5</tmp/f/A1.Trm>, so the name
        // followed by ">" marks a call on that file.
        const bool call_on_it = Has(line, std::string(name) + ">");
        // The name in quotes is the argument of the open itself. The result of an open also
        // carries the path in angle brackets, so opens are excluded from the reads below.
        if (Has(line, "openat(") && Has(line, std::string("\"") + name + "\"")) ++opens[name];
        if (call_on_it && !Has(line, "openat(")) {
          // The returned value follows the last ") = " in the line, 4 characters long; a line
          // ending in "207) = 207" yields 207. Searching from the end avoids a match in the data
          // that was read.
          const std::size_t equals = line.rfind(") = ");
          ASSERT_NE(equals, std::string::npos) << line;
          EXPECT_FALSE(Has(line, "mmap(")) << line;
          bytes[name] += std::atol(line.c_str() + equals + 4);
          ++reads[name];
        }
      }
    }
    const bool export_reads_on = std::string_view(command) == "export";
    for (const char* name : {"A1.Trm", "B2.Trm", "C3.Trm"}) {
      EXPECT_EQ(opens[name], 1) << name;
      // A1 and C3 hold the record alone, so their reads stop at its end.
      EXPECT_EQ(bytes[name], export_reads_on && std::string_view(name) == "B2.Trm" ? 208 : 207) << name;
      // On a local disk one read tells the record and whether more follows.
      if (fixture::OnLocalDisk(folder.Path())) {
        EXPECT_EQ(reads[name], 1) << name;
      }
    }
  }
}

}  // namespace

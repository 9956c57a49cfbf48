// The editor's list and card logic on the fake console (today 05.03.2024):
// what fleetwatch makes of each date, the next deadline of a vehicle, the
// two sort orders, the jump to a name, the date mask and the text fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fleetdata/editor/editor_keys.h"
#include "fleetdata/editor/fleet_list.h"
#include "fleetdata/editor/vehicle_card.h"
#include "fleetdata/fleet_writer.h"
#include "support/fake_terminal.h"
#include "support/fleet_fixture.h"

namespace {

using namespace fleetdata::editor;

// The expected states, days and sort orders below are counted from this day. Judged also passes
// the same day as text, so a change here has to be made there too.
constexpr console::Date kToday{5, 3, 2024};

// Runs JudgeItem for one item number and hands back its state, with the two flags for callers that
// ask. FindItem's result is dereferenced unchecked, so the number must be one it knows; the table
// below stays within 1 to 9.
Standing Judged(int item, std::string_view due, int warning, bool* tested = nullptr,
                bool* real = nullptr) {
  // Today goes in twice, as text and as a Date. Both must name the same day, or the verdict would
  // mix two calendars.
  const ItemJudgement j =
      JudgeItem(*scan::FindItem(item), due, support::DateToText(5, 3, 2024), kToday, warning);
  if (tested) *tested = j.Tested;
  if (real) *real = j.RealDate;
  return j.State;
}

// Both ends of the warning span are pinned down. From 05.03.2024 the 04.04. is 30 days away (26 to
// the end of March, then 4) and still due soon with a warning of 30, while the 05.04. is 31 days
// away and later. With a warning of 0 even tomorrow counts as later, but a date due today is
// already overdue.
TEST(EditorListTest, EachDateIsJudgedAsFleetwatchJudgesIt) {
  struct Case {
    int item;
    const char* due;
    int warning;
    Standing state;
    bool tested, real;
  };
  // Tested and real are separate answers. An empty date of item 1 is tested and fails, an empty
  // date of item 5 is not tested at all, and 31.02.2030 is tested though no such day exists. The
  // two dates without leading zeros end in different states, so dates out of form cannot be
  // handled as one case.
  const Case cases[] = {
      {1, "05.03.2024", 30, Standing::kOverdue, true, true},  // due today
      {1, "06.03.2024", 30, Standing::kDueSoon, true, true},
      {1, "04.04.2024", 30, Standing::kDueSoon, true, true},  // 30 days: still within
      {1, "05.04.2024", 30, Standing::kLater, true, true},
      {1, "06.03.2024", 0, Standing::kLater, true, true},
      {2, "31.12.2023", 30, Standing::kOverdue, true, true},
      {1, "", 30, Standing::kOverdue, true, false},           // shown at every run
      {3, "00.00.0000", 30, Standing::kOverdue, true, false},
      {6, "1.1.2019", 30, Standing::kOverdue, true, false},   // year piece 19
      {6, "1.1.2025", 30, Standing::kUncheckable, true, false},  // piece 25: never shown
      {4, "31.02.2030", 30, Standing::kUncheckable, true, false},
      {5, "", 30, Standing::kLater, false, false},            // blank: not tested
      {9, "          ", 30, Standing::kLater, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.item) + " \"" + c.due + "\"");
    bool tested = false, real = false;
    EXPECT_EQ(Judged(c.item, c.due, c.warning, &tested, &real), c.state);
    EXPECT_EQ(tested, c.tested);
    EXPECT_EQ(real, c.real);
  }
}

// Builds a vehicle in memory as if its deadline file had been read, so no folder is needed. The
// state must be set to Read, because SummariseVehicle answers differently for a missing file.
// Index is left for the caller to set.
fleetdata::FleetVehicle Vehicle(const fleetdata::VehicleRow& row) {
  fleetdata::FleetVehicle vehicle;
  vehicle.Name = row.Name;
  vehicle.State = fleetdata::DeadlineFileState::Read;
  vehicle.Record = fleetdata::ToRecord(row);
  return vehicle;
}

// The cases fix the rank by which one item stands for the vehicle: overdue comes before due soon,
// and within one state the earlier date wins. The mark goes with a shown item that has no real
// date, whatever its state.
TEST(EditorListTest, AVehicleShowsItsMostUrgentItem) {
  fake::FakeConsole console;
  struct Case {
    const char* what;
    fleetdata::VehicleRow row;
    Standing state;
    int item;
    bool marked;
  };
  // Item 2 is 15 days ahead and item 7 is 5 days ahead, so the higher item number wins on its
  // date.
  fleetdata::VehicleRow soon = fixture::QuietVehicle("A");
  soon.TaxDue = "20.03.2024";
  soon.UserLabel[1] = "Kran";
  soon.UserDue[1] = "10.03.2024";  // sooner, item 7
  // Copied from the row above, so both dates that are due soon are still in it and must lose to
  // the overdue items 3 and 4.
  fleetdata::VehicleRow late = soon;
  late.EmissionTestDue = "01.01.2024";
  late.RoadworthinessDue = "01.02.2024";  // later past date loses to the earlier
  // Item 5 cannot be checked, yet it is shown before the tax item, which has a real date 27 days
  // ahead.
  fleetdata::VehicleRow odd = fixture::QuietVehicle("A");
  odd.ServiceDue = "1.1.2025";  // fleetwatch never reports it
  odd.TaxDue = "01.04.2024";
  // The tax date is more than four years past, and the empty item 1 still comes first.
  fleetdata::VehicleRow empty = soon;
  empty.LiabilityDue = "";  // overdue at every run, before any real date
  empty.TaxDue = "01.01.2020";
  const Case cases[] = {
      {"two due soon", soon, Standing::kDueSoon, 7, false},
      {"two overdue", late, Standing::kOverdue, 3, false},
      {"no real date", odd, Standing::kUncheckable, 5, true},
      {"empty first", empty, Standing::kOverdue, 1, true},
      {"quiet", fixture::QuietVehicle("A"), Standing::kLater, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ListEntry entry = SummariseVehicle(Vehicle(c.row), kToday, kDefaultWarnings);
    EXPECT_EQ(entry.State, c.state);
    EXPECT_EQ(entry.Item, c.item);
    EXPECT_EQ(entry.Marked, c.marked);
  }
  // Nothing but the state is filled in: without a read file there is no item to judge, and the
  // entry itself becomes uncheckable and marked.
  fleetdata::FleetVehicle missing;
  missing.State = fleetdata::DeadlineFileState::Missing;
  const ListEntry entry = SummariseVehicle(missing, kToday, kDefaultWarnings);
  EXPECT_EQ(entry.State, Standing::kUncheckable);
  EXPECT_TRUE(entry.Marked);
  // Per-item warning days: 20 days ahead is due soon only where 20 reach.
  fleetdata::WarningDays warnings = kDefaultWarnings;
  // PerItem counts from 0, so index 1 is item 2, the tax item. Its date of 25.03. is 20 days
  // ahead, beyond the 10 set here.
  warnings.PerItem[1] = 10;
  fleetdata::VehicleRow tax = fixture::QuietVehicle("A");
  tax.TaxDue = "25.03.2024";
  EXPECT_EQ(SummariseVehicle(Vehicle(tax), kToday, warnings).State, Standing::kLater);
}

// Turns pairs of name and tax date into a list whose other dates are quiet, so the tax date
// decides the state. Order is not filled here: SortFleet has to run before Shown or FindByPrefix
// can find a row.
FleetList ListOf(const std::vector<std::pair<std::string, std::string>>& vehicles) {
  FleetList fleet;
  for (const auto& [name, tax] : vehicles) {
    fleetdata::VehicleRow row = fixture::QuietVehicle(name);
    row.TaxDue = tax;
    fleetdata::FleetVehicle vehicle = Vehicle(row);
    // Taken before push_back, the size is the very position the entry is about to get.
    vehicle.Index = fleet.Entries.size();
    fleet.Entries.push_back(SummariseVehicle(vehicle, kToday, kDefaultWarnings));
  }
  return fleet;
}

// Order holds positions in Entries, and sorting rearranges Order alone. Entries stay where they
// were added, which lets a test address Entries[5] after any sort.
std::vector<std::string> Shown(const FleetList& fleet) {
  std::vector<std::string> names;
  for (std::uint32_t i : fleet.Order) names.push_back(fleet.Entries[i].Name.Str());
  return names;
}

TEST(EditorListTest, SortsByNameInAnyCaseOrByTheNextDeadline) {
  fake::FakeConsole console;
  FleetList fleet = ListOf({{"bus 2", "01.06.2024"},
                            {"Bus 1", "01.01.2024"},
                            {"\x84rger", "10.03.2024"},  // ä sorts as Ä, after Z
                            {"AUTO", "31.02.2030"},      // no real date
                            {"zug", "01.01.2024"},
                            {"BUS 1", "01.06.2024"}});   // the same name twice
  // "Bus 1" and "BUS 1" are equal without regard to case and keep the order in which they were
  // added, entry 1 before entry 5. A plain byte comparison would put "BUS 1" first.
  SortFleet(fleet, SortOrder::kByName);
  EXPECT_EQ(Shown(fleet),
            (std::vector<std::string>{"AUTO", "Bus 1", "BUS 1", "bus 2", "zug", "\x84rger"}));
  // The states rank overdue, uncheckable, due soon, later, so "AUTO" without a real date stands
  // between the past dates and the one five days ahead. Equal deadlines fall back to the name:
  // "Bus 1" before "zug", both 01.01.2024, and "BUS 1" before "bus 2", both 01.06.2024.
  SortFleet(fleet, SortOrder::kByDeadline);
  EXPECT_EQ(Shown(fleet),
            (std::vector<std::string>{"Bus 1", "zug", "AUTO", "\x84rger", "BUS 1", "bus 2"}));
  // A vehicle read anew after a save takes its new place at the next switch.
  ListEntry changed = fleet.Entries[5];  // the second "BUS 1", due in June
  // Writes the summary directly instead of judging a new date. 400 days past lies before the 64
  // days of 01.01.2024, so this entry must come out first.
  changed.State = Standing::kOverdue;
  changed.HasDays = true;
  changed.Days = -400;
  ReplaceEntry(fleet, changed);
  // Sorting by name in between makes the next call a real change of order and not a repeat of the
  // one in force.
  SortFleet(fleet, SortOrder::kByName);
  SortFleet(fleet, SortOrder::kByDeadline);
  EXPECT_EQ(Shown(fleet).front(), "BUS 1");
  EXPECT_EQ(fleet.Order.front(), 5u);
  // Overdue are "Bus 1", "zug" and the replaced "BUS 1". "bus 2" is the one left over: its state
  // is later, which none of the checked counters holds.
  const Counts counts = CountFleet(fleet);
  EXPECT_EQ(counts.Vehicles, 6u);
  EXPECT_EQ(counts.Overdue, 3u);
  EXPECT_EQ(counts.DueSoon, 1u);
  EXPECT_EQ(counts.Uncheckable, 1u);
}

// Rows count from 0 in the sorted order, and case does not matter. The search includes the row it
// starts from: "AB" from row 1 stays on "AB2", so a longer start does not leave a row that still
// fits. From row 2, "ab" passes "CD" and comes round to row 0. "AB12" is longer than any name here
// and finds nothing.
TEST(EditorListTest, TypingTheStartOfANameJumpsToIt) {
  fake::FakeConsole console;
  FleetList fleet = ListOf({{"AB1", "01.06.2024"}, {"AB2", "01.06.2024"}, {"CD", "01.06.2024"}});
  SortFleet(fleet, SortOrder::kByName);
  struct Case {
    const char* prefix;
    std::size_t from;
    std::optional<std::size_t> row;
  };
  const Case cases[] = {
      {"a", 0, 0}, {"ab2", 0, 1}, {"c", 0, 2}, {"AB", 1, 1},  // from the chosen row on
      {"ab", 2, 0},                                             // and round again
      {"x", 0, std::nullopt}, {"AB12", 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    EXPECT_EQ(FindByPrefix(fleet, c.prefix, c.from), c.row);
  }
}

// The cast keeps CP437 letters above 127 positive: "\x94" arrives as 148 even where char is
// signed.
Key Typed(char c) { return Key{0, static_cast<std::uint8_t>(c)}; }

// Keys for a field: digits and letters as typed, and <B> Backspace, <D>
// Del, <L> left, <R> right, <E> Enter, <X> Escape.
EditResult Feed(Card& card, std::string_view keys) {
  EditResult last;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    Key key = Typed(keys[i]);
    // A name in angle brackets needs its closing bracket two places on; without it the "<" is
    // typed as itself.
    if (keys[i] == '<' && i + 2 < keys.size() && keys[i + 2] == '>') {
      const char name = keys[i + 1];
      i += 2;
      // The last branch takes whatever name is left, so a misspelt one acts as Escape and does not
      // fail.
      key = name == 'B'   ? Key{0, kBackspace}
            : name == 'D' ? Key{kDel, 0}
            : name == 'L' ? Key{kLeft, 0}
            : name == 'R' ? Key{kRight, 0}
            : name == 'E' ? Key{0, kEnter}
                          : Key{kEsc, 0};
    }
    last = EditKey(card, key);
    // The first key that ends or refuses the edit stops the feed, and the keys after it are
    // dropped. A table row can therefore expect a refusal in the middle of its text.
    if (last.Outcome != EditOutcome::kGoesOn) return last;
  }
  return last;
}

// A card as it stands right after opening, with nothing changed: the dates and labels FillCard
// stores are what later changes are measured against.
Card CardOf(const fleetdata::VehicleRow& row) {
  Card card;
  card.Name = row.Name;
  FillCard(card, fleetdata::ToRecord(row));
  return card;
}

TEST(EditorCardTest, TheDateMaskTakesOnlyRealCalendarDates) {
  fake::FakeConsole console;
  struct Case {
    int item;
    const char* keys;
    EditOutcome outcome;
    const char* date_or_why;  // the date taken, or a piece of the reason
  };
  // Digits overwrite and the cursor steps over the dots. In "0102203<B><B>099" the two Backspaces
  // take back 3 and 0, leaving 01.02.2, and 099 completes 2099. After "09<L><L>" the 1 replaces
  // the 0 and the mask reads 19, still incomplete. Eight Lefts after eight digits reach the first
  // digit again. In item 5, eight Dels with seven Rights between them blank the whole mask, which
  // that item accepts and item 1 refuses.
  const Case cases[] = {
      {1, "01022030<E>", EditOutcome::kTaken, "01.02.2030"},
      {1, "0102<E>", EditOutcome::kRefused, "nicht vollst\x84ndig"},
      {1, "31022030<E>", EditOutcome::kRefused, "Den 31.02.2030 gibt es nicht"},
      {1, "01132030<E>", EditOutcome::kRefused, "Den 01.13.2030 gibt es nicht"},
      {1, "29022024<E>", EditOutcome::kTaken, "29.02.2024"},
      {1, "01022031<B>0<E>", EditOutcome::kTaken, "01.02.2030"},
      {1, "0102203<B><B>099<E>", EditOutcome::kTaken, "01.02.2099"},
      {1, "1", EditOutcome::kGoesOn, ""},
      {1, "1.", EditOutcome::kRefused, "nur Ziffern"},
      {1, "09<L><L>1<E>", EditOutcome::kRefused, "nicht vollst\x84ndig"},
      {1, "01012030<L><L><L><L><L><L><L><L>02<E>", EditOutcome::kTaken, "02.01.2030"},
      {1, "0101<D><X>", EditOutcome::kDropped, ""},
      {5, "<D><R><D><R><D><R><D><R><D><R><D><R><D><R><D><E>", EditOutcome::kTaken, ""},
      {1, "<E>", EditOutcome::kRefused, "braucht ein Datum"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.item) + " " + c.keys);
    fleetdata::VehicleRow row = fixture::QuietVehicle("AB");
    row.LiabilityDue = "1.1.2030";  // not in form: the mask starts empty
    row.ServiceDue = "01.01.2030";
    Card card = CardOf(row);
    // Rows count from 0, item numbers from 1.
    card.Row = c.item - 1;
    ASSERT_EQ(StartEdit(card).Outcome, EditOutcome::kGoesOn);
    EXPECT_EQ(card.Buffer, c.item == 5 ? "01.01.2030" : "__.__.____");
    const EditResult result = Feed(card, c.keys);
    EXPECT_EQ(result.Outcome, c.outcome);
    const std::string& date = card.Items[static_cast<std::size_t>(c.item - 1)].Date;
    if (c.outcome == EditOutcome::kTaken) {
      EXPECT_EQ(date, c.date_or_why);
    }
    if (c.outcome == EditOutcome::kRefused) {
      EXPECT_NE(result.Why.find(c.date_or_why), std::string::npos) << result.Why;
      EXPECT_TRUE(card.Editing) << "a refused field stays open";
      // Typing goes to the buffer. Until Enter is accepted the item's own date stays as it was
      // stored, so a refusal has nothing to undo.
      EXPECT_EQ(date, card.Items[static_cast<std::size_t>(c.item - 1)].StoredDate);
    }
    if (c.outcome == EditOutcome::kDropped) {
      EXPECT_FALSE(CardChanged(card));
    }
  }
}

// The mask asks for the form, not the calendar: 31.02.2030 is copied in although the day does not
// exist, and is left to the check at Enter. The fourth case has a letter O where a zero belongs,
// so it is out of form.
TEST(EditorCardTest, AMaskStartsFromTheDateOnlyWhenItIsOneInForm) {
  struct Case {
    const char* stored;
    const char* mask;
  };
  const Case cases[] = {{"05.03.2024", "05.03.2024"}, {"1.1.2025", "__.__.____"},
                        {"", "__.__.____"},           {"05.03.2O24", "__.__.____"},
                        {"31.02.2030", "31.02.2030"}};
  for (const Case& c : cases) EXPECT_EQ(MaskOf(c.stored), c.mask) << c.stored;
}

TEST(EditorCardTest, LabelsAndNamesAreCp437TextOfLimitedLength) {
  fake::FakeConsole console;
  Card card = CardOf(fixture::QuietVehicle("AB"));
  card.Row = 6;  // item 7
  card.Column = 0;
  ASSERT_EQ(CurrentField(card).Kind, FieldKind::kLabel);
  StartEdit(card);
  // "Feuerlöscher" has 12 letters, X is the 13th and fits, Y is the 14th and is refused. The
  // buffer keeps the first 13. The literal is split because the "c" after \x94 would be read as
  // another hex digit.
  EXPECT_EQ(Feed(card, "Feuerl\x94scherXY").Why, "H\x94" "chstens 13 Zeichen");
  EXPECT_EQ(Feed(card, "\x01").Outcome, EditOutcome::kRefused);
  EXPECT_EQ(card.Items[6].Label, "") << "nothing taken before Enter";
  // Works on the text left by the refusal. Two Lefts put the cursor before "rX", Backspace removes
  // the "e" and Del the "r".
  EXPECT_EQ(Feed(card, "<L><L><B><D><E>").Outcome, EditOutcome::kTaken);
  EXPECT_EQ(card.Items[6].Label, "Feuerl\x94schX");
  // The labels of 1 to 5 are fixed: their row has only the date.
  card.Row = 3;
  // The same column 0 that gave a label on row 6 gives the date here, so CurrentField must look at
  // the row before it trusts the column.
  card.Column = 0;
  EXPECT_EQ(CurrentField(card), (Field{FieldKind::kDate, 4}));

  Card fresh;
  fresh.IsNew = true;
  ASSERT_EQ(CurrentField(fresh).Kind, FieldKind::kName);
  struct Case {
    const char* keys;
    EditOutcome outcome;
    const char* why;
  };
  // The ninth character is refused as it is typed, without Enter. "HH-AB 12" is exactly 8
  // characters long, hyphen and blank included, and passes.
  const Case names[] = {{"<E>", EditOutcome::kRefused, "fehlt"},
                        {".<E>", EditOutcome::kRefused, "keine Namen"},
                        {"a/b<E>", EditOutcome::kRefused, "\"/\""},
                        {"123456789", EditOutcome::kRefused, "8 Zeichen"},
                        {"HH-AB 12<E>", EditOutcome::kTaken, ""}};
  for (const Case& c : names) {
    SCOPED_TRACE(c.keys);
    StartEdit(fresh);
    // Cleared after StartEdit, so that each name is typed into an empty field. Buffer and cursor
    // go together: a cursor left behind would point past the end of the text.
    fresh.Buffer.clear();
    fresh.Cursor = 0;
    const EditResult result = Feed(fresh, c.keys);
    EXPECT_EQ(result.Outcome, c.outcome);
    EXPECT_NE(result.Why.find(c.why), std::string::npos) << result.Why;
    // A refused field stays open, so it is closed by hand before the next case starts its own
    // edit.
    fresh.Editing = false;
  }
  EXPECT_EQ(fresh.Name, "HH-AB 12");
}

TEST(EditorCardTest, TodayAndTheUsualIntervalsAndBlank) {
  fake::FakeConsole console;
  struct Case {
    int item;
    const char* stored;
    Action action;
    const char* result;  // nullptr: refused
  };
  // Years are added to the stored date, not to today: 31.12.2099 becomes 31.12.2100. 29.02. falls
  // back to 28.02. where the target year has no leap day. A stored date out of form gives no base
  // to add to and is refused. An empty result means that blank was taken, so a refusal needs
  // nullptr to be told apart from it.
  const Case cases[] = {
      {1, "29.02.2024", Action::kPlusOneYear, "28.02.2025"},
      {1, "29.02.2024", Action::kPlusTwoYears, "28.02.2026"},
      {1, "31.12.2099", Action::kPlusOneYear, "31.12.2100"},
      {1, "1.1.2025", Action::kPlusOneYear, nullptr},
      {1, "31.12.2099", Action::kToday, "05.03.2024"},
      {1, "31.12.2099", Action::kBlank, nullptr},
      {7, "01.01.2030", Action::kBlank, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.item) + " " + c.stored);
    fleetdata::VehicleRow row = fixture::QuietVehicle("AB");
    // DueField gives access to the item's date inside the row, so it has to be set before the card
    // is filled from that row.
    scan::DueField(row, *scan::FindItem(c.item)) = c.stored;
    Card card = CardOf(row);
    card.Row = c.item - 1;
    const EditResult result = QuickDate(card, c.action, kToday);
    const std::string& date = card.Items[static_cast<std::size_t>(c.item - 1)].Date;
    if (c.result) {
      EXPECT_EQ(result.Outcome, EditOutcome::kTaken);
      EXPECT_EQ(date, c.result);
    } else {
      EXPECT_EQ(result.Outcome, EditOutcome::kRefused);
      EXPECT_EQ(date, c.stored);
    }
  }
  // On a read-only card the refusal comes before anything is touched, for the quick dates as for
  // the editing of a field.
  Card locked = CardOf(fixture::QuietVehicle("AB"));
  locked.ReadOnly = true;
  EXPECT_EQ(QuickDate(locked, Action::kToday, kToday).Outcome, EditOutcome::kRefused);
  EXPECT_EQ(StartEdit(locked).Outcome, EditOutcome::kRefused);
  EXPECT_FALSE(CardChanged(locked));
}

TEST(EditorCardTest, OnlyChangedFieldsAreSavedAsFleetdataTakesThem) {
  fake::FakeConsole console;
  fleetdata::VehicleRow row = fixture::QuietVehicle("AB");
  row.UserLabel[0] = "Kran";
  row.UserDue[0] = "01.01.2030";
  Card card = CardOf(row);
  EXPECT_TRUE(CardChanges(card).empty());
  card.Items[1].Date = "01.02.2030";
  card.Items[5].Date = "";              // blank
  card.Items[5].Label = "Kr\x84n";      // CP437 ä
  // What counts is the difference from the stored value, not that a field was touched, so item 3
  // yields no change.
  card.Items[2].Date = card.Items[2].StoredDate;  // typed as it was
  const std::vector<fleetdata::ItemChange> changes = CardChanges(card);
  // Date and label of one item are separate changes, the date first: item 2 gives one and item 6
  // gives two. A blanked date is handed on as "-" and not as an empty text.
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0].Item, 2);
  EXPECT_EQ(changes[0].Date, "01.02.2030");
  EXPECT_EQ(changes[1].Item, 6);
  EXPECT_EQ(changes[1].Date, "-");
  EXPECT_EQ(changes[2].Item, 6);
  EXPECT_EQ(changes[2].Label, "Kr\xC3\xA4n");  // UTF-8
}

}  // namespace

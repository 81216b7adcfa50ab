// Time intervals: the written forms, the range checks and the resource operations over a
// real resource database.
#include "x_server.h"

#include "capture.h"

#include <X11/Xresource.h>
#include <climits>
#include <string>

#include "resources/resources.h"
#include "shell/shell.h"

namespace {

// The outcome picks the message a row expects and whether the resource test expects its result or
// 0. The two range outcomes stand apart from invalid because each has wording of its own.
enum interval_outcome { accepted, invalid, seconds_range, minutes_range };

struct interval_case {
  std::string text;
  // Sets the unit of a number without any colon: "5" gives 5 with 1 and 300 with 0. A leading
  // colon settles the unit, so " : 7 " gives 7 even with 0.
  int bare_is_seconds;
  int result; // of parse_interval
  interval_outcome outcome;
};

// A field above 59 passes only while nothing but zeros stands to its left: "0:90" gives 90, "1:90"
// is refused. The limit applies to the total: 35791394 minutes make 2147483640 seconds, which
// fits, and one minute more passes INT_MAX.
const interval_case cases[] = {
    {"1:02:03", 1, 3723, accepted},
    {"1:30", 1, 90, accepted},
    {":45", 1, 45, accepted},
    {":10:00", 1, 600, accepted},
    {"5", 1, 5, accepted},
    {"5", 0, 300, accepted},
    {"90:00", 1, 5400, accepted},
    {"0:90", 1, 90, accepted},
    {":90", 1, 90, accepted},
    {"0:0:90", 1, 90, accepted},
    {"0:90:00", 1, 5400, accepted},
    {"  1 : 02 :\t03 \n", 1, 3723, accepted},
    {" : 7 ", 0, 7, accepted},
    {"0", 0, 0, accepted},
    {"100", 0, 6000, accepted},
    {"1:90", 1, -1, seconds_range},
    {"0:1:60", 1, -1, seconds_range},
    {"1:60:00", 1, -1, minutes_range},
    {"1:60:60", 1, -1, seconds_range}, // seconds are checked first
    {"1:234", 1, -1, invalid},
    {"1:02:034", 1, -1, invalid},
    {":123", 1, -1, invalid},
    {"5x", 1, -1, invalid},
    {"", 1, -1, invalid},
    {"   ", 1, -1, invalid},
    {"abc", 0, -1, invalid},
    {"1:", 1, -1, invalid},
    {"1::2", 1, -1, invalid},
    {"1:2:3:4", 1, -1, invalid},
    {"1 2", 1, -1, invalid},
    // A sign is no part of a number.
    {"-5", 1, -1, invalid},
    {"+5", 1, -1, invalid},
    {"1:-5", 1, -1, invalid},
    {":+5", 1, -1, invalid},
    // Totals beyond a signed 32-bit number of seconds.
    {"2147483647", 1, INT_MAX, accepted},
    {"2147483648", 1, -1, invalid},
    {"35791394", 0, 2147483640, accepted},
    {"35791395", 0, -1, invalid},
    {"596523:14:07", 1, INT_MAX, accepted},
    {"596523:14:08", 1, -1, invalid},
    {"4294967296", 1, -1, invalid},
    {"99999999999999999999999:00", 1, -1, invalid},
};

// The text must match to the last byte, newline included; an accepted row expects silence.
std::string message_for(const interval_case &c) {
  switch (c.outcome) {
  case invalid:
    return "zelvan: invalid time interval specification \"" + c.text + "\".\n";
  case seconds_range:
    return "zelvan: seconds > 59 in \"" + c.text + "\".\n";
  case minutes_range:
    return "zelvan: minutes > 59 in \"" + c.text + "\".\n";
  default:
    return "";
  }
}

class interval : public ::testing::Test {
protected:
  // The name starts each message, and name and class match the "zelvan." and "Zelvan." entries the
  // tests put in the database.
  void SetUp() override {
    app_name = "zelvan";
    app_class = "Zelvan";
  }
  void TearDown() override {
    if (resource_db) XrmDestroyDatabase(resource_db);
    resource_db = nullptr;
  }
};

TEST_F(interval, parse_table) {
  for (const interval_case &c : cases) {
    // Silence drops only the message; the result must be the same both ways.
    for (int silent : {0, 1}) {
      int result = 0;
      EXPECT_EQ(
          stderr_of([&] { result = parse_interval(c.text.c_str(), c.bare_is_seconds, silent); }),
          silent ? "" : message_for(c))
          << c.text << " silent " << silent;
      EXPECT_EQ(result, c.result) << c.text << " silent " << silent;
    }
  }
}

TEST_F(interval, resources_report_and_never_go_negative) {
  for (const interval_case &c : cases) {
    resource_db = XrmGetStringDatabase("Zelvan.delay:\t5\n");
    // Stored as a separate value, the text keeps its leading blanks and newline, which parsing it
    // as a resource line would lose.
    XrmPutStringResource(&resource_db, "zelvan.timeout", c.text.c_str());
    int value = 0;
    EXPECT_EQ(stderr_of([&] { value = resource_interval("timeout", "Time", c.bare_is_seconds); }),
              message_for(c))
        << c.text;
    // A refused text gives -1 from the parser but 0 here.
    EXPECT_EQ(value, c.outcome == accepted ? c.result : 0) << c.text;
    XrmDestroyDatabase(resource_db);
    // TearDown destroys whatever is still set, so a stale pointer would be freed twice.
    resource_db = nullptr;
  }
}

TEST_F(interval, bare_unit_and_missing_resource) {
  resource_db = XrmGetStringDatabase("Zelvan.delay:\t5\n");
  XrmDatabase user = XrmGetStringDatabase("zelvan.cycle: 1:30\n");
  // The merge consumes the source database, so only the target is left for TearDown to destroy.
  XrmMergeDatabases(user, &resource_db);
  EXPECT_EQ(stderr_of([] {
              EXPECT_EQ(resource_seconds("delay", "Time"), 5);
              EXPECT_EQ(resource_minutes("delay", "Time"), 300);
              EXPECT_EQ(resource_seconds("cycle", "Time"), 90);
              EXPECT_EQ(resource_minutes("cycle", "Time"), 90);
              // A missing resource gives 0 without a message, whereas an empty value is reported
              // as invalid.
              EXPECT_EQ(resource_seconds("missing", "Time"), 0);
              EXPECT_EQ(resource_minutes("missing", "Time"), 0);
            }),
            "");
}

} // namespace

#include "driver/field_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "driver/failure.h"
#include "run_fixture.h"

namespace {

using driver::first_item;
using driver::first_number;
using namespace driver_test;

TEST(FirstNumber, ReadsTheFirstItemOfALine) {
  struct row {
    std::string line;
    double value;
  };
  const row rows[] = {
      {"1.5", 1.5},          {"   -2.5e3", -2500.0},  {"+3.", 3.0},
      {".5", 0.5},           {"1d2", 100.0},         {"1.0D-2", 0.01},
      {"2E+1", 20.0},        {"7 garbage after", 7.0},
      {"\t42\r", 42.0},      {"-0.0", -0.0},         {"0.1", 0.1},
      {"1.7976931348623157e308", 1.7976931348623157e308},
      {"4.9e-324", 4.9e-324},  // the smallest double, subnormal
      {"0e999", 0.0},
      // A comma begins a further column where no digit follows it, or a
      // number with a point (not three digits and a point after a whole
      // number), or after a point or an exponent a number with an exponent.
      {"23.7,0.0062", 23.7}, {"23.7, 0.0062", 23.7}, {"1548.5184,x", 1548.5184},
      {"7, 8", 7.0},         {"7,x", 7.0},           {"7,", 7.0},
      {"100,0.5", 100.0},    {"100,-0.5", 100.0},    {"100,+5", 100.0},
      {"100,.5", 100.0},     {"100,12.5", 100.0},    {"10,0000.5", 10.0},
      {"23.7,548.5184", 23.7}, {"23.7,1e-3", 23.7},  {"1e2,-5", 100.0},
      {"10.006,", 10.006},   // a trailing comma: a further column, empty
      // 151 digits: 10^150 * 10^-150.
      {"1" + std::string(150, '0') + "e-150", 1.0},
  };
  for (const row& r : rows) {
    first_item what = first_item::none;
    const auto v = first_number(r.line, what);
    ASSERT_TRUE(v.has_value()) << r.line;
    EXPECT_EQ(what, first_item::number) << r.line;
    EXPECT_EQ(*v, r.value) << r.line;
  }
}

TEST(FirstNumber, TellsWhyALineGivesNoNumber) {
  struct row {
    const char* line;
    first_item what;
  };
  const row rows[] = {
      {"", first_item::none},           {"   ", first_item::none},
      {"\t", first_item::none},          {"\r", first_item::none},
      {"abc", first_item::not_a_number}, {".", first_item::not_a_number},
      {"e5", first_item::not_a_number},  {"--1", first_item::not_a_number},
      {",5", first_item::not_a_number},  {"NaN", first_item::not_a_number},
      {"Inf", first_item::not_a_number}, {"+", first_item::not_a_number},
      {"1.5x", first_item::glued_text},  {"1548.5184mm", first_item::glued_text},
      {"1e", first_item::glued_text},    {"1e+", first_item::glued_text},
      {"1.0.0", first_item::glued_text}, {"1e400x", first_item::glued_text},
      {"0,0062", first_item::decimal_comma}, {"23,7", first_item::decimal_comma},
      {"1,5485184000e+03", first_item::decimal_comma}, {" -0,5 mG", first_item::decimal_comma},
      {"7,8", first_item::decimal_comma},  {"5,10", first_item::decimal_comma},
      {"10,000", first_item::decimal_comma}, {"1e2,5", first_item::decimal_comma},
      {"7.,5", first_item::decimal_comma},   {"23.7,0062", first_item::decimal_comma},
      {"10.006,2804", first_item::decimal_comma}, {"-1.548.518,4", first_item::decimal_comma},
      {"1,548.5184", first_item::thousands_separator},
      {"10,000.0000", first_item::thousands_separator},
      {"1,548,518.4", first_item::thousands_separator},
      {"1548,518.4", first_item::thousands_separator},
      {"1,548.5mm", first_item::thousands_separator},
      {"1,548,518", first_item::unclear_comma}, {"5,10,15", first_item::unclear_comma},
      {"7,8mm", first_item::unclear_comma},     {"1,5e3x", first_item::unclear_comma},
      {"0,0062;1,5", first_item::unclear_comma},
      // What CSV writers of other locales and programs give.
      {"939.701,0", first_item::decimal_comma},   {"1.000,5", first_item::decimal_comma},
      {"24,1e-05", first_item::decimal_comma},     {"100,100.0", first_item::thousands_separator},
      {"0,0000;6,2864", first_item::unclear_comma}, {"1'548.5184", first_item::glued_text},
      {"1\u00a0548,5184", first_item::glued_text},  {"1\u202f548,5184", first_item::glued_text},
      {"1.548.518", first_item::glued_text},      {"0.6274400-104", first_item::glued_text},
      {"1e999", first_item::too_large},  {"  -1e400 mG", first_item::too_large},
      {"1.7976931348623159e308", first_item::too_large},
      {"1D-400", first_item::too_small}, {"-2e-324", first_item::too_small},
  };
  for (const row& r : rows) {
    first_item what = first_item::number;
    EXPECT_FALSE(first_number(r.line, what).has_value()) << '"' << r.line << '"';
    EXPECT_EQ(what, r.what) << '"' << r.line << '"';
  }
}

class FieldFile : public temp_dir_test {
 protected:
  std::string write(const std::string& text) {
    const auto p = dir_ / "Bz.dat";
    write_text(p, text);
    return p.string();
  }
  // The message of the failure reading `text`.
  std::string failure(const std::string& text) {
    const auto p = write(text);
    try {
      driver::read_field_table(p, "Bz.dat");
    } catch (const driver::run_failure& e) {
      return e.what();
    }
    ADD_FAILURE() << "no failure";
    return "";
  }
};

// Header, `points` table coordinates 0, 2, 4, ..., a separator line and as
// many integrals 0.5, 1.5, ..., each with `z_suffix` after it, then `trailer`.
std::string table_text(const std::string& z_suffix, const std::string& trailer,
                       int points = 1101) {
  std::string s = "header\n";
  for (int k = 0; k < points; ++k) s += std::to_string(k * 2) + z_suffix + "\n";
  s += "separator\n";
  for (int k = 0; k < points; ++k) s += std::to_string(k) + ".5e0" + z_suffix + "\n";
  return s + trailer;
}

// `text` with CR LF line ends.
std::string crlf(const std::string& text) {
  std::string s;
  for (const char c : text) s += c == '\n' ? "\r\n" : std::string(1, c);
  return s;
}

// `text` (ASCII) in UTF-16, as a spreadsheet saves "Unicode text".
std::string utf16(const std::string& text, bool little_endian, bool byte_order_mark) {
  std::string s;
  if (byte_order_mark) s = little_endian ? "\xff\xfe" : "\xfe\xff";
  for (const char c : text) s += little_endian ? std::string{c, '\0'} : std::string{'\0', c};
  return s;
}

TEST_F(FieldFile, TakesTheFirstColumnAndIgnoresWhatFollowsTheTable) {
  const auto plain = driver::read_field_table(write(table_text("", "")), "Bz.dat");
  EXPECT_EQ(plain.zfield[0], 0.0);
  EXPECT_EQ(plain.zfield[1100], 2200.0);
  EXPECT_EQ(plain.bzint[0], 0.5);
  EXPECT_EQ(plain.bzint[1100], 1100.5);

  const auto columns = driver::read_field_table(
      write(table_text("  9.9, 8.8 text", "more\nlines\nafter the table\n")), "Bz.dat");
  EXPECT_EQ(columns.zfield, plain.zfield);
  EXPECT_EQ(columns.bzint, plain.bzint);

  // Comma-separated, with whole-number coordinates; and CR LF line ends.
  for (const std::string& text :
       {table_text(",0.5", ""), table_text(",-0.5", ""), crlf(table_text("", ""))}) {
    const auto t = driver::read_field_table(write(text), "Bz.dat");
    EXPECT_EQ(t.zfield, plain.zfield) << text.substr(0, 40);
    EXPECT_EQ(t.bzint, plain.bzint) << text.substr(0, 40);
  }
}

TEST_F(FieldFile, PassesOverBlankDataLines) {
  std::string s = "header\n\n";  // a blank line before the first value
  for (int k = 0; k <= 1100; ++k) s += std::to_string(k) + (k == 500 ? "\n   \n" : "\n");
  s += "\n";  // the separator line itself may be blank
  for (int k = 0; k <= 1100; ++k) s += std::to_string(3 * k) + "\n";
  const auto t = driver::read_field_table(write(s), "Bz.dat");
  EXPECT_EQ(t.zfield[0], 0.0);
  EXPECT_EQ(t.zfield[501], 501.0);
  EXPECT_EQ(t.zfield[1100], 1100.0);
  EXPECT_EQ(t.bzint[0], 0.0);
  EXPECT_EQ(t.bzint[1100], 3300.0);
}

TEST_F(FieldFile, FailuresNameTheFileAndTheLine) {
  struct row {
    const char* what;
    std::string text;
    std::string expected;
  };
  const std::string good = table_text("", "");
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string t = good;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  const std::string one_section = table_text("", "", 1300).substr(0, table_text("", "", 1300).find("sep"));
  const std::string f = "field table file Bz.dat: ";
  const std::string needs = "each section needs 1101 numbers, ";
  const std::string or_columns = ", or put a blank after the comma if it separates columns";
  std::string cr_only = good, cr_after_header = good;
  std::replace(cr_only.begin(), cr_only.end(), '\n', '\r');
  std::replace(cr_after_header.begin() + 7, cr_after_header.end(), '\n', '\r');
  const std::string cr = f + "its lines end in CR (old Mac line ends), so ";
  const std::string to_lf = "; convert the line ends to LF";
  auto cr_in = [&](int line) {
    return "; line " + std::to_string(line) +
           " holds a CR before its end (an old Mac line end), which does not end a line here" +
           to_lf;
  };
  // Line ends mixed: coordinates 734 to 1100 end in CR alone but the last,
  // and the heading of the integrals too.
  std::string mixed = "header\n";
  for (int k = 0; k <= 1100; ++k) mixed += std::to_string(k * 2) + (k < 734 || k == 1100 ? "\n" : "\r");
  mixed += " running integral of Bz\r";
  for (int k = 0; k <= 1100; ++k) mixed += std::to_string(k) + ".5\r\n";
  const std::string not_text = " holds a NUL byte: the file may be UTF-16 (a spreadsheet's \"Unicode "
                               "text\") or binary; save it as plain text";
  const row rows[] = {
      {"empty file", "", f + "is empty"},
      {"header only", "header\n", f + "ends after line 1; " + needs + "the table-coordinate section has 0"},
      {"no separator", good.substr(0, good.find("separator")),
       f + "ends after line 1102; " + needs + "the field-integral section has 0"},
      {"short in the integrals", good.substr(0, good.find("\n1000.5e0\n") + 1),
       f + "ends after line 2103; " + needs + "the field-integral section has 1000 (lines 1104 to 2103)"},
      {"1000 points a section", table_text("", "", 1000),
       f + "line 1002 does not begin with a number: \"separator\"; " + needs +
           "the table-coordinate section has 1000 (lines 2 to 1001) before it"},
      {"1102 points a section", table_text("", "", 1102),
       f + needs + "the table-coordinate section has 1102 (lines 2 to 1103), then line 1104 does not "
                   "begin with a number: \"separator\""},
      {"1200 points a section", table_text("", "", 1200),
       f + needs + "the table-coordinate section has 1200 (lines 2 to 1201), then line 1202 does not "
                   "begin with a number: \"separator\""},
      {"one section of 1300 points", one_section,
       f + needs + "the table-coordinate section has 1300 (lines 2 to 1301), and no field-integral "
                   "section follows"},
      {"bad data line", replaced("\n498\n", "\n498\nabc\n"),  // line 252 holds no number
       f + "line 252 does not begin with a number: \"abc\"; " + needs +
           "the table-coordinate section has 250 (lines 2 to 251) before it"},
      {"text glued to a number", replaced("\n7.5e0\n", "\n7.5e0mG  1.0\n"),
       f + "line 1111: \"7.5e0mG\" is the number 7.5e0 with the text \"mG\" glued to it; put a "
           "blank between them"},
      {"unit glued to a coordinate", replaced("\n20\n", "\n1548.5184mm\n"),
       f + "line 12: \"1548.5184mm\" is the number 1548.5184 with the text \"mm\" glued to it; "
           "put a blank between them"},
      // A comma form that reads two ways names both, and each piece of
      // advice reads the number it names.
      {"decimal comma", replaced("\n0.5e0\n", "\n0,0062\n"),
       f + "line 1104: \"0,0062\" reads as 0 with a further column 0062, or as 0.0062 with a "
           "decimal comma; put a blank after the comma to read 0, or write 0.0062"},
      {"decimal comma before an exponent, in columns", replaced("\n20\n", "\n 1,5485184000e+03  6,2\n"),
       f + "line 12: \"1,5485184000e+03\" reads as 1 with a further column 5485184000e+03, or as "
           "1.5485184000e+03 with a decimal comma; put a blank after the comma to read 1, or "
           "write 1.5485184000e+03"},
      {"numpy %g with a comma between the columns", replaced("\n20\n", "\n24,1e-05\n"),
       f + "line 12: \"24,1e-05\" reads as 24 with a further column 1e-05, or as 24.1e-05 with a "
           "decimal comma; put a blank after the comma to read 24, or write 24.1e-05"},
      {"decimal comma or two columns", replaced("\n20\n", "\n5,10\n"),
       f + "line 12: \"5,10\" reads as 5 with a further column 10, or as 5.10 with a decimal "
           "comma; put a blank after the comma to read 5, or write 5.10"},
      {"decimal comma, long", replaced("\n20\n", "\n1," + std::string(100, '5') + "\n"),
       f + "line 12: \"1," + std::string(58, '5') + "\" reads as 1 with a further column " +
           std::string(60, '5') + ", or as 1." + std::string(58, '5') +
           " with a decimal comma; put a blank after the comma to read 1, or write 1." +
           std::string(58, '5')},
      {"decimal comma after a thousands point", replaced("\n20\n", "\n10.006,2804\n"),
       f + "line 12: \"10.006,2804\" reads as 10.006 with a further column 2804, or as 10006.2804 "
           "with a point grouping the thousands and a decimal comma; put a blank after the comma "
           "to read 10.006, or write 10006.2804"},
      // A %.3f,%d CSV.
      {"three decimals and a whole number", replaced("\n2200\n", "\n939.701,0\n"),
       f + "line 1102: \"939.701,0\" reads as 939.701 with a further column 0, or as 939701.0 "
           "with a point grouping the thousands and a decimal comma; put a blank after the comma "
           "to read 939.701, or write 939701.0"},
      {"three decimals and a whole number, 1.000,5", replaced("\n7.5e0\n", "\n1.000,5\n"),
       f + "line 1111: \"1.000,5\" reads as 1.000 with a further column 5, or as 1000.5 with a "
           "point grouping the thousands and a decimal comma; put a blank after the comma to read "
           "1.000, or write 1000.5"},
      {"decimal comma after thousands points", replaced("\n7.5e0\n", "\n-1.548.518,4\n"),
       f + "line 1111: \"-1.548.518,4\" reads as -1548518.4 with points grouping the thousands and "
           "a decimal comma; write -1548518.4"},
      {"digits after a comma after a point", replaced("\n7.5e0\n", "\n23.7,0062\n"),
       f + "line 1111: \"23.7,0062\" reads as 23.7 with a further column 0062; put a blank after "
           "the comma to read 23.7"},
      {"decimal comma or thousands separator", replaced("\n20\n", "\n10,000\n"),
       f + "line 12: \"10,000\" reads as 10 with a further column 000, as 10.000 with a decimal "
           "comma, or as 10000 with a comma grouping the thousands; put a blank after the comma "
           "to read 10, or write 10.000 or 10000"},
      {"thousands separator", replaced("\n20\n", "\n1,548.5184\n"),
       f + "line 12: \"1,548.5184\" reads as 1 with a further column 548.5184, or as 1548.5184 "
           "with a comma grouping the thousands; put a blank after the comma to read 1, or write "
           "1548.5184"},
      {"thousands separator, zeros", replaced("\n7.5e0\n", "\n10,000.0000 mG\n"),
       f + "line 1111: \"10,000.0000\" reads as 10 with a further column 000.0000, or as "
           "10000.0000 with a comma grouping the thousands; put a blank after the comma to read "
           "10, or write 10000.0000"},
      // A pandas index after a whole-number column.
      {"whole number, then a number with a point", replaced("\n200\n", "\n100,100.0\n"),
       f + "line 102: \"100,100.0\" reads as 100 with a further column 100.0, or as 100100.0 with "
           "a comma grouping the thousands; put a blank after the comma to read 100, or write "
           "100100.0"},
      {"thousands separator after four digits", replaced("\n20\n", "\n1548,518.4\n"),
       f + "line 12: \"1548,518.4\" reads as 1548 with a further column 518.4, or as 1548518.4 "
           "with a comma grouping the thousands; put a blank after the comma to read 1548, or "
           "write 1548518.4"},
      {"thousands separator, text glued", replaced("\n20\n", "\n1,548.5mm\n"),
       f + "line 12: \"1,548.5mm\" reads as 1 with a further column 548.5mm, or as 1548.5 with a "
           "comma grouping the thousands and the text \"mm\" glued to it; put a blank after the "
           "comma to read 1, or write 1548.5"},
      {"comma and digits, then more", replaced("\n20\n", "\n1,548,518\n"),
       f + "line 12: \"1,548,518\" reads as 1 with further columns 548 and 518, or as 1548518 with "
           "commas grouping the thousands; put a blank after the first comma to read 1, or write "
           "1548518"},
      {"whole numbers in comma-separated columns", replaced("\n20\n", "\n5,10,15\n"),
       f + "line 12: \"5,10,15\" reads as 5 with further columns 10 and 15; put a blank after the "
           "first comma to read 5"},
      {"decimal comma, text glued", replaced("\n20\n", "\n7,8mm\n"),
       f + "line 12: \"7,8mm\" reads as 7 with a further column 8mm, or as 7.8 with a decimal "
           "comma and the text \"mm\" glued to it; put a blank after the comma to read 7, or write "
           "7.8"},
      // The usual CSV of a locale with decimal commas: a blank after the
      // comma would read 0.
      {"semicolons and decimal commas", replaced("\n0.5e0\n", "\n0,0000;6,2864\n"),
       f + "line 1104: \"0,0000;6,2864\" looks like semicolon-separated columns with decimal "
           "commas, the first column reading as 0.0000; write points for the decimal commas and "
           "blanks for the semicolons"},
      // Digits grouped otherwise, or an exponent without its letter: a
      // blank would read another number.
      {"Swiss grouping", replaced("\n20\n", "\n1'548.5184\n"),
       f + "line 12: \"1'548.5184\" reads as 1548.5184 with an apostrophe grouping the thousands; "
           "write 1548.5184"},
      {"French grouping, no-break space", replaced("\n20\n", "\n1\u00a0548,5184\n"),
       f + "line 12: \"1\u00a0548,5184\" reads as 1548.5184 with a no-break space (U+00A0) "
           "grouping the thousands and a decimal comma; write 1548.5184"},
      {"French grouping, narrow no-break spaces", replaced("\n20\n", "\n1\u202f548\u202f518,4\n"),
       f + "line 12: \"1\u202f548\u202f518,4\" reads as 1548518.4 with narrow no-break spaces "
           "(U+202F) grouping the thousands and a decimal comma; write 1548518.4"},
      {"French grouping, Latin-1", replaced("\n20\n", "\n1\xa0" "548,5184\n"),
       f + "line 12: \"1\xa0" "548,5184\" reads as 1548.5184 with a no-break space (byte A0 of "
           "Latin-1) grouping the thousands and a decimal comma; write 1548.5184"},
      {"German grouping of a whole number", replaced("\n20\n", "\n1.548.518\n"),
       f + "line 12: \"1.548.518\" reads as 1548518 with points grouping the thousands; write "
           "1548518"},
      {"Fortran E format, three exponent digits", replaced("\n7.5e0\n", "\n0.6274400-104\n"),
       f + "line 1111: \"0.6274400-104\" reads as 0.6274400E-104 with an exponent without its "
           "letter, as Fortran writes an exponent of three digits; write 0.6274400E-104"},
      {"points and digits glued", replaced("\n20\n", "\n1.0.0\n"),
       f + "line 12: \"1.0.0\" is the number 1.0 with \".0\" glued to it, more digits that leave "
           "unclear what number is meant; write the number it stands for"},
      {"exponent without digits", replaced("\n20\n", "\n1e+\n"),
       f + "line 12: \"1e+\" is the number 1 with \"e+\" glued to it, an exponent without its "
           "digits; write the digits, or leave the exponent out"},
      {"control bytes glued to a number", replaced("\n20\n", "\n1548.5184\x1b[0m\n"),
       f + "line 12: \"1548.5184\\x1b[0m\" is the number 1548.5184 with the text \"\\x1b[0m\" glued "
           "to it; put a blank between them"},
      {"number too large", replaced("\n20\n", "\n 1e400, 5\n"),
       f + "line 12: the number \"1e400\" is outside the range of a double (table-coordinate "
           "section, value 11)"},
      {"number too small", replaced("\n7.5e0\n", "\n-7.5D-400 mG\n"),
       f + "line 1111: the number \"-7.5D-400\" is too close to zero for a double (field-integral "
           "section, value 8)"},
      {"blank line before the separator line", replaced("\nseparator\n", "\n\nseparator\n"),
       f + "line 1104 does not begin with a number: \"separator\"; line 1103 was blank and was "
           "taken as the line between the sections, so this line was read for the first field "
           "integral"},
      {"CR line ends", cr_only, cr + "it reads as 1 line" + to_lf},
      {"CR line ends after the header", cr_after_header, cr + "it reads as 2 lines" + to_lf},
      {"line ends mixed", mixed,
       f + "line 737 does not begin with a number: \" running integral of Bz\\r0.5\"; " + needs +
           "the table-coordinate section has 735 (lines 2 to 736) before it" + cr_in(736)},
      {"a CR inside the line that fails", replaced("\n1998\n", "\n1998\n none\r2000\n"),
       f + "line 1002 does not begin with a number: \" none\\r2000\"; " + needs +
           "the table-coordinate section has 1000 (lines 2 to 1001) before it" + cr_in(1002)},
      {"a CR inside coordinates that run on", [] {
         std::string t = table_text("", "", 1102);
         return t.replace(t.find("\n20\n"), 4, "\n20\r21\n");
       }(),
       f + needs + "the table-coordinate section has 1102 (lines 2 to 1103), then line 1104 does not "
                   "begin with a number: \"separator\"" + cr_in(12)},
      {"a CR inside, coordinates out of order", replaced("\n20\n", "\n17\r21\n"),
       f + "line 12: table coordinates must rise strictly, but coordinate 11 does not exceed the "
           "one before it" + cr_in(12)},
      // A CR LF line end is sound: the messages do not mention it.
      {"CR LF, short in the integrals", crlf(good.substr(0, good.find("\n1000.5e0\n") + 1)),
       f + "ends after line 2103; " + needs + "the field-integral section has 1000 (lines 1104 to 2103)"},
      {"CR LF, 1000 points a section", crlf(table_text("", "", 1000)),
       f + "line 1002 does not begin with a number: \"separator\"; " + needs +
           "the table-coordinate section has 1000 (lines 2 to 1001) before it"},
      // Control bytes in a line quoted are shown escaped.
      {"control bytes in a line quoted", replaced("\n498\n", "\n498\n\tabc\x1b[31m\n"),
       f + "line 252 does not begin with a number: \"\\tabc\\x1b[31m\"; " + needs +
           "the table-coordinate section has 250 (lines 2 to 251) before it"},
      // Not text: NUL bytes.
      {"UTF-16 with a byte-order mark", utf16(good, true, true), f + "line 1" + not_text},
      {"UTF-16 without a byte-order mark", utf16(good, true, false), f + "line 1" + not_text},
      {"UTF-16, big-endian", utf16(good, false, true), f + "line 1" + not_text},
      {"a NUL byte inside the table", replaced("\n20\n", std::string("\n20\0\n", 5)),
       f + "line 12" + not_text},
      {"integral beyond a double with the factor", replaced("\n7.5e0\n", "\n1.5e308\n"),
       f + "line 1111: this field integral times the factor 1.236 of the lookup is beyond the "
           "range of a double (field-integral section, value 8)"},
      {"the first integral beyond a double with the factor", replaced("\n0.5e0\n", "\n-1.5e308\n"),
       f + "line 1104: this field integral times the factor 1.236 of the lookup is beyond the "
           "range of a double (field-integral section, value 1)"},
      {"the last integral beyond a double with the factor", replaced("\n1100.5e0\n", "\n1.5e308\n"),
       f + "line 2204: this field integral times the factor 1.236 of the lookup is beyond the "
           "range of a double (field-integral section, value 1101)"},
      // A slope of 5e306 over the last 2 mm, times the coordinate 2200: only
      // the last interval's lookup overflows.
      {"only the last interval's lookup beyond a double", replaced("\n1100.5e0\n", "\n1e307\n"),
       f + "line 2204: the lookup between this field integral and the one before it is not finite "
           "(field-integral section, values 1100 and 1101, at the coordinates of lines 1101 and "
           "1102)"},
      {"neighbouring integrals whose difference overflows",
       replaced("\n0.5e0\n1.5e0\n", "\n1.4e308\n-1.4e308\n"),
       f + "line 1105: the lookup between this field integral and the one before it is not finite "
           "(field-integral section, values 1 and 2, at the coordinates of lines 2 and 3)"},
      {"coordinates out of order", replaced("\n20\n", "\n17\n"),  // line 12, below line 11
       f + "line 12: table coordinates must rise strictly, but coordinate 11 does not exceed the "
           "one before it"},
  };
  for (const row& r : rows) EXPECT_EQ(failure(r.text), r.expected) << r.what;
}

TEST_F(FieldFile, MissingFileIsNamed) {
  try {
    driver::read_field_table((dir_ / "Bz.dat").string(), "Bz.dat");
    FAIL() << "no failure";
  } catch (const driver::run_failure& e) {
    EXPECT_NE(std::string(e.what()).find("Bz.dat: cannot open"), std::string::npos) << e.what();
  }
}

// Only a regular file is read. A FIFO is refused without waiting for a
// writer (the first has none: a reader that waited would hang, and the
// alarm of the child that reads ends it) or for its end (the second holds
// a whole table, which a reader that took what a FIFO gives would accept).
TEST_F(FieldFile, RefusesWhatIsNotARegularFile) {
  const fs::path fifo = dir_ / "fifo", full_fifo = dir_ / "fifo-with-a-table";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(full_fifo.c_str(), 0600), 0);
  const int writer = ::open(full_fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  const std::string table = bz_text();
  ASSERT_EQ(::write(writer, table.data(), table.size()), ssize_t(table.size()));
  fs::create_directory(dir_ / "dir");

  struct row {
    std::string path;
    std::string expected;
  };
  const row rows[] = {
      {fifo.string(), "field table file Bz.dat: not a regular file"},
      {full_fifo.string(), "field table file Bz.dat: not a regular file"},
      {"/dev/null", "field table file Bz.dat: not a regular file"},
      {(dir_ / "dir").string(), "field table file Bz.dat: is a directory"},
  };
  for (const row& r : rows) {
    const run_result got = run_in_child([&] {
      hang_guard();
      run_result c;
      c.status = 0;
      try {
        driver::read_field_table(r.path, "Bz.dat");
        c.error = "no failure";
      } catch (const driver::run_failure& e) {
        c.error = e.what();
      }
      return c;
    });
    EXPECT_EQ(got.status, 0) << r.path << ": the reading child was ended by a signal";
    EXPECT_EQ(got.error, r.expected) << r.path;
  }
  ::close(writer);
}

// A line may be as long as the bound, not longer, wherever it is; a file
// without any line end is refused once it has given that much.
TEST_F(FieldFile, LinesAreBoundedInLength) {
  const std::size_t max = driver::max_line_length;
  const std::string good = table_text("", "");
  auto with_line_12 = [&](std::size_t length) {
    std::string t = good;
    const std::string line = "20 " + std::string(length - 3, 'x');
    t.replace(t.find("\n20\n") + 1, 2, line);
    return t;
  };
  const auto t = driver::read_field_table(write(with_line_12(max)), "Bz.dat");
  EXPECT_EQ(t.zfield[10], 20.0);

  EXPECT_EQ(failure(with_line_12(max + 1)),
            "field table file Bz.dat: line 12 is longer than 65536 characters");
  EXPECT_EQ(failure(std::string(max + 1, 'h') + "\n" + good),
            "field table file Bz.dat: line 1 is longer than 65536 characters");
  // Lines that end in CR alone run together.
  std::string cr_only = table_text("  a further column of some forty characters", "");
  ASSERT_GT(cr_only.size(), max);
  std::replace(cr_only.begin(), cr_only.end(), '\n', '\r');
  EXPECT_EQ(failure(cr_only),
            "field table file Bz.dat: its lines end in CR (old Mac line ends), so line 1 is longer "
            "than 65536 characters; convert the line ends to LF");

  // 16 MiB of zero bytes, no line end: no text, refused at its first bytes.
  const fs::path zeros = dir_ / "zeros";
  write_text(zeros, "");
  fs::resize_file(zeros, 16u << 20);
  try {
    driver::read_field_table(zeros.string(), "Bz.dat");
    ADD_FAILURE() << "no failure";
  } catch (const driver::run_failure& e) {
    EXPECT_EQ(std::string(e.what()),
              "field table file Bz.dat: line 1 holds a NUL byte: the file may be UTF-16 (a "
              "spreadsheet's \"Unicode text\") or binary; save it as plain text");
  }
}

}  // namespace

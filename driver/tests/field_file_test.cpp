#include "driver/field_file.h"

#include <gtest/gtest.h>

#include <cmath>

#include "driver/failure.h"
#include "run_fixture.h"

namespace {

using driver::first_number;
using namespace driver_test;

TEST(FirstNumber, ReadsTheFirstItemOfALine) {
  struct row {
    const char* line;
    double value;
  };
  const row rows[] = {
      {"1.5", 1.5},          {"   -2.5e3", -2500.0},  {"+3.", 3.0},
      {".5", 0.5},           {"1d2", 100.0},         {"1.0D-2", 0.01},
      {"2E+1", 20.0},        {"7,8", 7.0},           {"7 garbage after", 7.0},
      {"\t42\r", 42.0},      {"-0.0", -0.0},         {"0.1", 0.1},
  };
  for (const row& r : rows) {
    bool bad = true;
    const auto v = first_number(r.line, bad);
    ASSERT_TRUE(v.has_value()) << r.line;
    EXPECT_FALSE(bad) << r.line;
    EXPECT_EQ(*v, r.value) << r.line;
  }
}

TEST(FirstNumber, TellsABlankLineFromABadOne) {
  for (const char* blank : {"", "   ", "\t", "\r"}) {
    bool bad = true;
    EXPECT_FALSE(first_number(blank, bad).has_value());
    EXPECT_FALSE(bad) << '"' << blank << '"';
  }
  for (const char* wrong : {"abc", "1.5x", ".", "e5", "1e", "1e+", "--1", ",5", "NaN", "Inf",
                            "1.0.0", "1e999", "+"}) {
    bool bad = false;
    EXPECT_FALSE(first_number(wrong, bad).has_value()) << wrong;
    EXPECT_TRUE(bad) << wrong;
  }
}

class FieldFile : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = make_temp_dir(); }
  void TearDown() override { fs::remove_all(dir_); }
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
  fs::path dir_;
};

std::string table_text(const std::string& z_suffix, const std::string& trailer) {
  std::string s = "header\n";
  for (int k = 0; k <= 1100; ++k) s += std::to_string(k * 2) + z_suffix + "\n";
  s += "separator\n";
  for (int k = 0; k <= 1100; ++k) s += std::to_string(k) + ".5e0" + z_suffix + "\n";
  return s + trailer;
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
    std::vector<std::string> expected;
  };
  std::string bad = table_text("", "");
  bad.replace(bad.find("\n498\n"), 5, "\n498\nabc\n");  // line 252 holds no number
  std::string glued = table_text("", "");
  glued.replace(glued.find("\n7.5e0\n"), 7, "\n7.5e0mG\n");
  std::string descending = table_text("", "");
  descending.replace(descending.find("\n20\n"), 4, "\n17\n");  // line 12, below line 11
  const row rows[] = {
      {"empty file", "", {"Bz.dat", "ends after line 0"}},
      {"header only", "header\n", {"Bz.dat", "ends after line 1", "table coordinate 1 "}},
      {"short in the integrals",
       table_text("", "").substr(0, table_text("", "").find("\n1000.5e0\n") + 1),
       {"Bz.dat", "field integral 1001 of 1101"}},
      {"bad data line", bad, {"Bz.dat", "line 252 ", "abc"}},
      {"number glued to text", glued, {"Bz.dat", "line 1111 ", "7.5e0mG"}},
      {"coordinates out of order", descending, {"Bz.dat", "line 12:", "rise strictly"}},
  };
  for (const row& r : rows) {
    const std::string msg = failure(r.text);
    for (const auto& e : r.expected) EXPECT_NE(msg.find(e), std::string::npos) << r.what << ": " << msg;
  }
}

TEST_F(FieldFile, MissingFileIsNamed) {
  try {
    driver::read_field_table((dir_ / "Bz.dat").string(), "Bz.dat");
    FAIL() << "no failure";
  } catch (const driver::run_failure& e) {
    EXPECT_NE(std::string(e.what()).find("Bz.dat: cannot open"), std::string::npos) << e.what();
  }
}

}  // namespace

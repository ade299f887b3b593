#include <gtest/gtest.h>

#include "host/value.hpp"

using host::Value;

TEST(Value, PrintedForms) {
  const std::pair<Value, const char*> cases[] = {
      {Value(), "NIL"},          {Value(16), "16"},         {Value(3.0), "3.0"},
      {Value(2.65), "2.65"},     {Value(2.905), "2.905"},   {Value("DN50"), "DN50"},
      {Value::kw(":ON"), ":on"}, {Value(host::Point3{1000, 0, 0.5}), "1000,0,0.5"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(host::to_display(v), text);
}

TEST(Value, IntegerAndRealStayDistinct) {
  EXPECT_NE(Value(10), Value(10.0));
  EXPECT_EQ(Value::kw("on"), Value::kw(":ON"));
}

// skp2obj splits its command line itself; scripts written against the earlier converter, whose
// command line the toolkit's parser split, must see the same options, values and messages.

#include "convert/CVelmarCommandLineParser.h"

#include <QCommandLineParser>
#include <QStringList>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Parser = Velmar::CVelmarCommandLineParser;

const std::vector<Parser::Option> kOptions = {
    {{"h", "help"}, ""},  {{"o", "output-dir"}, "DIR"}, {{"portable"}, ""},
    {{"j", "jobs"}, "N"}, {{"units"}, "UNIT"},
};

Parser Parsed(const std::vector<std::string>& arguments) {
  Parser parser;
  parser.AddOptions(kOptions);
  std::vector<std::string> all{"skp2obj"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  parser.Parse(all);
  return parser;
}

TEST(CommandLineParser, SplitsOptionsValuesAndPositionals) {
  struct Row {
    const char* name;
    std::vector<std::string> arguments;
    std::string error;
    std::string outputDir;  // the value of -o
    std::vector<std::string> positional;
  };
  const std::vector<Row> rows = {
      {"value forms", {"-oA", "a.skp", "--output-dir=B"}, "", "B", {"a.skp"}},
      {"short with =", {"-o=C", "--", "-x.skp", "-"}, "", "C", {"-x.skp", "-"}},
      {"cluster ending in a value", {"-hoD", "a.skp"}, "", "D", {"a.skp"}},
      {"value from the next argument", {"-o", "--units", "a.skp"}, "", "--units", {"a.skp"}},
      {"one unknown", {"-hx"}, "Unknown option 'x'.", "", {}},
      {"several unknown", {"--frob", "-yz"}, "Unknown options: frob, y, z.", "", {}},
      {"missing value", {"a.skp", "--units"}, "Missing value after '--units'.", "", {"a.skp"}},
      {"value for a flag", {"--portable=yes"}, "Unexpected value after '--portable'.", "", {}},
      {"non-ASCII short option", {"-\xC3\xA9"}, "Unknown option '\xC3\xA9'.", "", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Parser parser = Parsed(row.arguments);
    EXPECT_EQ(parser.GetErrorText(), row.error);
    EXPECT_EQ(parser.GetValue("o"), row.outputDir);
    EXPECT_EQ(parser.GetPositionalArguments(), row.positional);
  }
}

TEST(CommandLineParser, AnOptionalValueComesOnlyAfterEquals) {
  struct Row {
    std::vector<std::string> arguments;
    std::string value;
    std::vector<std::string> positional;
  };
  const std::vector<Row> rows = {
      {{"skp2obj", "--edges", "a.skp"}, "", {"a.skp"}},
      {{"skp2obj", "--edges=all", "a.skp"}, "all", {"a.skp"}},
      {{"skp2obj", "--edges", "all"}, "", {"all"}},
  };
  for (const Row& row : rows) {
    Parser parser;
    parser.AddOption({{"edges"}, "all", true});
    ASSERT_TRUE(parser.Parse(row.arguments)) << parser.GetErrorText();
    EXPECT_TRUE(parser.IsSet("edges"));
    EXPECT_EQ(parser.GetValue("edges"), row.value);
    EXPECT_EQ(parser.GetPositionalArguments(), row.positional);
  }
}

// Random command lines from tokens that reach every branch, split by both parsers.
TEST(CommandLineParser, AgreesWithTheToolkitsParser) {
  const char* const tokens[] = {
      "-h",         "--help",       "-o", "-oX",     "-o=Y",     "--output-dir=Z",
      "--portable", "--portable=1", "-j", "-j2",     "--jobs=3", "--units",
      "mm",         "a.skp",        "--", "-",       "-x",       "-ho",
      "-jo",        "--=",          "-=", "--bogus", "-h=1",     "x=y",
      "",           "-\xC3\xA9"};
  std::mt19937 random(14);
  for (int run = 0; run < 20000; ++run) {
    std::vector<std::string> arguments{"skp2obj"};
    QStringList qtArguments{QStringLiteral("skp2obj")};
    const auto count = random() % 6;
    for (unsigned i = 0; i < count; ++i) {
      const char* token = tokens[random() % std::size(tokens)];
      arguments.emplace_back(token);
      qtArguments.append(QString::fromUtf8(token));
    }
    Parser parser;
    QCommandLineParser toolkit;
    for (const Parser::Option& option : kOptions) {
      parser.AddOption(option);
      QStringList names;
      for (const std::string& name : option.names) {
        names.append(QString::fromStdString(name));
      }
      toolkit.addOption(
          QCommandLineOption(names, QString(), QString::fromStdString(option.valueName)));
    }
    const bool isOk = parser.Parse(arguments);
    ASSERT_EQ(isOk, toolkit.parse(qtArguments)) << run;
    ASSERT_EQ(parser.GetErrorText(), toolkit.errorText().toStdString()) << run;
    std::vector<std::string> positional;
    for (const QString& argument : toolkit.positionalArguments()) {
      positional.push_back(argument.toStdString());
    }
    ASSERT_EQ(parser.GetPositionalArguments(), positional) << run;
    for (const Parser::Option& option : kOptions) {
      for (const std::string& name : option.names) {
        const QString qtName = QString::fromStdString(name);
        ASSERT_EQ(parser.IsSet(name), toolkit.isSet(qtName)) << run << " " << name;
        ASSERT_EQ(parser.GetValue(name), toolkit.value(qtName).toStdString()) << run << " " << name;
      }
    }
  }
}

}  // namespace
